/*
 * Keeps the image of a decoder's CVs in CVWert, where 256 means no value, and shows it in the DCC
 * window's list box, table, standard-CV boxes and CV29 bit boxes. read_cv_list and write_cv_list
 * both run through walk_cv_list. It steps ListPos through list ListNr, hands each CV to a transfer
 * lambda that talks to LocoNet and reports failures through BootKom, and ends in
 * refresh_dcc_display, which turns the transfer buttons back on. The caller sets ListNr and
 * ListPos before a loop starts. An Abbruch that becomes nonzero during a transfer stops the walk
 * after that CV.
 */
#include "dccprog/DCC_Prog_Modul.h"

#include "app/Program.h"
#include "dccprog/DCCProg.h"
#include "dccprog/DCCProgSpeed.h"
#include "link/BootKom.h"
#include "link/LocoNet.h"
#include "platform/TextFile.h"
#include "platform/VbText.h"
#include "update/DecoderInfo.h"

#include <algorithm>
#include <cmath>

namespace {

// The standard list: 11 entries at positions 0..10, so DCCProg_init sets its end to 10.
const std::array<int, 11> kStandardCvs = {1, 2, 3, 4, 5, 6, 7, 8, 17, 18, 29};
// The speed list runs from CV 67 at position 0 to CV 94 (67 + 27) at position 27, 28 entries in
// all.
constexpr int kSpeedFirstCv = 67;
constexpr int kSpeedLastPos = 27;
// Nonzero, so a read that never sets the status takes the Prog_Fehler branch and stores nothing.
constexpr int kNoAnswer = 2;

// A list entry's number, right-aligned to 3 characters so that the entries line up.
QString pad3(int n) { return QString::number(n).rightJustified(3, QLatin1Char(' ')); }

// The grid's numeric cell value as the classic Val sees it, when it is a whole CV number 1..1024.
bool cellCv(const QString& text, int& cv) {
    // Rejects 0, values above 1024 and fractions: "17" gives CV 17, while "17.5" and "1025" give
    // false and the row is skipped.
    const double v = plat::Val(text);
    if (v < 1 || v > DCC_Prog_Modul::LastCv || v != std::floor(v)) return false;
    cv = static_cast<int>(v);
    return true;
}

}  // namespace

// Entry 256 is what hersteller_name returns for a CV8 without value (NoValue), so that label shows
// "-".
DCC_Prog_Modul::DCC_Prog_Modul(Program& prg) : prg_(prg) {
    CVWert.fill(NoValue);
    Hersteller[256] = QStringLiteral("-");
}

DCCProg& DCC_Prog_Modul::win() { return prg_.DCCProg(); }

int DCC_Prog_Modul::listEntry(int list, int pos) const {
    // Out-of-range requests give 0, which validCv rejects: a read stores nothing for it and a
    // write leaves it out.
    if (list < 0 || list >= ListCount || pos < 0 || pos > LastListPos) return 0;
    return CVListe[list][pos];
}

// ---- initialisation -----------------------------------------------------------------------------------

void DCC_Prog_Modul::DCCProg_init() {
    for (int i = 0; i < static_cast<int>(kStandardCvs.size()); ++i) CVListe[StandardList][i] = kStandardCvs[i];
    CVListeEnde[StandardList] = static_cast<int>(kStandardCvs.size()) - 1;
    for (int i = 0; i <= kSpeedLastPos; ++i) CVListe[SpeedList][i] = kSpeedFirstCv + i;
    CVListeEnde[SpeedList] = kSpeedLastPos;
    Hersteller[256] = QStringLiteral("-");
    // The file is read only while entry 1 is empty, so a file without a line for 1 is read again
    // on every init.
    if (Hersteller[1].isEmpty()) read_hersteller();
    CVFile.clear();
    // The image is emptied before the boxes and the list are drawn, so every box shows "-".
    CVWert.fill(NoValue);
    show_basic_cvs();
    show_cv_list();
    win().setCaption(QStringLiteral("DCC Programmierung"));
}

