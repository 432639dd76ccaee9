/*
 * The DCC programming window: it builds its controls from the kRows table, adds a grid for
 * decoder-specific CVs and a menu bar, and routes every event to a handler. Input handlers check
 * the boxes, colour bad text red and keep the single value box and its eight bit boxes in step.
 * Each transfer handler first takes a TesterJob, then puts CV numbers and values into the shared
 * DCC_Prog_Modul image (CVWert, CVListe, CVListeEnde, ListNr, ListPos). It then calls read_cv_list
 * or write_cv_list between DCCProg_buttons(false) and DCCProg_buttons(true). Single CVs go
 * straight through LocoNet with a status code. Closing only hides the window.
 */
#include "dccprog/DCCProg.h"

#include "app/HelpContexts.h"
#include "app/MainWin.h"
#include "app/Program.h"
#include "app/Start.h"
#include "dccprog/DCC_Prog_Modul.h"
#include "dccprog/NeueCVZeile.h"
#include "link/BootKom.h"
#include "link/LocoNet.h"
#include "link/TesterJob.h"
#include "platform/BoxMark.h"
#include "platform/VbText.h"

#include <QFont>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

namespace {

// Foreground colours for setForeColor and setCellForeColor: red marks a box or value cell whose
// text fails its check.
constexpr int kRed = 255;
constexpr int kBlack = 0;
// Limits for the address box: the short one while the CV29 bit 5 box is clear, the long one while
// it is checked.
constexpr int kMaxShortAddress = 255;
constexpr int kMaxLongAddress = 10239;
constexpr int kMaxValue = 255;
// Upper bound for the single-CV number box; CVListe_Click accepts list entries up to
// DCC_Prog_Modul::LastCv.
constexpr int kMaxSingleCv = 1023;
// The CV29 bit that selects the long address, and the index of its box in the CV29Bit array.
constexpr int kLongAddressBit = 5;

// Window geometry is laid out in pixels.
constexpr int px(int pixels) { return pixels * plat::twipsPerPixel; }

// A box or table cell without a value: empty, or the window's "-" for a CV not read.
bool noValue(const QString& text) { return text.isEmpty() || text == QLatin1String("-"); }

// The number of a box that a transfer sends: digits only, within lo..hi.
bool boxNumber(const QString& text, int lo, int hi, int& out) {
    // Stricter than check_val, which rates the text by plat::Val; a transfer sends only a number
    // that is all digits and within lo..hi.
    return plat::WholeNumberIn(text, plat::Digits::Decimal, lo, hi, out);
}

// The window's controls; positions in pixels (px), on screen the standard CVs in the order 1, 2, 6, 5, 3, 4.
using plat::Kind;
// Shared by the number boxes and the CV list.
const plat::FontSpec kCourier{QStringLiteral("Courier New"), 10};
constexpr int kSx = 350;  // single CV column
constexpr int kTx = 580;  // table column
// Read once by controls.build in build(). Rows that share a name but differ in .index form a
// control array addressed by that index: CVTxt 1..6 are the CV numbers themselves, and CV29Bit and
// CVBit 0..7 are bit positions.
const plat::ControlRow kRows[] = {
    {.kind = Kind::Label, .name = "StdHeadLbl", .at = {px(12), px(10), px(300), px(20)},
     .caption = QStringLiteral("Standard CV's programmieren:")},
    {.kind = Kind::Label, .name = "CVTxtLbl", .index = 1, .at = {px(12), px(39), px(160), px(20)}, .caption = QStringLiteral("Lokadresse:")},
    {.kind = Kind::TextBox, .name = "CVTxt", .index = 1, .at = {px(176), px(36), px(64), px(24)}, .font = kCourier},
    {.kind = Kind::Label, .name = "CVTxtLbl", .index = 2, .at = {px(12), px(67), px(160), px(20)}, .caption = QStringLiteral("min. Geschwindigkeit")},
    {.kind = Kind::TextBox, .name = "CVTxt", .index = 2, .at = {px(176), px(64), px(64), px(24)}, .font = kCourier},
    {.kind = Kind::Label, .name = "CVTxtLbl", .index = 6, .at = {px(12), px(95), px(160), px(20)}, .caption = QStringLiteral("mittlere Geschw.")},
    {.kind = Kind::TextBox, .name = "CVTxt", .index = 6, .at = {px(176), px(92), px(64), px(24)}, .font = kCourier},
    {.kind = Kind::Label, .name = "CVTxtLbl", .index = 5, .at = {px(12), px(123), px(160), px(20)}, .caption = QStringLiteral("max. Geschwindigkeit")},
    {.kind = Kind::TextBox, .name = "CVTxt", .index = 5, .at = {px(176), px(120), px(64), px(24)}, .font = kCourier},
    {.kind = Kind::Label, .name = "CVTxtLbl", .index = 3, .at = {px(12), px(151), px(160), px(20)}, .caption = QStringLiteral("Anfahrverzögerung:")},
    {.kind = Kind::TextBox, .name = "CVTxt", .index = 3, .at = {px(176), px(148), px(64), px(24)}, .font = kCourier},
    {.kind = Kind::Label, .name = "CVTxtLbl", .index = 4, .at = {px(12), px(179), px(160), px(20)}, .caption = QStringLiteral("Bremsverzögerung:")},
    {.kind = Kind::TextBox, .name = "CVTxt", .index = 4, .at = {px(176), px(176), px(64), px(24)}, .font = kCourier},
    {.kind = Kind::Label, .name = "CV7CapLbl", .at = {px(12), px(206), px(160), px(20)}, .caption = QStringLiteral("Software-Version:")},
    {.kind = Kind::Label, .name = "CV7Lbl", .at = {px(176), px(206), px(150), px(20)}, .caption = QStringLiteral("-")},
    {.kind = Kind::Label, .name = "CV8CapLbl", .at = {px(12), px(228), px(160), px(20)}, .caption = QStringLiteral("Hersteller:")},
    // Two lines: a manufacturer's name may be long.
    {.kind = Kind::Label, .name = "CV8Lbl", .at = {px(176), px(228), px(164), px(34)}, .caption = QStringLiteral("Hersteller")},
    {.kind = Kind::CommandButton, .name = "DecRdCVBut", .at = {px(12), px(266), px(150), px(28)}, .caption = QStringLiteral("Decoder auslesen")},
    {.kind = Kind::CommandButton, .name = "DecWrCVBut", .at = {px(168), px(266), px(166), px(28)}, .caption = QStringLiteral("Decoder pogrammieren")},
    {.kind = Kind::Label, .name = "CV29HeadLbl", .at = {px(12), px(304), px(300), px(20)}, .caption = QStringLiteral("DCC Konfiguration (CV29):")},
    {.kind = Kind::CheckBox, .name = "CV29Bit", .index = 0, .at = {px(12), px(326), px(330), px(22)}, .caption = QStringLiteral("Bit0: Fahrtrichtung ändern")},
    {.kind = Kind::CheckBox, .name = "CV29Bit", .index = 1, .at = {px(12), px(348), px(330), px(22)}, .caption = QStringLiteral("Bit1: 28 Fahrstufen")},
    {.kind = Kind::CheckBox, .name = "CV29Bit", .index = 2, .at = {px(12), px(370), px(330), px(22)}, .caption = QStringLiteral("Bit2: automatische Analogerkennung")},
    {.kind = Kind::CheckBox, .name = "CV29Bit", .index = 3, .at = {px(12), px(392), px(330), px(22)}, .caption = QStringLiteral("Bit3: Rail-Com eingeschaltet (falls vorhanden)")},
    {.kind = Kind::CheckBox, .name = "CV29Bit", .index = 4, .at = {px(12), px(414), px(330), px(22)}, .caption = QStringLiteral("Bit4: Fahrstufentabelle aktiv")},
    {.kind = Kind::CheckBox, .name = "CV29Bit", .index = 5, .at = {px(12), px(436), px(330), px(22)}, .caption = QStringLiteral("Bit5: lange Adresse aktiv")},
    {.kind = Kind::CheckBox, .name = "CV29Bit", .index = 6, .at = {px(12), px(458), px(330), px(22)}, .caption = QStringLiteral("Bit6: nicht benutzt")},
    {.kind = Kind::CheckBox, .name = "CV29Bit", .index = 7, .at = {px(12), px(480), px(330), px(22)}, .caption = QStringLiteral("Bit7: nicht benutzt")},

    {.kind = Kind::Label, .name = "SingleHeadLbl", .at = {px(kSx), px(10), px(220), px(20)}, .caption = QStringLiteral("einzelne CV's programmiern:")},
    {.kind = Kind::Label, .name = "CVLbl", .at = {px(kSx), px(39), px(24), px(20)}, .caption = QStringLiteral("CV")},
    {.kind = Kind::TextBox, .name = "CVAdrTxt", .at = {px(kSx + 26), px(36), px(56), px(24)}, .font = kCourier},
    {.kind = Kind::Label, .name = "GleichLbl", .at = {px(kSx + 88), px(39), px(14), px(20)}, .caption = QStringLiteral("=")},
    {.kind = Kind::TextBox, .name = "CVValTxt", .at = {px(kSx + 104), px(36), px(56), px(24)}, .font = kCourier},
    {.kind = Kind::Label, .name = "BitsLbl", .at = {px(kSx), px(88), px(36), px(20)}, .caption = QStringLiteral("Bits:")},
    // Bit 7 on the left, bit 0 on the right, as the value is written.
    {.kind = Kind::Label, .name = "CVBitLbl", .index = 7, .at = {px(kSx + 44), px(66), px(16), px(18)}, .caption = QStringLiteral("7")},
    {.kind = Kind::Label, .name = "CVBitLbl", .index = 6, .at = {px(kSx + 66), px(66), px(16), px(18)}, .caption = QStringLiteral("6")},
    {.kind = Kind::Label, .name = "CVBitLbl", .index = 5, .at = {px(kSx + 88), px(66), px(16), px(18)}, .caption = QStringLiteral("5")},
    {.kind = Kind::Label, .name = "CVBitLbl", .index = 4, .at = {px(kSx + 110), px(66), px(16), px(18)}, .caption = QStringLiteral("4")},
    {.kind = Kind::Label, .name = "CVBitLbl", .index = 3, .at = {px(kSx + 132), px(66), px(16), px(18)}, .caption = QStringLiteral("3")},
    {.kind = Kind::Label, .name = "CVBitLbl", .index = 2, .at = {px(kSx + 154), px(66), px(16), px(18)}, .caption = QStringLiteral("2")},
    {.kind = Kind::Label, .name = "CVBitLbl", .index = 1, .at = {px(kSx + 176), px(66), px(16), px(18)}, .caption = QStringLiteral("1")},
    {.kind = Kind::Label, .name = "CVBitLbl", .index = 0, .at = {px(kSx + 198), px(66), px(16), px(18)}, .caption = QStringLiteral("0")},
    {.kind = Kind::CheckBox, .name = "CVBit", .index = 7, .at = {px(kSx + 41), px(86), px(20), px(22)}},
    {.kind = Kind::CheckBox, .name = "CVBit", .index = 6, .at = {px(kSx + 63), px(86), px(20), px(22)}},
    {.kind = Kind::CheckBox, .name = "CVBit", .index = 5, .at = {px(kSx + 85), px(86), px(20), px(22)}},
    {.kind = Kind::CheckBox, .name = "CVBit", .index = 4, .at = {px(kSx + 107), px(86), px(20), px(22)}},
    {.kind = Kind::CheckBox, .name = "CVBit", .index = 3, .at = {px(kSx + 129), px(86), px(20), px(22)}},
    {.kind = Kind::CheckBox, .name = "CVBit", .index = 2, .at = {px(kSx + 151), px(86), px(20), px(22)}},
    {.kind = Kind::CheckBox, .name = "CVBit", .index = 1, .at = {px(kSx + 173), px(86), px(20), px(22)}},
    {.kind = Kind::CheckBox, .name = "CVBit", .index = 0, .at = {px(kSx + 195), px(86), px(20), px(22)}},
    {.kind = Kind::CommandButton, .name = "RDCVBut", .at = {px(kSx), px(120), px(104), px(28)}, .caption = QStringLiteral("Lesen ")},
    {.kind = Kind::CommandButton, .name = "WRCVBut", .at = {px(kSx + 112), px(120), px(104), px(28)}, .caption = QStringLiteral("Schreiben")},
    {.kind = Kind::Label, .name = "ListHeadLbl", .at = {px(kSx), px(164), px(200), px(20)}, .caption = QStringLiteral("CV-Liste:")},
    {.kind = Kind::ListBox, .name = "CVListe", .at = {px(kSx), px(186), px(216), px(316)}, .font = kCourier},

    {.kind = Kind::Label, .name = "TabHeadLbl", .at = {px(kTx), px(10), px(467), px(20)}, .caption = QStringLiteral("Decoder spez. CV's programmiern:")},
    {.kind = Kind::Label, .name = "TabNameTxt", .at = {px(kTx), px(36), px(467), px(20)}, .caption = QStringLiteral("-")},
    {.kind = Kind::PictureBox, .name = "HakenPic", .at = {px(kTx), px(60), px(15), px(15)}, .visible = false},
    {.kind = Kind::PictureBox, .name = "LeerPic", .at = {px(kTx + 20), px(60), px(15), px(15)}, .visible = false},
    {.kind = Kind::CommandButton, .name = "DecRdUserList", .at = {px(kTx), px(474), px(150), px(28)}, .caption = QStringLiteral("Decoder lesen")},
    {.kind = Kind::CommandButton, .name = "DecWrUserList", .at = {px(kTx + 158), px(474), px(166), px(28)}, .caption = QStringLiteral("Decoder pogrammieren")},

    {.kind = Kind::CommandButton, .name = "ReadRCData", .at = {px(12), px(520), px(150), px(28)}, .caption = QStringLiteral("Herstellungsdaten")},
    {.kind = Kind::Label, .name = "ReadRCDataLabel", .at = {px(170), px(526), px(390), px(20)}, .caption = QStringLiteral("-")},
    {.kind = Kind::CommandButton, .name = "Cancel", .at = {px(kTx), px(520), px(150), px(28)}, .caption = QStringLiteral("Abbruch"), .enabled = false},
    {.kind = Kind::Label, .name = "StatLbl", .at = {px(12), px(562), px(56), px(20)}, .caption = QStringLiteral("Status:")},
    {.kind = Kind::Label, .name = "DCCProgStat", .at = {px(70), px(562), px(900), px(20)}},
};

// The two mark pictures of the table: 15 x 15 pixels, monochrome.
QPixmap markPicture(bool tick) {
    // Drawn in code instead of loaded: HakenPic gets the tick version, LeerPic the blank one.
    QImage img(15, 15, QImage::Format_Mono);
    img.fill(1);  // white
    if (tick) {
        // The tick runs down from (3,7) to (6,10), then up to (12,4); each point is also set one
        // pixel lower, so the stroke is two pixels thick.
        const int pts[][2] = {{3, 7}, {4, 8}, {5, 9}, {6, 10}, {7, 9}, {8, 8}, {9, 7}, {10, 6}, {11, 5}, {12, 4}};
        for (auto [x, y] : pts) {
            img.setPixel(x, y, 0);
            img.setPixel(x, y + 1, 0);
        }
    }
    // With tick false only the white fill remains, which gives the empty box.
    return QPixmap::fromImage(img);
}

}  // namespace

