// The DCC window's CV table: marks, editing of values and bits, rows inserted through the new-row
// dialog, and the window's *.CV and *.LST files.
#include "app/MainWin.h"
#include "app/Program.h"
#include "dccprog/CvFiles.h"
#include "dccprog/DCCProg.h"
#include "dccprog/DCCProgSpeed.h"
#include "dccprog/DCC_Prog_Modul.h"
#include "dccprog/NeueCVZeile.h"
#include "platform/VbText.h"
#include "platform/WindowWaits.h"

namespace {

constexpr int kRed = 255;
constexpr int kBlack = 0;
// Column 0 holds the CV number, 1 the mark, 2 the text, 3 the value, and 4 to 11 the eight bit
// cells, which makes TableCols 12 in all.
constexpr int kMarkCol = 1, kTextCol = 2, kValueCol = 3, kFirstBitCol = 4, kLastBitCol = 11;
constexpr int kEditAlignment = plat::flexAlignRightCenter;
// The edit buffer keeps at most 5 digits. Anything above 255 is coloured red.
constexpr int kMaxEditDigits = 5;

const QString kCaption = QStringLiteral("DCC Programmierung");
const QString kSkipped = QStringLiteral("Ungültige Einträge in der CV-Datei wurden übersprungen!");
const QString kCvFilter = QStringLiteral("CV-Dateien *.CV|*.CV");
const QString kCvSaveFilter = QStringLiteral("CV_Dateien *.CV|*.CV");
const QString kLstFilter = QStringLiteral("Listendateien *.LST|*.LST");

}  // namespace

// ---- marks ----------------------------------------------------------------------------------------------

void DCCProg::setMark(int row, bool marked) {
    // A marked row holds exactly one blank in column 1, which is what row_marked tests. The
    // picture is only what the user sees.
    Tabelle->setTextMatrix(row, kMarkCol, marked ? QStringLiteral(" ") : QString());
    Tabelle->setCellPicture(row, kMarkCol, marked ? HakenPic->Picture() : LeerPic->Picture());
    Tabelle->setCellPictureAlignment(row, kMarkCol, plat::flexPicAlignCenterCenter);
}

void DCCProg::markAll(bool marked) {
    // Row 0 is the heading.
    for (int r = 1; r < tableRows(); ++r) setMark(r, marked);
}

void DCCProg::setRowCount(int rows) {
    // Raised while the grid changes its row count, so any move of the current cell the grid makes
    // itself does not start an edit in Tabelle_EnterCell.
    restructuring_ = true;
    Tabelle->setRows(rows);
    restructuring_ = false;
}

// ---- rows -----------------------------------------------------------------------------------------------

void DCCProg::NewRow(int cv, const QString& text) {
    // Ends any edit first, so the edit buffer is not written into a row that has since moved.
    end_edit();
    auto* g = Tabelle;
    // An empty table first gets row 1 with this CV. The search below then finds it equal and
    // reuses it.
    if (g->Rows() == 1) {
        setRowCount(2);
        g->setTextMatrix(1, 0, QString::number(cv));
        g->setTextMatrix(1, kTextCol, text);
    }
    const int last = g->Rows() - 1;
    int pos = last + 1;
    bool reuse = false;
    // The first row whose CV is not below the new one. With rows 3, 8 and 29: CV 8 reuses row 2,
    // CV 10 goes in at row 3 after a shift, and CV 50 is appended as row 4.
    for (int r = 1; r <= last; ++r) {
        const double v = plat::Val(g->TextMatrix(r, 0));
        if (v >= cv) {
            pos = r;
            reuse = v == cv;
            break;
        }
    }
    if (!reuse) {
        setRowCount(last + 2);
        // Copies each row one place down, from the end back to pos: its texts, its mark (rebuilt
        // from the column 1 text just copied) and its value colour.
        for (int r = last + 1; r > pos; --r) {
            for (int c = 0; c < TableCols; ++c) g->setTextMatrix(r, c, g->TextMatrix(r - 1, c));
            setMark(r, row_marked(r));
            g->setCellForeColor(r, kValueCol, g->CellForeColor(r - 1, kValueCol));
        }
    }
    // A new or reused row is unmarked. A reused row also loses its value and bits, which become
    // "-".
    setMark(pos, false);
    g->setRow(pos);
    g->setCol(kMarkCol);
    g->setTextMatrix(pos, 0, QString::number(cv));
    g->setTextMatrix(pos, kTextCol, text);
    for (int c = kValueCol; c <= kLastBitCol; ++c) g->setTextMatrix(pos, c, QStringLiteral("-"));
    setTableValueColor(pos, false);
}

