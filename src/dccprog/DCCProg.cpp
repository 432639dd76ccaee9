#include "dccprog/DCCProg.h"

#include "app/MainWin.h"
#include "app/Program.h"
#include "app/Start.h"
#include "dccprog/DCC_Prog_Modul.h"
#include "link/BootKom.h"
#include "link/LocoNet.h"
#include "platform/VbText.h"

#include <QFont>

#include <cmath>
#include <utility>
#include <vector>

namespace {

constexpr int kRed = 255;
constexpr int kBlack = 0;
constexpr int kMaxShortAddress = 255;
constexpr int kMaxLongAddress = 10239;
constexpr int kMaxValue = 255;
constexpr int kMaxSingleCv = 1023;
constexpr int kLongAddressBit = 5;

// Window geometry is laid out in pixels.
constexpr int px(int pixels) { return pixels * plat::twipsPerPixel; }

void courier(QWidget& w) {
    QFont f(QStringLiteral("Courier New"));
    f.setStyleHint(QFont::Monospace);
    f.setPointSize(10);
    w.setFont(f);
}

// The number of a box that a transfer sends: digits only (or "-" and empty as 0 where allowed),
// within lo..hi.
bool boxNumber(const QString& text, double lo, double hi, bool dashIsZero, int& out) {
    if (!DCC_Prog_Modul::check_number(text)) return false;
    if (!dashIsZero && (text.isEmpty() || text == QLatin1String("-"))) return false;
    const double v = plat::Val(text);
    if (v < lo || v > hi) return false;
    out = static_cast<int>(v);
    return true;
}

const QStringList kCv29Captions = {
    QStringLiteral("Bit0: Fahrtrichtung ändern"),
    QStringLiteral("Bit1: 28 Fahrstufen"),
    QStringLiteral("Bit2: automatische Analogerkennung"),
    QStringLiteral("Bit3: Rail-Com eingeschaltet (falls vorhanden)"),
    QStringLiteral("Bit4: Fahrstufentabelle aktiv"),
    QStringLiteral("Bit5: lange Adresse aktiv"),
    QStringLiteral("Bit6: nicht benutzt"),
    QStringLiteral("Bit7: nicht benutzt"),
};

}  // namespace

DCCProg::DCCProg(Program& prg)
    : plat::Form(&prg.MainWin()),
      CVTxtLbl(this, QStringLiteral("CVTxtLbl")),
      CVTxt(this, QStringLiteral("CVTxt")),
      CV29Bit(this, QStringLiteral("CV29Bit")),
      CVBitLbl(this, QStringLiteral("CVBitLbl")),
      CVBit(this, QStringLiteral("CVBit")),
      prg_(prg) {
    setObjectName(QStringLiteral("DCCProg"));
    setCaption(QStringLiteral("DCC Decoder programmieren"));
    setKeyPreview(true);
    build();
    buildMenus();
}

DCCProg::~DCCProg() = default;

DCC_Prog_Modul& DCCProg::mod() { return prg_.DCC_Prog_Modul(); }

bool DCCProg::jobRunning() const { return prg_.MainWin().linkJobs > 0; }

// ---- building -----------------------------------------------------------------------------------------