// Each member is built in the initialiser list; the rest of the setup runs in the body.
DCCProg::DCCProg(Program& prg)
    : plat::Form(&prg.MainWin()), controls(this), Timer_Tabelle(prg.pump(), 200, false), prg_(prg) {
    setObjectName(QStringLiteral("DCCProg"));
    setCaption(QStringLiteral("DCC Decoder programmieren"));
    setKeyPreview(true);
    setHelpContextID(helpctx::Dcc.context);
    // build() must come first: it fills the control pointers that the handlers and layout_table
    // rely on. buildTable then adds the grid and wires the timer.
    build();
    buildTable();
    buildMenus();
}

// The menu items are held in unique_ptr members and are released with the window.
DCCProg::~DCCProg() = default;

// All handlers share this one module object; its fields carry the data of every transfer.
DCC_Prog_Modul& DCCProg::mod() { return prg_.DCC_Prog_Modul(); }

// Used by the handlers to refuse to act, or to leave the buttons alone, while any transfer of the
// program runs.
bool DCCProg::jobRunning() const { return prg_.Jobs().running(); }

// ---- building -----------------------------------------------------------------------------------------

void DCCProg::build() {
    auto& t = controls;
    // After build, the lookups below rely on each name being present in kRows; array() returns the
    // whole indexed group.
    t.build(kRows);
    CVTxt = &t.array<plat::TextBox>("CVTxt");
    CV7Lbl = t.get<plat::Label>("CV7Lbl");
    CV8Lbl = t.get<plat::Label>("CV8Lbl");
    CV29Bit = &t.array<plat::CheckBox>("CV29Bit");
    DecRdCVBut = t.get<plat::CommandButton>("DecRdCVBut");
    DecWrCVBut = t.get<plat::CommandButton>("DecWrCVBut");
    CVAdrTxt = t.get<plat::TextBox>("CVAdrTxt");
    CVValTxt = t.get<plat::TextBox>("CVValTxt");
    CVBit = &t.array<plat::CheckBox>("CVBit");
    RDCVBut = t.get<plat::CommandButton>("RDCVBut");
    WRCVBut = t.get<plat::CommandButton>("WRCVBut");
    CVListe = t.get<plat::ListBox>("CVListe");
    TabNameTxt = t.get<plat::Label>("TabNameTxt");
    HakenPic = t.get<plat::PictureBox>("HakenPic");
    LeerPic = t.get<plat::PictureBox>("LeerPic");
    DecRdUserList = t.get<plat::CommandButton>("DecRdUserList");
    DecWrUserList = t.get<plat::CommandButton>("DecWrUserList");
    ReadRCData = t.get<plat::CommandButton>("ReadRCData");
    ReadRCDataLabel = t.get<plat::Label>("ReadRCDataLabel");
    Cancel = t.get<plat::CommandButton>("Cancel");
    DCCProgStat = t.get<plat::Label>("DCCProgStat");

    // Box 1 holds the address, up to five digits for a long address; boxes 2..6 hold a byte value
    // of at most three digits.
    for (int i = 1; i <= 6; ++i) CVTxt->at(i).setMaxLength(i == 1 ? 5 : 3);
    // Four places: a list entry of CV 1000 and above must not be cut to another CV's number.
    CVAdrTxt->setMaxLength(4);
    CVValTxt->setMaxLength(3);
    // Both picture boxes start hidden (visible = false in kRows); they only hold the two marks.
    HakenPic->setPicture(markPicture(true));
    LeerPic->setPicture(markPicture(false));

    // Array events pass the control index, so one handler serves all six CV boxes, or all eight
    // bit boxes of a row.
    CVTxt->Change = [this](int i) { CVTxt_Change(i); };
    CV29Bit->Click = [this](int i) { CV29Bit_Click(i); };
    CVBit->Click = [this](int i) { CVBit_Click(i); };
    CVAdrTxt->Change = [this] { CVAdrTxt_Change(); };
    CVValTxt->Change = [this] { CVValTxt_Change(); };
    CVListe->Click = [this] { CVListe_Click(); };
    CVListe->Scroll = [this] { CVListe_Scroll(); };
    DecRdCVBut->Click = [this] { DecRdCVBut_Click(); };
    DecWrCVBut->Click = [this] { DecWrCVBut_Click(); };
    RDCVBut->Click = [this] { RDCVBut_Click(); };
    WRCVBut->Click = [this] { WRCVBut_Click(); };
    DecRdUserList->Click = [this] { DecRdUserList_Click(); };
    DecWrUserList->Click = [this] { DecWrUserList_Click(); };
    ReadRCData->Click = [this] { ReadRCData_Click(); };
    Cancel->Click = [this] { Cancel_Click(); };
}