bool DCC_Prog_Modul::hersteller_line(const QString& line, int& number, QString& name) {
    const qsizetype colon = line.indexOf(QLatin1Char(':'));
    if (colon < 0) return false;
    // For "85: Name" the colon is at index 2, Val("85") gives 85 and mid(4) gives "Name".
    const double v = plat::Val(line.left(colon));
    // The table holds 0..256 only; anything else would be stored outside it.
    if (!(v > -0.5 && v < 256.5)) return false;
    // The range test comes before rounding, so a huge number never reaches the int conversion;
    // 256.4 rounds to 256, while 256.5 already failed the test.
    const int n = plat::RoundHalfEven(v);
    if (n < 0 || n > 256) return false;
    number = n;
    name = line.mid(colon + 2);  // one character after the colon (normally the blank) is skipped
    return true;
}

void DCC_Prog_Modul::read_hersteller() {
    QStringList lines;
    if (!plat::ReadLines(prg_.path(QStringLiteral("Conf/Hersteller.dat")), lines)) return;
    for (const QString& line : lines) {
        int number = 0;
        QString name;
        // A later line with the same number overwrites the earlier name.
        if (hersteller_line(line, number, name)) Hersteller[number] = name;
    }
}

QString DCC_Prog_Modul::hersteller_name(int cv8) const {
    if (cv8 < 0 || cv8 > 256) return QStringLiteral("-");
    return Hersteller[cv8];
}

// ---- display ----------------------------------------------------------------------------------------

QString DCC_Prog_Modul::cv_value_text(int value) {
    return value == NoValue ? QStringLiteral("-") : QString::number(value);
}

bool DCC_Prog_Modul::check_number(const QString& text) { return text == QLatin1String("-") || plat::AllDigits(text); }

void DCC_Prog_Modul::show_cv_list() {
    auto& w = win();
    w.CVListe->Clear();
    // Only CVs with a value are listed, each as "CV  17 = 192", and the item data keeps the CV
    // number for a selected entry.
    for (int n = 1; n <= LastCv; ++n) {
        if (CVWert[n] == NoValue) continue;
        w.CVListe->AddItem(QStringLiteral("CV ") + pad3(n) + QStringLiteral(" = ") + pad3(CVWert[n]));
        w.CVListe->setItemData(w.CVListe->NewIndex(), n);
    }
    // One pass over the table: a list file may hold many rows.
    const int rows = w.tableRows();
    // Row 0 is never read; a row whose column 0 is not a whole CV number 1..1024 is left as it is.
    for (int r = 1; r < rows; ++r) {
        int cv = 0;
        if (!cellCv(w.tableText(r, 0), cv)) continue;
        if (CVWert[cv] == NoValue) {
            // Columns 3..11 are the value and its eight bit cells, all set to "-" for a CV the
            // image has no value for.
            for (int c = 3; c <= 11; ++c) w.setTableText(r, c, QStringLiteral("-"));
        } else {
            w.setTableText(r, 3, QString::number(CVWert[cv]));
            w.setTableValueColor(r, false);
            show_cv_bits(r);
        }
        w.edit_from_shown_value(r);
    }
}

void DCC_Prog_Modul::show_cv_bits(int row) {
    auto& w = win();
    if (row < 1 || row >= w.tableRows()) return;
    const QString t = w.tableText(row, 3);
    if (t == QLatin1String("-") || t.isEmpty()) return;
    // Column 4 holds bit 7 and column 11 holds bit 0: value 6 (00000110) puts "1" in columns 9 and
    // 10 and "0" everywhere else.
    const int v = plat::CInt(plat::Val(t));
    for (int i = 0; i <= 7; ++i)
        w.setTableText(row, 4 + i, (v & (1 << (7 - i))) ? QStringLiteral("1") : QStringLiteral("0"));
}

void DCC_Prog_Modul::bits_to_value(int row) {
    auto& w = win();
    if (row < 1 || row >= w.tableRows()) return;
    int v = 0;
    for (int i = 0; i <= 7; ++i)
        if (w.tableText(row, 4 + i) == QLatin1String("1")) v += 1 << (7 - i);
    w.setTableText(row, 3, QString::number(v));
}