void DCCProg::ClrRow(int row) {
    auto* g = Tabelle;
    if (row <= 0 || row >= g->Rows()) return;
    end_edit();
    const int last = g->Rows() - 1;
    // Each later row moves up by one. Shrinking the grid then drops the copy left in the last row.
    for (int r = row; r < last; ++r) {
        for (int c = 0; c < TableCols; ++c) g->setTextMatrix(r, c, g->TextMatrix(r + 1, c));
        setMark(r, row_marked(r));
        g->setCellForeColor(r, kValueCol, g->CellForeColor(r + 1, kValueCol));
    }
    setRowCount(last);
}

// ---- the menu entries of the table ----------------------------------------------------------------------

void DCCProg::CVTab_einf_Click() {
    // The dialog's wait would hold up a transfer's exchange waiting under it.
    if (jobRunning()) return;
    auto& dlg = prg_.NeueCVZeile();
    // The dialog is reused: its fields are cleared and the table name is filled in.
    dlg.CVNrTxT->setText(QString());
    dlg.CVErklTxt->setText(QString());
    dlg.CvTabNameTxt->setText(TabNameTxt->Caption());
    dlg.Accepted = false;
    NewRowWait = 1;
    // Pumps events until NewRowWait is back at 0.
    const bool waited = plat::ShowAndWait(prg_.pump(), dlg, [this] { return NewRowWait == 0; });
    NewRowWait = 0;
    dlg.Hide();
    // Closed by its close box: a cancel, no row and the name as it was.
    if (!waited || !dlg.Accepted) return;
    // The table name is taken even when no row is added.
    TabNameTxt->setCaption(dlg.CvTabNameTxt->Text());
    const int cv = plat::CInt(plat::Val(dlg.CVNrTxT->Text()));
    // Only CVs 1 to LastCv - 1 make a row. Text that is no number gives 0 and adds nothing.
    if (cv > 0 && cv < DCC_Prog_Modul::LastCv) NewRow(cv, dlg.CVErklTxt->Text());
}

void DCCProg::CVTab_clr_Click() {
    if (jobRunning()) return;
    auto* g = Tabelle;
    // Only a whole-row selection is deleted, as a left click on column 0 makes. After a right
    // click there, ColSel is 0 and nothing is deleted.
    const bool wholeRow = g->Col() == 0 && g->ColSel() == TableCols - 1 && g->RowSel() == g->Row();
    if (wholeRow) ClrRow(g->Row());
}

void DCCProg::CVTAB_Clrall_Click() {
    if (jobRunning()) return;
    end_edit();
    // Only the heading row stays.
    setRowCount(1);
    TabNameTxt->setCaption(QStringLiteral("----"));
}

// ---- mouse and keys on the table ------------------------------------------------------------------------

void DCCProg::Tabelle_MouseDown(int button, int shift, float x, float y) {
    (void)shift, (void)x, (void)y;
    auto* g = Tabelle;
    const int mrow = g->MouseRow(), mcol = g->MouseCol();
    // A right click on any cell outside the heading row and CV column opens the new-row dialog,
    // even before the checks below.
    if (button == plat::vbRightButton && mrow != 0 && mcol != 0) CVTab_einf_Click();
    if (g->Rows() <= 1) return;
    // On the heading of the mark column, a left click marks every row and a right click clears
    // every mark.
    if (mrow == 0 && mcol == kMarkCol) {
        if (button == plat::vbLeftButton) markAll(true);
        else if (button == plat::vbRightButton) markAll(false);
    }
    if (mcol == 0) {
        if (button == plat::vbLeftButton) {
            g->setCol(0);
            g->setColSel(TableCols - 1);
            g->setRowSel(g->Row());
        } else if (button == plat::vbRightButton) {
            g->setCol(0);
            g->setColSel(0);
        }
    }
    if (button != plat::vbLeftButton || mrow == 0) return;
    // The mark flips: empty text means not marked yet.
    if (mcol == kMarkCol) setMark(g->Row(), g->TextMatrix(g->Row(), kMarkCol).isEmpty());
    // In a bit cell, 1 and 0 swap and "-" stays. The module then works the value out again from
    // the row's bits.
    if (g->Col() >= kFirstBitCol && g->Col() <= kLastBitCol) {
        const QString t = g->Text();
        if (t == QLatin1String("1")) g->setText(QStringLiteral("0"));
        else if (t == QLatin1String("0")) g->setText(QStringLiteral("1"));
        mod().bits_to_value(g->Row());
    }
}