void DCCProg::buildTable() {
    // Made here rather than from kRows, because its columns, widths and events need the setup
    // below.
    Tabelle = new plat::Grid(this, QStringLiteral("Tabelle"));
    Tabelle->Move(px(kTx), px(60), px(TableWidthPx), px(404));
    Tabelle->setCols(TableCols);
    // Column 0 (the CV number) and the head row stay fixed while the cells scroll.
    Tabelle->setFixedCols(1);
    // Data rows are added later; tableRows() counts the head row, so row 1 is the first entry.
    Tabelle->setRows(1);  // the head row only
    Tabelle->setFixedRows(1);
    Tabelle->setFontName(QStringLiteral("Courier New"));
    // A press on the CV column takes its whole row, on a head cell its column.
    Tabelle->setAllowBigSelection(true);
    Tabelle->MouseDown = [this](int b, int s, float x, float y) { Tabelle_MouseDown(b, s, x, y); };
    Tabelle->KeyDown = [this](int& k, int s) { Tabelle_KeyDown(k, s); };
    Tabelle->KeyPress = [this](int& a) { Tabelle_KeyPress(a); };
    Tabelle->KeyUp = [this](int& k, int s) { Tabelle_KeyUp(k, s); };
    Tabelle->EnterCell = [this] { Tabelle_EnterCell(); };
    Tabelle->LeaveCell = [this] { Tabelle_LeaveCell(); };
    Timer_Tabelle.OnTimer = [this] { Timer_Tabelle_Timer(); };
}