void DCC_Prog_Modul::show_basic_cvs() {
    auto& w = win();
    const int cv29 = CVWert[29];
    // When CV29 bit 5 is set, the long address is taken from CV17's low six bits and CV18: CV17 =
    // 196 and CV18 = 210 give 4 * 256 + 210 = 1234. A CV29 without value (256) has bit 5 clear and
    // shows CV1.
    if (cv29 & 32) w.CVTxt->at(1).setText(cv_value_text((CVWert[17] & 63) * 256 + CVWert[18]));
    else w.CVTxt->at(1).setText(cv_value_text(CVWert[1]));
    for (int i = 2; i <= 6; ++i) w.CVTxt->at(i).setText(cv_value_text(CVWert[i]));
    w.CV7Lbl->setCaption(cv_value_text(CVWert[7]));
    w.CV8Lbl->setCaption(hersteller_name(CVWert[8]));
    // A CV29 without value (256) has none of the low eight bits: all boxes clear.
    for (int i = 0; i <= 7; ++i) w.CV29Bit->at(i).setValue((cv29 >> i) & 1);
    w.CV29Given = false;  // the boxes show the image again, not the user's ticks
    // The address box was checked when its text changed, against the range of the bit 5 it had then:
    // check it again against the bit just set, or a long address would stay red.
    w.CVTxt_Change(1);
}

void DCC_Prog_Modul::DCCProg_buttons(bool flag) {
    auto& w = win();
    // Starting a job clears Abbruch, enables Cancel and disables the six transfer buttons; ending
    // it does the reverse.
    if (!flag) Abbruch = 0;
    w.Cancel->setEnabled(!flag);
    for (plat::CommandButton* b :
         {w.DecRdCVBut, w.DecWrCVBut, w.RDCVBut, w.WRCVBut, w.DecRdUserList, w.DecWrUserList})
        b->setEnabled(flag);
}

QString DCC_Prog_Modul::manufacturing_text() const {
    const auto cv = [this](int n) { return static_cast<double>(CVWert[n]); };
    // The four bytes are little-endian and summed as doubles, since the full 32-bit range does not
    // fit an int: CV265 = 1 and CV266 = 2 give 513.
    const double serial = cv(265) + 256.0 * cv(266) + 65536.0 * cv(267) + 16777216.0 * cv(268);
    const double seconds = cv(269) + 256.0 * cv(270) + 65536.0 * cv(271) + 16777216.0 * cv(272);
    // CV 264, 263 and 262 are joined as decimal numbers without a separator, followed by the
    // serial and the production time.
    return QString::number(CVWert[264]) + QString::number(CVWert[263]) + QString::number(CVWert[262]) +
           QStringLiteral(" / ") + QString::number(static_cast<qint64>(serial)) + QStringLiteral(" / ") +
           decoderinfo::production_time_text(static_cast<qint64>(seconds));
}

void DCC_Prog_Modul::refresh_dcc_display() {
    // The standard boxes are redrawn only for list 0, the speed editor only for list 1 when it
    // exists, and the manufacturer label only for list 3.
    if (ListNr == StandardList) show_basic_cvs();
    show_cv_list();
    if (ListNr == SpeedList && prg_.hasDCCProgSpeed()) {
        draw_speed_curve();
        auto& speed = prg_.DCCProgSpeed();
        speed.Cancel->setEnabled(false);
        speed.RDTabBut->setEnabled(true);
        speed.WRTabBut->setEnabled(true);
    }
    if (ListNr == MakerList) win().ReadRCDataLabel->setCaption(manufacturing_text());
    DCCProg_buttons(true);
}

void DCC_Prog_Modul::draw_speed_curve() {
    // Does nothing while the speed-table editor does not exist.
    if (prg_.hasDCCProgSpeed()) prg_.DCCProgSpeed().draw_dcc_curve(SpeedTabRead);
}

// ---- the loops --------------------------------------------------------------------------------------