void DCCProg::build() {
    auto label = [this](const char* name, const QString& caption, int x, int y, int w, int h = 20) {
        auto* l = new plat::Label(this, QString::fromLatin1(name), caption);
        l->Move(px(x), px(y), px(w), px(h));
        return l;
    };
    auto button = [this](const char* name, const QString& caption, int x, int y, int w) {
        auto* b = new plat::CommandButton(this, QString::fromLatin1(name), caption);
        b->Move(px(x), px(y), px(w), px(28));
        return b;
    };

    // Standard CVs: on screen CV1, CV2, CV6, CV5, CV3, CV4.
    StdHeadLbl = label("StdHeadLbl", QStringLiteral("Standard CV's programmieren:"), 12, 10, 300);
    const std::pair<int, QString> rows[] = {
        {1, QStringLiteral("Lokadresse:")},          {2, QStringLiteral("min. Geschwindigkeit")},
        {6, QStringLiteral("mittlere Geschw.")},     {5, QStringLiteral("max. Geschwindigkeit")},
        {3, QStringLiteral("Anfahrverzögerung:")},   {4, QStringLiteral("Bremsverzögerung:")},
    };
    int y = 36;
    for (const auto& [cv, caption] : rows) {
        auto& l = CVTxtLbl.Load(cv, caption);
        l.Move(px(12), px(y + 3), px(160), px(20));
        auto& t = CVTxt.Load(cv);
        t.Move(px(176), px(y), px(64), px(24));
        t.setMaxLength(cv == 1 ? 5 : 3);
        courier(t);
        y += 28;
    }
    CVTxt.Change = [this](int i) { CVTxt_Change(i); };
    CV7CapLbl = label("CV7CapLbl", QStringLiteral("Software-Version:"), 12, y + 4, 160);
    CV7Lbl = label("CV7Lbl", QStringLiteral("-"), 176, y + 4, 140);
    y += 24;
    CV8CapLbl = label("CV8CapLbl", QStringLiteral("Hersteller:"), 12, y + 4, 160);
    CV8Lbl = label("CV8Lbl", QStringLiteral("Hersteller"), 176, y + 4, 140);
    y += 32;
    DecRdCVBut = button("DecRdCVBut", QStringLiteral("Decoder auslesen"), 12, y, 150);
    DecWrCVBut = button("DecWrCVBut", QStringLiteral("Decoder pogrammieren"), 168, y, 160);
    DecRdCVBut->Click = [this] { DecRdCVBut_Click(); };
    DecWrCVBut->Click = [this] { DecWrCVBut_Click(); };
    y += 44;
    CV29HeadLbl = label("CV29HeadLbl", QStringLiteral("DCC Konfiguration (CV29):"), 12, y, 300);
    y += 22;
    for (int i = 0; i <= 7; ++i) {
        auto& c = CV29Bit.Load(i, kCv29Captions[i]);
        c.Move(px(12), px(y + 22 * i), px(320), px(22));
    }
    CV29Bit.Click = [this](int i) { CV29Bit_Click(i); };

    // Single CV.
    const int sx = 350;
    SingleHeadLbl = label("SingleHeadLbl", QStringLiteral("einzelne CV's programmiern:"), sx, 10, 260);
    CVLbl = label("CVLbl", QStringLiteral("CV"), sx, 39, 24);
    CVAdrTxt = new plat::TextBox(this, QStringLiteral("CVAdrTxt"));
    CVAdrTxt->Move(px(sx + 26), px(36), px(52), px(24));
    // Four places: a list entry of CV 1000 and above must not be cut to another CV's number.
    CVAdrTxt->setMaxLength(4);
    courier(*CVAdrTxt);
    GleichLbl = label("GleichLbl", QStringLiteral("="), sx + 86, 39, 14);
    CVValTxt = new plat::TextBox(this, QStringLiteral("CVValTxt"));
    CVValTxt->Move(px(sx + 104), px(36), px(52), px(24));
    CVValTxt->setMaxLength(3);
    courier(*CVValTxt);
    CVAdrTxt->Change = [this] { CVAdrTxt_Change(); };
    CVValTxt->Change = [this] { CVValTxt_Change(); };
    BitsLbl = label("BitsLbl", QStringLiteral("Bits:"), sx, 86, 36);
    // Bit 7 on the left, bit 0 on the right, as the value is written.
    for (int i = 0; i <= 7; ++i) {
        const int x = sx + 40 + (7 - i) * 22;
        auto& l = CVBitLbl.Load(i, QString::number(i));
        l.Move(px(x + 3), px(66), px(16), px(18));
        auto& c = CVBit.Load(i);
        c.Move(px(x), px(84), px(20), px(22));
    }
    CVBit.Click = [this](int i) { CVBit_Click(i); };
    RDCVBut = button("RDCVBut", QStringLiteral("Lesen "), sx, 118, 100);
    WRCVBut = button("WRCVBut", QStringLiteral("Schreiben"), sx + 108, 118, 100);
    RDCVBut->Click = [this] { RDCVBut_Click(); };
    WRCVBut->Click = [this] { WRCVBut_Click(); };
    ListHeadLbl = label("ListHeadLbl", QStringLiteral("CV-Liste:"), sx, 160, 200);
    CVListe = new plat::ListBox(this, QStringLiteral("CVListe"));
    CVListe->Move(px(sx), px(182), px(208), px(312));
    courier(*CVListe);
    CVListe->Click = [this] { CVListe_Click(); };
    CVListe->Scroll = [this] { CVListe_Scroll(); };

    // User CV table.
    const int tx = 580;
    TabHeadLbl = label("TabHeadLbl", QStringLiteral("Decoder spez. CV's programmiern:"), tx, 10, 467);
    TabNameTxt = label("TabNameTxt", QStringLiteral("-"), tx, 36, 467);
    DecRdUserList = button("DecRdUserList", QStringLiteral("Decoder lesen"), tx, 466, 150);
    DecWrUserList = button("DecWrUserList", QStringLiteral("Decoder pogrammieren"), tx + 158, 466, 160);
    DecRdUserList->Click = [this] { DecRdUserList_Click(); };
    DecWrUserList->Click = [this] { DecWrUserList_Click(); };

    // Manufacturer data, abort, status.
    ReadRCData = button("ReadRCData", QStringLiteral("Herstellungsdaten"), 12, 512, 150);
    ReadRCData->Click = [this] { ReadRCData_Click(); };
    ReadRCDataLabel = label("ReadRCDataLabel", QStringLiteral("-"), 170, 517, 400);
    Cancel = button("Cancel", QStringLiteral("Abbruch"), tx, 512, 150);
    Cancel->Click = [this] { Cancel_Click(); };
    Cancel->setEnabled(false);
    StatLbl = label("StatLbl", QStringLiteral("Status:"), 12, 552, 60);
    DCCProgStat = label("DCCProgStat", QString(), 72, 552, 900);

    canvas()->setMinimumSize(1064, 580);
    adjustSize();
}