void DCCProg::buildMenus() {
    using plat::Menu;
    // Each item is created with its top menu as parent; the three top menus take the window as
    // parent.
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

    // Only items with an action get a Click handler; the "-" entries and CVTabHeadMenu have none.
    NeuDecMenu->Click = [this] { NeuDecMenu_Click(); };
    LoadMenu->Click = [this] { LoadMenu_Click(); };
    SaveMenu->Click = [this] { SaveMenu_Click(); };
    SaveAsMenu->Click = [this] { SaveAsMenu_Click(); };
    CVTabLoad->Click = [this] { CVTabLoad_Click(); };
    CVTabSave->Click = [this] { CVTabSave_Click(); };
    SpeedTabMenu->Click = [this] { SpeedTabMenu_Click(); };
    CVTab_einf->Click = [this] { CVTab_einf_Click(); };
    CVTab_clr->Click = [this] { CVTab_clr_Click(); };
    CVTAB_Clrall->Click = [this] { CVTAB_Clrall_Click(); };
    EndeMenu->Click = [this] { EndeMenu_Click(); };
    HilfeMenu->Click = [this] { HilfeMenu_Click(); };
}

// ---- the table ----------------------------------------------------------------------------------------

namespace {

// One grid column: its head text, its width in pixels (scaled through px in layout_table) and its
// cell alignment.
struct Column {
    const char* head;
    int widthPx;
    int alignment;
};
// Column 0 holds the CV number, 1 the mark read by row_marked, 2 the explanation, 3 the value (red
// when it fails fill_user_list's check), and 4..11 bits 7 down to 0.
const Column kColumns[DCCProg::TableCols] = {
    {"CV", 50, plat::flexAlignCenterCenter},         {"Op", 20, plat::flexAlignCenterCenter},
    {"Erklärung", 200, plat::flexAlignLeftCenter},   {"Wert", 50, plat::flexAlignCenterCenter},
    {"7", 15, plat::flexAlignCenterCenter},          {"6", 15, plat::flexAlignCenterCenter},
    {"5", 15, plat::flexAlignCenterCenter},          {"4", 15, plat::flexAlignCenterCenter},
    {"3", 15, plat::flexAlignCenterCenter},          {"2", 15, plat::flexAlignCenterCenter},
    {"1", 15, plat::flexAlignCenterCenter},          {"0", 15, plat::flexAlignCenterCenter},
};

}  // namespace