QString DCC_Prog_Modul::left_out_text(const std::vector<int>& cvs) {
    // An empty note leaves the closing status text as `done` alone.
    if (cvs.empty()) return {};
    // The status line is one line: a long table is named by its first CVs.
    constexpr std::size_t kShown = 12;
    QStringList numbers;
    for (std::size_t i = 0; i < cvs.size() && i < kShown; ++i) numbers << QString::number(cvs[i]);
    // With 15 CVs left out, the first 12 are named and then "…".
    if (cvs.size() > kShown) numbers << QStringLiteral("…");
    return QStringLiteral("- ohne Wert nicht geschrieben: CV ") + numbers.join(QStringLiteral(", "));
}

void DCC_Prog_Modul::walk_cv_list(const QString& doing, const QString& done, bool skipIdentity,
                                  const std::function<bool(int cv)>& leaveOut,
                                  const std::function<void()>& transfer) {
    auto& w = win();
    Abbruch = 0;
    // An out-of-range ListNr falls back to the standard list.
    const int list = ListNr >= 0 && ListNr < ListCount ? ListNr : 0;
    // Clipping to LastListPos keeps every CVListe index inside the array.
    const int end = std::min(CVListeEnde[list], LastListPos);
    std::vector<int> leftOut;
    // If ListPos is already outside the list, nothing is transferred, but the closing status and
    // refresh still happen.
    while (ListPos >= 0 && ListPos <= end) {
        ProgCV = listEntry(list, ListPos);
        // read_cv_list passes no leaveOut, so every entry is transferred.
        if (leaveOut && leaveOut(ProgCV)) {
            leftOut.push_back(ProgCV);
        } else {
            w.DCCProgStat->setCaption(doing + QString::number(ProgCV));
            transfer();
        }
        ++ListPos;
        // CV 7 (version) and CV 8 (manufacturer) are written only as the first entry.
        if (skipIdentity)
            while (ListPos <= end && (CVListe[list][ListPos] == 7 || CVListe[list][ListPos] == 8)) ++ListPos;
        // Abbruch is tested after the step, so on a stop ListPos points at the first entry not yet
        // handled.
        if (Abbruch != 0) break;
    }
    w.DCCProgStat->setCaption(leftOut.empty() ? done : done + left_out_text(leftOut));
    refresh_dcc_display();
}

void DCC_Prog_Modul::read_cv_list() {
    walk_cv_list(QStringLiteral(" Programmiergleis: lese CV "), QStringLiteral(" Lesevorgang beendet "), false, nullptr,
                 [this] {
                     auto& bk = prg_.BootKom();
                     int status = kNoAnswer;  // a refused send leaves it: nothing is stored then
                     if (!prg_.LocoNet().read_cv_tx(ProgCV, ProgVal, status)) bk.LN_Fehler(BootKom::NotSent);
                     if (status == 0) {
                         // The value is stored only when the status is 0, and only for a CV inside
                         // the image.
                         if (validCv(ProgCV)) CVWert[ProgCV] = ProgVal;
                     } else {
                         bk.Prog_Fehler(status);
                     }
                 });
}

void DCC_Prog_Modul::write_cv_list(const std::vector<int>& leaveOut) {
    // A CV without a value (never read, "-") would go out as 0 over what the decoder holds.
    const auto noValue = [this, &leaveOut](int cv) {
        // leaveOut is captured by reference, which holds because walk_cv_list finishes before this
        // function returns.
        return !validCv(cv) || CVWert[cv] == NoValue || std::find(leaveOut.begin(), leaveOut.end(), cv) != leaveOut.end();
    };
    walk_cv_list(QStringLiteral(" Programmiergleis: schreibe CV "), QStringLiteral(" Schreibvorgang beendet "), true,
                 noValue, [this] {
                     auto& bk = prg_.BootKom();
                     ProgVal = CVWert[ProgCV];
                     int status = 0;
                     // Sent through a local copy, so ProgVal keeps the image value whatever
                     // write_cv_tx does with its argument.
                     int value = ProgVal;
                     if (!prg_.LocoNet().write_cv_tx(ProgCV, value, 0, status)) bk.LN_Fehler(BootKom::NotSent);
                     // The image is left as it was, whether the write succeeds or fails.
                     if (status != 0) bk.Prog_Fehler(status);
                 });
}