void DCCProg::Tabelle_KeyDown(int& keyCode, int shift) {
    (void)shift;
    if (keyCode == plat::vbKeyDelete) CVTab_clr_Click();
    else if (keyCode == plat::vbKeyInsert) CVTab_einf_Click();
}

void DCCProg::Tabelle_KeyPress(int& keyAscii) {
    auto* g = Tabelle;
    const bool digit = keyAscii >= '0' && keyAscii <= '9';
    // Typing 0 or 1 in a bit cell of a data row sets that bit directly.
    if (g->Col() >= kFirstBitCol && g->Col() <= kLastBitCol && (keyAscii == '0' || keyAscii == '1') &&
        g->Row() >= 1) {
        g->setText(QString{QChar(keyAscii)});
        mod().bits_to_value(g->Row());
    }
    if (!Editing || !digit || g->Col() < 1 || g->Row() < 1) return;
    const QString d{QChar(keyAscii)};
    // A buffer of 0, or of "-" (Val gives 0), is replaced by the digit: "0" then "7" gives "7".
    if (plat::Val(EditBuf) == 0) EditBuf = d;  // a leading zero gives way to the next digit
    else if (EditBuf.size() < kMaxEditDigits) EditBuf += d;
    g->setCellForeColor(plat::Val(EditBuf) > 255 ? kRed : kBlack);
}

void DCCProg::Tabelle_KeyUp(int& keyCode, int shift) {
    (void)shift;
    if (!Editing) return;
    auto* g = Tabelle;
    // Backspace or Delete drops the last digit. Delete also reaches CVTab_clr_Click through
    // KeyDown.
    if ((keyCode == plat::vbKeyBack || keyCode == plat::vbKeyDelete) && g->Col() >= 1 && g->Row() >= 1)
        EditBuf.chop(1);
    // An empty buffer keeps its last colour. The cursor bar is always shown again after the key.
    if (!EditBuf.isEmpty()) g->setCellForeColor(plat::Val(EditBuf) > 255 ? kRed : kBlack);
    g->setText(EditBuf + u'|');
}

// ---- edit mode of the value cell ------------------------------------------------------------------------

void DCCProg::Tabelle_EnterCell() {
    auto* g = Tabelle;
    // An edit starts only in the value column of a data row, and never while rows are being
    // rebuilt.
    if (restructuring_ || g->Col() != kValueCol || g->Row() < 1) return;
    // The buffer starts from the cell's text, which may be "-".
    EditBuf = g->Text();
    g->setText(EditBuf + u'|');
    Timer_Tabelle.setEnabled(true);
    g->setCellAlignment(kEditAlignment);
    Editing = true;
}

void DCCProg::Tabelle_LeaveCell() { end_edit(); }

void DCCProg::end_edit() {
    if (!Editing) return;
    auto* g = Tabelle;
    // The flag and timer go first, so no blink can land on the text written next.
    Editing = false;
    Timer_Tabelle.setEnabled(false);
    // The cell gets back the buffer without its cursor slot.
    g->setText(EditBuf);
    g->setCellAlignment(plat::flexAlignCenterCenter);
    // The module shows the bits of the row just left.
    mod().show_cv_bits(g->Row());
}

// Otherwise the cursor would blink over the value just shown, and leaving the cell would put back the
// digits typed before it.
void DCCProg::edit_from_shown_value(int row) {
    if (!Editing || row != Tabelle->Row()) return;
    EditBuf = tableText(row, kValueCol);
    setTableText(row, kValueCol, EditBuf + u'|');
    // A value above 255 is shown red, as during typing.
    setTableValueColor(row, plat::Val(EditBuf) > 255);
}