int DCCProg::tableRows() const { return Tabelle->Rows(); }

QString DCCProg::tableText(int row, int col) const { return Tabelle->TextMatrix(row, col); }

void DCCProg::setTableText(int row, int col, const QString& text) { Tabelle->setTextMatrix(row, col, text); }

// Column 3 is the value column; only it changes colour.
void DCCProg::setTableValueColor(int row, bool error) { Tabelle->setCellForeColor(row, 3, error ? kRed : kBlack); }

// A row counts as marked only when its Op cell holds exactly one blank; empty or other text leaves
// the row out of every table transfer.
bool DCCProg::row_marked(int row) const { return tableText(row, 1) == QLatin1String(" "); }

// Runs on each activation, so widths, alignments and head texts are set again each time the window
// is shown.
void DCCProg::layout_table() {
    Tabelle->setWidth(px(TableWidthPx));
    TabNameTxt->setWidth(px(TableWidthPx));
    for (int c = 0; c < TableCols; ++c) {
        Tabelle->setColWidth(c, px(kColumns[c].widthPx));
        Tabelle->setColAlignment(c, kColumns[c].alignment);
        // fromUtf8 because the heads are UTF-8 literals, and "Erklärung" holds a non-ASCII letter.
        Tabelle->setTextMatrix(0, c, QString::fromUtf8(kColumns[c].head));
    }
}

// ---- activation and closing -----------------------------------------------------------------------------

void DCCProg::Form_Activate() {
    // Each activation reloads the boxes and the list from the module image, so values changed
    // while the window was hidden appear.
    auto& m = mod();
    auto& start = prg_.Start();
    m.SpeedCaller = 1;
    // The module is set up only on the first activation after Start sets DccProgInit; clearing the
    // flag keeps the data on later activations.
    if (start.DccProgInit) m.DCCProg_init();
    start.DccProgInit = false;
    m.show_cv_list();
    m.show_basic_cvs();
    // Clears any lock flag left set, so the value box and the bit boxes keep updating each other.
    EchoSperre1 = false;
    EchoSperre2 = false;
    layout_table();
    // Coming back to the window while its transfer waits must not free the transfer buttons.
    if (!jobRunning()) m.DCCProg_buttons(true);
}