void DCCProg::buildMenus() {
    using plat::Menu;
    DateiMenu = std::make_unique<Menu>(*this, "DateiMenu", "Datei");
    NeuDecMenu = std::make_unique<Menu>(*DateiMenu, "NeuDecMenu", "Neuer Decoder");
    LoadMenu = std::make_unique<Menu>(*DateiMenu, "LoadMenu", "Laden");
    SaveMenu = std::make_unique<Menu>(*DateiMenu, "SaveMenu", "Speichern");
    SaveAsMenu = std::make_unique<Menu>(*DateiMenu, "SaveAsMenu", "Speichern unter");
    DateiSep1 = std::make_unique<Menu>(*DateiMenu, "DateiSep1", "-");
    CVTabLoad = std::make_unique<Menu>(*DateiMenu, "CVTabLoad", "Spez. CV-Tabelle laden");
    CVTabSave = std::make_unique<Menu>(*DateiMenu, "CVTabSave", "Spez. CV_tabelle speichern");
    DateiSep2 = std::make_unique<Menu>(*DateiMenu, "DateiSep2", "-");
    EndeMenu = std::make_unique<Menu>(*DateiMenu, "EndeMenu", "Beenden");
    OptMenu = std::make_unique<Menu>(*this, "OptMenu", "Optionen");
    SpeedTabMenu = std::make_unique<Menu>(*OptMenu, "SpeedTabMenu", "Fahrstufentabelle");
    OptSep = std::make_unique<Menu>(*OptMenu, "OptSep", "-");
    CVTabHeadMenu = std::make_unique<Menu>(*OptMenu, "CVTabHeadMenu", "--- CV Tabelle:  ---");
    CVTab_einf = std::make_unique<Menu>(*OptMenu, "CVTab_einf", "Zeile einfügen   (Einfg)");
    CVTab_clr = std::make_unique<Menu>(*OptMenu, "CVTab_clr", "Zeile löschen    (Entf)");
    CVTAB_Clrall = std::make_unique<Menu>(*OptMenu, "CVTAB_Clrall", "Tabelle löschen");
    HilfeTopMenu = std::make_unique<Menu>(*this, "HilfeTopMenu", "?");
    HilfeMenu = std::make_unique<Menu>(*HilfeTopMenu, "HilfeMenu", "Hilfe");

    NeuDecMenu->Click = [this] { NeuDecMenu_Click(); };
    EndeMenu->Click = [this] { EndeMenu_Click(); };
    HilfeMenu->Click = [this] { HilfeMenu_Click(); };
}