void DCCProg::Timer_Tabelle_Timer() {
    auto* g = Tabelle;
    // The last character is the cursor slot that EnterCell and KeyUp add. Every 200 ms it becomes
    // a bar or a blank in turn, and an empty cell gets just that character.
    QString t = g->Text();
    const QChar cursor = CursorPhase ? u'|' : u' ';
    if (t.isEmpty()) t = cursor;
    else t[t.size() - 1] = cursor;
    g->setText(t);
    CursorPhase = !CursorPhase;
}

// ---- files ----------------------------------------------------------------------------------------------

void DCCProg::fileCaption(const QString& path) {
    setCaption(path.isEmpty() ? kCaption : kCaption + QStringLiteral(" - Datei: ") + cvfiles::FileNameOf(path));
}

bool DCCProg::writeOrSay(const QString& path, const QStringList& lines) {
    // A write that fails has the program name the path in a box.
    if (cvfiles::WriteFile(path, lines)) return true;
    prg_.NotWrittenBox(path);
    return false;
}

// Only CVs 1 to LastCv that hold a value other than NoValue are saved, together with the list
// path.
bool DCCProg::save_cv(const QString& path) {
    const auto& m = mod();
    std::vector<std::pair<int, int>> values;
    for (int n = 1; n <= DCC_Prog_Modul::LastCv; ++n)
        if (m.CVWert[n] != DCC_Prog_Modul::NoValue) values.emplace_back(n, m.CVWert[n]);
    return writeOrSay(path, cvfiles::CvFileLines(m.LstFile, values));
}

bool DCCProg::load_cv() {
    auto& m = mod();
    cvfiles::CvFileContent file;
    const auto result = cvfiles::ReadCvFile(m.CVFile, file);
    // A file that cannot be read leaves the image untouched.
    if (result == cvfiles::ReadResult::Unreadable) {
        prg_.FileErrorBox(QStringLiteral("Datei konnte nicht geöffnet werden!"), m.CVFile);
        return false;
    }
    // The image is emptied before the format is checked, so a wrong format leaves every CV without
    // a value.
    for (int n = 1; n <= DCC_Prog_Modul::LastCv; ++n) m.CVWert[n] = DCC_Prog_Modul::NoValue;
    if (result == cvfiles::ReadResult::WrongFormat) {
        prg_.FileErrorBox(QStringLiteral("Falsches Dateiformat!"), m.CVFile);
        return false;
    }
    for (const auto& [cv, value] : file.values) m.CVWert[cv] = value;
    // An empty list path would name the *.CV file's folder: no table then.
    m.LstFile = file.lstPath.isEmpty() ? QString() : cvfiles::ResolveListPath(m.CVFile, file.lstPath);
    // The list is loaded only when the *.CV file names one.
    if (!m.LstFile->isEmpty()) load_cvtab();
    // Skipped entries are reported after everything else has been loaded.
    if (file.skipped > 0) prg_.FileErrorBox(kSkipped, m.CVFile);
    return true;
}

void DCCProg::load_cvtab() {
    const QString path = mod().LstFile.value_or(QString());
    cvfiles::LstFileContent file;
    // Reading stops after MaxTableRows rows and sets file.cut.
    const auto result = cvfiles::ReadLstFile(path, file, MaxTableRows);
    if (result == cvfiles::ReadResult::Unreadable) return;  // the table stays as it was
    if (result == cvfiles::ReadResult::WrongFormat) {
        prg_.FileErrorBox(QStringLiteral("Falsches Dateiformat!"), path);
        return;
    }
    // Any edit ends before the rows are rebuilt under it.
    end_edit();
    TabNameTxt->setCaption(file.tableName);
    // A list with no rows changes only the table name.
    if (!file.rows.empty()) {
        auto* g = Tabelle;
        // The rows are rebuilt from the first: only the first row keeps its mark.
        if (g->Rows() > 2) setRowCount(2);
        // One grid row per list row, plus the heading.
        setRowCount(static_cast<int>(file.rows.size()) + 1);
        for (int r = 1; r < g->Rows(); ++r) {
            const auto& row = file.rows[static_cast<std::size_t>(r - 1)];
            g->setTextMatrix(r, 0, row.cv);
            g->setTextMatrix(r, kTextCol, row.text);
            // A list file carries only the CV and text, so values and bits start as "-".
            for (int c = kValueCol; c <= kLastBitCol; ++c) g->setTextMatrix(r, c, QStringLiteral("-"));
            setTableValueColor(r, false);
            setMark(r, r == 1 && row_marked(1));
        }
    }
    // A later save would write the shortened table over the file: the user must know it is incomplete.
    if (file.cut) prg_.FileErrorBox(kSkipped, path);
}