// The window is never unloaded: cancel is always set, and during a transfer it is not even hidden.
void DCCProg::Form_QueryUnload(int& cancel, int unloadMode) {
    (void)unloadMode;
    cancel = 1;  // one instance for the whole run: only hidden, everything stays
    if (jobRunning()) return;
    // A new-row dialog left waiting would add its row to a hidden window later.
    if (NewRowWait != 0) prg_.NeueCVZeile().CancelWait();
    Hide();  // the opener (ShowChild) enables and activates the main window
}

// Passes every released key to the main window's help handling, which acts on F1.
void DCCProg::Form_KeyUp(int& keyCode, int shift) {
    (void)shift;
    prg_.MainWin().help_f1(*this, keyCode);
}

void DCCProg::EndeMenu_Click() { closeRequest(); }

void DCCProg::HilfeMenu_Click() { prg_.MainWin().help_window(*this); }

// Ignored while a transfer runs, so the data a transfer uses is not reset under it.
void DCCProg::NeuDecMenu_Click() {
    if (jobRunning()) return;
    mod().DCCProg_init();
}

// ---- input boxes ----------------------------------------------------------------------------------------

void DCCProg::check_val(plat::TextBox& box, double max) {
    // The text is valid when check_number accepts it and its numeric value is not above max: with
    // max 255, "300" turns red and disables the four transfer buttons.
    const QString text = box.Text();
    bool valid = DCC_Prog_Modul::check_number(text);
    if (plat::Val(text) > max) valid = false;
    box.setForeColor(valid ? kBlack : kRed);
    // A refresh during a transfer must not free the buttons the transfer switched off.
    if (jobRunning()) return;
    // The buttons follow only the box checked last, so the transfers check their own boxes again
    // before sending.
    for (plat::CommandButton* b : {RDCVBut, WRCVBut, DecRdCVBut, DecWrCVBut}) b->setEnabled(valid);
}

void DCCProg::CVTxt_Change(int index) {
    double max = kMaxValue;
    // The limit follows the long-address box as it is at the moment of editing.
    if (index == 1) max = CV29Bit->at(kLongAddressBit).Value() ? kMaxLongAddress : kMaxShortAddress;
    check_val(CVTxt->at(index), max);
}

void DCCProg::CVAdrTxt_Change() { check_val(*CVAdrTxt, kMaxSingleCv); }

void DCCProg::CVValTxt_Change() {
    // EchoSperre1 is set while CVBit_Click writes this box; returning here keeps the bits from
    // being rewritten by their own result.
    if (EchoSperre1) return;
    check_val(*CVValTxt, kMaxValue);
    // Only bits 0..7 are shown: 300 is 256 + 44, so bits 5, 3 and 2 are checked while the box
    // itself is red.
    const int v = plat::CInt(plat::Val(CVValTxt->Text()));
    // EchoSperre2 makes CVBit_Click ignore the clicks that setValue raises, so the box is not
    // written back mid-update.
    EchoSperre2 = true;
    for (int i = 0; i <= 7; ++i) CVBit->at(i).setValue((v >> i) & 1);
    EchoSperre2 = false;
}

// The value is rebuilt from all eight boxes, not just the one clicked: bits 0 and 7 checked give
// 129.
void DCCProg::CVBit_Click(int index) {
    (void)index;
    if (EchoSperre2) return;
    EchoSperre1 = true;
    int sum = 0;
    for (int i = 0; i <= 7; ++i)
        if (CVBit->at(i).Value() == plat::vbChecked) sum += 1 << i;
    CVValTxt->setText(QString::number(sum));
    EchoSperre1 = false;
}

void DCCProg::CV29Bit_Click(int index) {
    // Records that the user touched CV29, so DecWrCVBut_Click writes CV29 even if it was never
    // read.
    CV29Given = true;
    if (index != kLongAddressBit) return;  // the other bits act only when the standard CVs are written
    const auto& w = mod().CVWert;
    // A long address comes from CV17 and CV18 as (CV17 & 63) * 256 + CV18: CV17 = 196 and CV18 =
    // 210 give 4 * 256 + 210 = 1234. A short address is CV1 as it is.
    if (CV29Bit->at(kLongAddressBit).Value() == plat::vbChecked)
        CVTxt->at(1).setText(DCC_Prog_Modul::cv_value_text((w[17] & 63) * 256 + w[18]));
    else
        CVTxt->at(1).setText(DCC_Prog_Modul::cv_value_text(w[1]));
}

// The list entries carry their CV number in ItemData; the shown text is not parsed.
void DCCProg::CVListe_Click() {
    if (jobRunning()) return;
    const int i = CVListe->ListIndex();
    // ListIndex is negative when no entry is selected.
    if (i < 0) return;
    const int cv = CVListe->ItemData(i);
    if (cv < 1 || cv > DCC_Prog_Modul::LastCv) return;
    CVAdrTxt->setText(QString::number(cv));
    // The value comes from the module image, not from the list text.
    CVValTxt->setText(QString::number(mod().CVWert[cv]));
}