// ---- the table ----------------------------------------------------------------------------------------

int DCCProg::tableRows() const { return 1; }

QString DCCProg::tableText(int row, int col) const {
    (void)row;
    (void)col;
    return QString();
}

void DCCProg::setTableText(int row, int col, const QString& text) {
    (void)row;
    (void)col;
    (void)text;
}

void DCCProg::setTableValueColor(int row, bool error) {
    (void)row;
    (void)error;
}

bool DCCProg::row_marked(int row) const { return tableText(row, 1) == QLatin1String(" "); }

void DCCProg::layout_table() {}

// ---- activation and closing -----------------------------------------------------------------------------

void DCCProg::Form_Activate() {
    auto& m = mod();
    auto& start = prg_.Start();
    m.SpeedCaller = 1;
    if (start.DccProgInit) m.DCCProg_init();
    start.DccProgInit = false;
    m.show_cv_list();
    m.show_basic_cvs();
    EchoSperre1 = false;
    EchoSperre2 = false;
    layout_table();
    // Coming back to the window while its transfer waits must not free the transfer buttons.
    if (!jobRunning()) m.DCCProg_buttons(true);
}

void DCCProg::Form_QueryUnload(int& cancel, int unloadMode) {
    (void)unloadMode;
    cancel = 1;  // one instance for the whole run: only hidden, everything stays
    if (jobRunning()) return;
    Hide();
    auto& mw = prg_.MainWin();
    mw.setEnabled(true);
    mw.SetFocus();
}

void DCCProg::Form_KeyUp(int& keyCode, int shift) {
    (void)shift;
    if (keyCode == plat::vbKeyF1) prg_.MainWin().help_key(*this);
}

void DCCProg::EndeMenu_Click() { closeRequest(); }

void DCCProg::HilfeMenu_Click() { prg_.MainWin().show_help(1000); }

void DCCProg::NeuDecMenu_Click() {
    if (jobRunning()) return;
    mod().DCCProg_init();
}

// ---- input boxes ----------------------------------------------------------------------------------------

void DCCProg::check_val(plat::TextBox& box, double max) {
    const QString text = box.Text();
    bool valid = DCC_Prog_Modul::check_number(text);
    if (plat::Val(text) > max) valid = false;
    box.setForeColor(valid ? kBlack : kRed);
    // A refresh during a transfer must not free the buttons the transfer switched off.
    if (jobRunning()) return;
    for (plat::CommandButton* b : {RDCVBut, WRCVBut, DecRdCVBut, DecWrCVBut}) b->setEnabled(valid);
}

void DCCProg::CVTxt_Change(int index) {
    double max = kMaxValue;
    if (index == 1) max = CV29Bit(kLongAddressBit).Value() ? kMaxLongAddress : kMaxShortAddress;
    check_val(CVTxt(index), max);
}

void DCCProg::CVAdrTxt_Change() { check_val(*CVAdrTxt, kMaxSingleCv); }

void DCCProg::CVValTxt_Change() {
    if (EchoSperre1) return;
    check_val(*CVValTxt, kMaxValue);
    const int v = plat::CInt(plat::Val(CVValTxt->Text()));
    EchoSperre2 = true;
    for (int i = 0; i <= 7; ++i) CVBit(i).setValue((v >> i) & 1);
    EchoSperre2 = false;
}

void DCCProg::CVBit_Click(int index) {
    (void)index;
    if (EchoSperre2) return;
    EchoSperre1 = true;
    int sum = 0;
    for (int i = 0; i <= 7; ++i)
        if (CVBit(i).Value() == plat::vbChecked) sum += 1 << i;
    CVValTxt->setText(QString::number(sum));
    EchoSperre1 = false;
}

void DCCProg::CV29Bit_Click(int index) {
    if (index != kLongAddressBit) return;  // the other bits act only when the standard CVs are written
    const auto& w = mod().CVWert;
    if (CV29Bit(kLongAddressBit).Value() == plat::vbChecked)
        CVTxt(1).setText(DCC_Prog_Modul::cv_value_text((w[17] & 63) * 256 + w[18]));
    else
        CVTxt(1).setText(DCC_Prog_Modul::cv_value_text(w[1]));
}