bool DCCProg::save_cvtab(const QString& path) {
    std::vector<cvfiles::LstRow> rows;
    // Only the CV and text columns are saved. Values and marks are not.
    for (int r = 1; r < tableRows(); ++r) rows.push_back({tableText(r, 0), tableText(r, kTextCol)});
    return writeOrSay(path, cvfiles::LstFileLines(false, TabNameTxt->Caption(), rows));
}

void DCCProg::LoadMenu_Click() {
    if (jobRunning()) return;
    auto& m = mod();
    // A cancelled dialog gives an empty name, which forgets the current file and resets the
    // caption.
    m.CVFile = prg_.dialogs().ChooseOpen(QStringLiteral("Datei mit CV's laden"), kCvFilter, QString()).value_or(QString());
    fileCaption(m.CVFile);
    if (m.CVFile.isEmpty()) return;
    if (!load_cv()) {
        // "Speichern" would write the CVs over the file just refused.
        m.CVFile.clear();
        fileCaption(m.CVFile);
    }
    // The list and the standard CVs are shown from the image even after a refused file, which may
    // have emptied it.
    m.show_cv_list();
    m.show_basic_cvs();
}

void DCCProg::SaveMenu_Click() {
    if (jobRunning()) return;
    // Without a file name, saving asks for one.
    if (mod().CVFile.isEmpty()) {
        SaveAsMenu_Click();
        return;
    }
    // A failure has already been reported in a box.
    save_cv(mod().CVFile);
}

void DCCProg::SaveAsMenu_Click() {
    if (jobRunning()) return;
    auto& m = mod();
    // The dialog starts at the current file.
    const auto name = prg_.dialogs().ChooseSave(QStringLiteral("Datei mit CV's speichern unter"), kCvSaveFilter, m.CVFile);
    // A cancel writes nothing and keeps the file and caption; a file is named only once it was written,
    // so "Speichern" and the next preset never point at a file that is not there.
    if (!name || name->isEmpty() || !save_cv(*name)) return;
    m.CVFile = *name;
    fileCaption(m.CVFile);
}

void DCCProg::CVTabLoad_Click() {
    if (jobRunning()) return;
    auto& m = mod();
    // Cancelling the dialog gives an empty name, which forgets the list path.
    m.LstFile = prg_.dialogs().ChooseOpen(QStringLiteral("Datei mit CV-Liste laden"), kLstFilter, QString()).value_or(QString());
    if (!m.LstFile->isEmpty()) load_cvtab();
}

void DCCProg::CVTabSave_Click() {
    if (jobRunning()) return;
    auto& m = mod();
    const auto name = prg_.dialogs().ChooseSave(QStringLiteral("Datei mit CV-Liste speichern unter"), kLstFilter,
                                                m.LstFile.value_or(QString()));
    // The *.CV file names the list: only a list that was written.
    if (!name || name->isEmpty() || !save_cvtab(*name)) return;
    m.LstFile = *name;
}

// ---- the speed table ------------------------------------------------------------------------------------

void DCCProg::SpeedTabMenu_Click() {
    if (jobRunning()) return;
    auto& m = mod();
    auto& speed = prg_.DCCProgSpeed();
    // The DCC window's buttons stay off while the speed table is open. The callback turns them on
    // again when it closes.
    m.DCCProg_buttons(false);
    // Both boxes show "-" through show_boxes, so this text is not taken as typing.
    speed.show_boxes(QStringLiteral("-"), QStringLiteral("-"));
    plat::ShowChild(*this, speed, [this] { mod().DCCProg_buttons(true); });
}