// Scrolling the list goes the same way as a click, so the boxes follow the selected entry.
void DCCProg::CVListe_Scroll() { CVListe_Click(); }

// ---- transfers ------------------------------------------------------------------------------------------

void DCCProg::single_cv(bool write) {
    // A false job means no transfer may start now. The object lives until the method returns, so
    // it covers the whole transfer.
    TesterJob job(prg_);
    if (!job) return;
    auto& m = mod();
    // The buttons follow only the last edited box: both boxes this transfer uses are checked here.
    int cv = 0, value = 0;
    if (!boxNumber(CVAdrTxt->Text(), 1, kMaxSingleCv, cv)) return;
    if (write && !boxNumber(CVValTxt->Text(), 0, kMaxValue, value)) return;
    auto& bk = prg_.BootKom();
    // ProgCV and ProgWrVal are module fields; the request is placed in them before it is sent.
    m.ProgCV = cv;
    if (write) m.ProgWrVal = value;
    DCCProgStat->setCaption(write ? QStringLiteral(" Programmiergleis: schreibe CV")
                                  : QStringLiteral(" Programmiergleis: lese CV"));
    // Turned off after the box checks, so the early returns above leave the buttons as they were;
    // every path after this line turns them back on.
    m.DCCProg_buttons(false);
    int status = 2;  // a refused send stores nothing
    bool sent = false;
    if (write) {
        int echo = m.ProgWrVal;
        sent = prg_.LocoNet().write_cv_tx(m.ProgCV, echo, 0, status);
    } else {
        // The value read is stored in m.ProgVal.
        sent = prg_.LocoNet().read_cv_tx(m.ProgCV, m.ProgVal, status);
    }
    if (!sent) bk.LN_Fehler(BootKom::NotSent);
    // Only codes 2, 3 and 4 get their own status text; any other error code keeps the
    // "schreibe"/"lese" caption set above.
    if (status != 0) {
        bk.Prog_Fehler(status);
        switch (status) {
        case 2: DCCProgStat->setCaption(QStringLiteral(" Programmiergleis: keine Antwort")); break;
        case 3: DCCProgStat->setCaption(QStringLiteral(" Programmiergleis: Kurzschluss")); break;
        case 4: DCCProgStat->setCaption(QStringLiteral(" Programmiergleis: keine Lok")); break;
        default: break;
        }
    } else if (write) {
        // The image is updated only on success, so the standard boxes and the list show what the
        // decoder now holds.
        m.CVWert[m.ProgCV] = m.ProgWrVal;
        m.show_basic_cvs();
        m.show_cv_list();
        DCCProgStat->setCaption(QStringLiteral(" Programmiergleis: Schreiben beendet"));
    } else {
        // The value read also goes into the value box, which drives its bit boxes.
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

// Reads the standard list from its first entry; what read_cv_list fills in depends on ListNr and
// ListPos.
void DCCProg::DecRdCVBut_Click() {
    TesterJob job(prg_);
    if (!job) return;
    auto& m = mod();
    m.ListPos = 0;
    m.ListNr = DCC_Prog_Modul::StandardList;
    m.DCCProg_buttons(false);
    m.read_cv_list();
    m.DCCProg_buttons(true);
}

void DCCProg::DecWrCVBut_Click() {
    TesterJob job(prg_);
    if (!job) return;
    auto& m = mod();
    // Read once: it selects both the address limit and the CVs that carry the address.
    const bool longAddress = CV29Bit->at(kLongAddressBit).Value() == plat::vbChecked;
    // Every box is checked at the click: a box edited earlier may still be red. A box without a value
    // is left out of the write, and so are the CVs it would give.
    std::array<std::optional<int>, 7> v{};
    for (int i = 1; i <= 6; ++i) {
        const QString text = CVTxt->at(i).Text();
        if (noValue(text)) continue;
        const int max = i == 1 && longAddress ? kMaxLongAddress : kMaxValue;
        int n = 0;
        // One bad box ends the click before anything in the image has changed.
        if (!boxNumber(text, 0, max, n)) return;
        v[i] = n;
    }
    std::vector<int> leaveOut;
    m.ListPos = 0;
    m.ListNr = DCC_Prog_Modul::StandardList;
    // Without an address, the CVs it would give are left out: 17 and 18 for a long address,
    // otherwise 1.
    if (!v[1]) {
        leaveOut = longAddress ? std::vector<int>{17, 18} : std::vector<int>{1};
    } else if (longAddress) {
        // The inverse of CV29Bit_Click: 1234 gives CV18 = 1234 & 255 = 210 and CV17 = 192 + (4 &
        // 63) = 196; the 192 sets CV17's two top bits.
        m.CVWert[18] = *v[1] & 255;
        m.CVWert[17] = 192 + ((*v[1] / 256) & 63);
    } else {
        m.CVWert[1] = *v[1];
    }
    for (int i = 2; i <= 6; ++i) {
        // Box index and CV number are the same for boxes 2..6.
        if (v[i]) m.CVWert[i] = *v[i];
        else leaveOut.push_back(i);
    }
    // Boxes that are clear because CV29 was never read are no value: CV29 stays without one, so the
    // write leaves it out and names it, and the decoder keeps its own.
    if (m.CVWert[29] != DCC_Prog_Modul::NoValue || CV29Given) {
        int cv29 = 0;
        for (int i = 0; i <= 7; ++i)
            if (CV29Bit->at(i).Value() == plat::vbChecked) cv29 += 1 << i;
        m.CVWert[29] = cv29;
    }
    // The list shows the new values before the write starts.
    m.show_cv_list();
    m.DCCProg_buttons(false);
    m.write_cv_list(leaveOut);
    m.DCCProg_buttons(true);
}

// Builds the user list from the marked grid rows. It returns false when no row qualifies, when any
// value is out of range, or when there are more than MaxUserRows entries; with write false the
// value cells are ignored.
bool DCCProg::fill_user_list(bool write, std::vector<int>& leaveOut) {
    auto& m = mod();
    leaveOut.clear();
    // A value cell in edit shows its cursor: the value typed so far is the row's value.
    if (write) end_edit();
    struct Entry {
        int cv;
        int value;
    };
    std::vector<Entry> entries;
    bool tooLarge = false;
    const int rows = tableRows();
    // Row 0 is the head row.
    for (int r = 1; r < rows; ++r) {
        if (!row_marked(r)) continue;
        // Only CV 1..1024 exist in the image and on the wire.
        const double cvNumber = plat::Val(tableText(r, 0));
        // The CV cell is taken by numeric value with half-unit margins, then rounded half to even:
        // "12.5" becomes 12 and "13.5" becomes 14, while "0.4" is skipped.
        if (cvNumber < 0.5 || cvNumber >= DCC_Prog_Modul::LastCv + 0.5) continue;
        Entry e{plat::RoundHalfEven(cvNumber), 0};
        // A row without a value keeps its CV in the list, but that CV is not written.
        if (write && noValue(tableText(r, 3))) {
            leaveOut.push_back(e.cv);
        } else if (write) {
            const double value = plat::Val(tableText(r, 3));
            // The decoder would get the low byte while the program keeps the whole number.
            const bool bad = value < -0.5 || value >= kMaxValue + 0.5;
            // Good rows are set back to black, so a cell fixed since the last try loses its red.
            setTableValueColor(r, bad);
            if (bad) {
                tooLarge = true;
                continue;
            }
            e.value = plat::RoundHalfEven(value);
        }
        entries.push_back(e);
    }
    // The loop goes through all rows before returning, so every bad cell is marked in one pass.
    if (tooLarge) return false;
    if (entries.empty()) return false;
    if (static_cast<int>(entries.size()) > MaxUserRows) {
        prg_.MsgBox(QStringLiteral("Höchstens 1001 Zeilen können übertragen werden!"), plat::vbCritical,
                    QStringLiteral("Fehler"));
        return false;
    }
    // Entries keep the order of the grid rows; a CV that appears twice is listed twice.
    for (int n = 0; n < static_cast<int>(entries.size()); ++n) {
        const int cv = entries[n].cv;
        m.CVListe[DCC_Prog_Modul::UserList][n] = cv;
        // A CV named in any row without a value is not written, even if another row gives it a
        // value.
        if (write && std::find(leaveOut.begin(), leaveOut.end(), cv) == leaveOut.end()) m.CVWert[cv] = entries[n].value;
    }
    // CVListeEnde holds the last index, not the count; entries is not empty here.
    m.CVListeEnde[DCC_Prog_Modul::UserList] = static_cast<int>(entries.size()) - 1;
    return true;
}

void DCCProg::DecRdUserList_Click() {
    TesterJob job(prg_);
    if (!job) return;
    std::vector<int> none;
    // With write false no value is checked, so `none` stays empty.
    if (!fill_user_list(false, none)) return;
    auto& m = mod();
    m.ListPos = 0;
    m.ListNr = DCC_Prog_Modul::UserList;
    m.DCCProg_buttons(false);
    m.read_cv_list();
    m.DCCProg_buttons(true);
}

void DCCProg::DecWrUserList_Click() {
    TesterJob job(prg_);
    if (!job) return;
    std::vector<int> leaveOut;
    if (!fill_user_list(true, leaveOut)) return;
    auto& m = mod();
    m.ListPos = 0;
    m.ListNr = DCC_Prog_Modul::UserList;
    m.DCCProg_buttons(false);
    m.write_cv_list(leaveOut);
    m.DCCProg_buttons(true);
}

void DCCProg::ReadRCData_Click() {
    TesterJob job(prg_);
    if (!job) return;
    auto& m = mod();
    // The maker list is the consecutive CVs from MakerFirstCv up to MakerFirstCv + MakerLastPos,
    // rebuilt on every click.
    for (int i = 0; i <= DCC_Prog_Modul::MakerLastPos; ++i)
        m.CVListe[DCC_Prog_Modul::MakerList][i] = DCC_Prog_Modul::MakerFirstCv + i;
    m.CVListeEnde[DCC_Prog_Modul::MakerList] = DCC_Prog_Modul::MakerLastPos;
    m.ListPos = 0;
    m.ListNr = DCC_Prog_Modul::MakerList;
    m.DCCProg_buttons(false);
    m.read_cv_list();
    m.DCCProg_buttons(true);
}

// Only sets the module's Abbruch field to -1; nothing here ends the transfer or turns buttons on.
void DCCProg::Cancel_Click() { mod().Abbruch = -1; }