void DCCProg::CVListe_Click() {
    if (jobRunning()) return;
    const int i = CVListe->ListIndex();
    if (i < 0) return;
    const int cv = CVListe->ItemData(i);
    if (cv < 1 || cv > DCC_Prog_Modul::LastCv) return;
    CVAdrTxt->setText(QString::number(cv));
    CVValTxt->setText(QString::number(mod().CVWert[cv]));
}

void DCCProg::CVListe_Scroll() { CVListe_Click(); }

// ---- transfers ------------------------------------------------------------------------------------------

void DCCProg::single_cv(bool write) {
    if (jobRunning()) return;
    auto& m = mod();
    // The buttons follow only the last edited box: both boxes this transfer uses are checked here.
    int cv = 0, value = 0;
    if (!boxNumber(CVAdrTxt->Text(), 1, kMaxSingleCv, false, cv)) return;
    if (write && !boxNumber(CVValTxt->Text(), 0, kMaxValue, false, value)) return;
    auto& bk = prg_.BootKom();
    MainWinThrottle::LinkJob job(prg_.MainWin());
    m.ProgCV = cv;
    if (write) m.ProgWrVal = value;
    DCCProgStat->setCaption(write ? QStringLiteral(" Programmiergleis: schreibe CV")
                                  : QStringLiteral(" Programmiergleis: lese CV"));
    m.DCCProg_buttons(false);
    int status = 2;  // a refused send stores nothing
    bool sent = false;
    if (write) {
        int echo = m.ProgWrVal;
        sent = prg_.LocoNet().write_cv_tx(m.ProgCV, echo, 0, status);
    } else {
        sent = prg_.LocoNet().read_cv_tx(m.ProgCV, m.ProgVal, status);
    }
    if (!sent) bk.LN_Fehler(0);
    if (status != 0) {
        bk.Prog_Fehler(status);
        switch (status) {
        case 2: DCCProgStat->setCaption(QStringLiteral(" Programmiergleis: keine Antwort")); break;
        case 3: DCCProgStat->setCaption(QStringLiteral(" Programmiergleis: Kurzschluss")); break;
        case 4: DCCProgStat->setCaption(QStringLiteral(" Programmiergleis: keine Lok")); break;
        default: break;
        }
    } else if (write) {
        m.CVWert[m.ProgCV] = m.ProgWrVal;
        m.show_basic_cvs();
        m.show_cv_list();
        DCCProgStat->setCaption(QStringLiteral(" Programmiergleis: Schreiben beendet"));
    } else {
        CVValTxt->setText(QString::number(m.ProgVal));
        m.CVWert[m.ProgCV] = m.ProgVal;
        m.show_basic_cvs();
        m.show_cv_list();
        DCCProgStat->setCaption(QStringLiteral(" Programmiergleis: Lesen beendet"));
    }
    m.DCCProg_buttons(true);
}

void DCCProg::RDCVBut_Click() { single_cv(false); }

void DCCProg::WRCVBut_Click() { single_cv(true); }

void DCCProg::DecRdCVBut_Click() {
    if (jobRunning()) return;
    auto& m = mod();
    MainWinThrottle::LinkJob job(prg_.MainWin());
    m.ListPos = 0;
    m.ListNr = DCC_Prog_Modul::StandardList;
    m.DCCProg_buttons(false);
    m.read_cv_list();
    m.DCCProg_buttons(true);
}

void DCCProg::DecWrCVBut_Click() {
    if (jobRunning()) return;
    auto& m = mod();
    const bool longAddress = CV29Bit(kLongAddressBit).Value() == plat::vbChecked;
    // Every box is checked at the click: a box edited earlier may still be red.
    std::array<int, 7> v{};
    for (int i = 1; i <= 6; ++i) {
        const double max = i == 1 && longAddress ? kMaxLongAddress : kMaxValue;
        if (!boxNumber(CVTxt(i).Text(), 0, max, true, v[i])) return;
    }
    MainWinThrottle::LinkJob job(prg_.MainWin());
    m.ListPos = 0;
    m.ListNr = DCC_Prog_Modul::StandardList;
    if (longAddress) {
        m.CVWert[18] = v[1] & 255;
        m.CVWert[17] = 192 + ((v[1] / 256) & 63);
    } else {
        m.CVWert[1] = v[1];
    }
    for (int i = 2; i <= 6; ++i) m.CVWert[i] = v[i];
    int cv29 = 0;
    for (int i = 0; i <= 7; ++i)
        if (CV29Bit(i).Value() == plat::vbChecked) cv29 += 1 << i;
    m.CVWert[29] = cv29;
    m.show_cv_list();
    m.DCCProg_buttons(false);
    m.write_cv_list();
    m.DCCProg_buttons(true);
}

bool DCCProg::fill_user_list(bool write) {
    auto& m = mod();
    struct Entry {
        int cv;
        int value;
    };
    std::vector<Entry> entries;
    bool tooLarge = false;
    const int rows = tableRows();
    for (int r = 1; r < rows; ++r) {
        if (!row_marked(r)) continue;
        // Only CV 1..1024 exist in the image and on the wire.
        const double cvNumber = plat::Val(tableText(r, 0));
        if (cvNumber < 0.5 || cvNumber >= DCC_Prog_Modul::LastCv + 0.5) continue;
        Entry e{plat::RoundHalfEven(cvNumber), 0};
        if (write) {
            const double value = plat::Val(tableText(r, 3));
            // The decoder would get the low byte while the program keeps the whole number.
            const bool bad = value < -0.5 || value >= kMaxValue + 0.5;
            setTableValueColor(r, bad);
            if (bad) {
                tooLarge = true;
                continue;
            }
            e.value = plat::RoundHalfEven(value);
        }
        entries.push_back(e);
    }
    if (tooLarge) return false;
    if (entries.empty()) return false;
    if (static_cast<int>(entries.size()) > MaxUserRows) {
        prg_.MsgBox(QStringLiteral("Höchstens 1001 Zeilen können übertragen werden!"), plat::vbCritical,
                    QStringLiteral("Fehler"));
        return false;
    }
    for (int n = 0; n < static_cast<int>(entries.size()); ++n) {
        m.CVListe[DCC_Prog_Modul::UserList][n] = entries[n].cv;
        if (write) m.CVWert[entries[n].cv] = entries[n].value;
    }
    m.CVListeEnde[DCC_Prog_Modul::UserList] = static_cast<int>(entries.size()) - 1;
    return true;
}

void DCCProg::DecRdUserList_Click() {
    if (jobRunning()) return;
    if (!fill_user_list(false)) return;
    auto& m = mod();
    MainWinThrottle::LinkJob job(prg_.MainWin());
    m.ListPos = 0;
    m.ListNr = DCC_Prog_Modul::UserList;
    m.DCCProg_buttons(false);
    m.read_cv_list();
    m.DCCProg_buttons(true);
}

void DCCProg::DecWrUserList_Click() {
    if (jobRunning()) return;
    if (!fill_user_list(true)) return;
    auto& m = mod();
    MainWinThrottle::LinkJob job(prg_.MainWin());
    m.ListPos = 0;
    m.ListNr = DCC_Prog_Modul::UserList;
    m.DCCProg_buttons(false);
    m.write_cv_list();
    m.DCCProg_buttons(true);
}

void DCCProg::ReadRCData_Click() {
    if (jobRunning()) return;
    auto& m = mod();
    for (int i = 0; i <= DCC_Prog_Modul::MakerLastPos; ++i)
        m.CVListe[DCC_Prog_Modul::MakerList][i] = DCC_Prog_Modul::MakerFirstCv + i;
    m.CVListeEnde[DCC_Prog_Modul::MakerList] = DCC_Prog_Modul::MakerLastPos;
    MainWinThrottle::LinkJob job(prg_.MainWin());
    m.ListPos = 0;
    m.ListNr = DCC_Prog_Modul::MakerList;
    m.DCCProg_buttons(false);
    m.read_cv_list();
    m.DCCProg_buttons(true);
}

void DCCProg::Cancel_Click() { mod().Abbruch = -1; }
