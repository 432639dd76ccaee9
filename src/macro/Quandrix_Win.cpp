/*
 * Runs the macro editor window: a three-column grid (label picture, command picture, description)
 * mirrors one macro of the module's table, a one-column palette picks the tool, a combo picks the
 * macro, and menus load, save and transfer the table. Edits always go straight into
 * Quandrix_Modul::macrotab at akt_macro and are then redrawn through show_row; gezeigt_ remembers
 * which macro the grid shows, and the mouse handlers and the delete menu refuse to act unless it
 * matches akt_macro. A palette click sets akt_werkzeug; a release on the grid applies it, and
 * command tools ask their values through fragen() before the row changes. Form_Activate sets the
 * window up once per opening, guarded by Quandrix_offen, which Form_Terminate clears.
 */
#include "macro/Quandrix_Win.h"

#include "app/MainWin.h"
#include "app/Program.h"
#include "cveditor/CVWin.h"
#include "link/BootKom.h"
#include "link/TesterJob.h"
#include "macro/MacroDialoge.h"
#include "macro/MacroFiles.h"
#include "macro/Quandrix_Modul.h"
#include "platform/TextFile.h"
#include "platform/WindowWaits.h"
#include "update/Decoder.h"
#include "update/Update.h"

#include <QDir>
#include <QFontMetrics>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QStandardPaths>

namespace {

const QChar CR(13);
constexpr int kBlock = 121;  // the decoder's data block that holds the macro memory
const QString kFilter = QStringLiteral("IMD-File |*.imd");
const QString kFehler = QStringLiteral("Fehler");

// The platform converts screen pixels to twips, the unit of every Move and size call here.
int px(int pixels) { return static_cast<int>(plat::twipsFromPixels(pixels)); }

// Layout in twips: the chooser above, the macro grid at the left, the palette to its right.
constexpr int kGridTop = 900;
constexpr int kMacroLeft = 120, kMacroWidth = 4995;
constexpr int kAuswahlLeft = 5160;
constexpr int kClientWidth = 6330;
constexpr int kHeightReserve = 1800;  // window height minus the grids' height

// Indexed by picture number: 0..17 match the palette rows, 25..27 are the label pictures and
// 28..31 the jump pictures; empty names load as null pictures.
const std::array<const char*, Quandrix_Win::kBilder> kBildDatei = {
    "cursor32.jpg", "eraser32.jpg", "insert32.jpg", "start32.jpg", "endflag32.jpg", "Skip next_32.jpg",
    "flag_32.jpg", "jmp_32.jpg", "setvar32.jpg", "hourglass32.jpg", "direction32.jpg", "speedometer32.jpg",
    "stop_sign32.jpg", "ausgang32.jpg", "funktion32.jpg", "freezer32.jpg", "save32.jpg", "reload32.jpg",
    "", "", "", "", "", "", "",
    "flag1_32.jpg", "flag2_32.jpg", "flag3_32.jpg", "jmp1_32.jpg", "jmp2_32.jpg", "jmp3_32.jpg", "jmpstart_32.jpg",
    "", "", "", ""};

// One tooltip per palette row; entry 3 is the move tool, so the start command's dialog caption
// cannot come from here.
const std::array<const char*, Quandrix_Win::kWerkzeuge> kAuswahlText = {
    "Curser", "löschen", "Zeile einfügen", "Zeile verschieben", "Ablauf-Ende", "Überspring nächstes Kommando",
    "Sprungmarke", "Springe nach", "Setze Variable", "Warte", "Fahrtrichtung", "Fahrstufe", "Nothalt",
    "Ausgang ändern", "Funktion ändern", "Fahrstufe, Fahrtrichtung und Funktionen einfrieren",
    "Fahrstufe speichern", "Fahrstufe laden"};

}  // namespace

// The window is owned by the CV editor form; all positions below are twips.
Quandrix_Win::Quandrix_Win(Program& prg)
    : plat::Form(&prg.CVWin()),
      Frame1(this, QStringLiteral("Frame1"), QStringLiteral("Ablauf:")),
      MacroCombo(&Frame1, QStringLiteral("MacroCombo")),
      Label2(this, QStringLiteral("Label2"), QStringLiteral("Ablaufanzahl:")),
      MacroAnzLbl(this, QStringLiteral("MacroAnzLbl"), QStringLiteral("0")),
      KomTxt(this, QStringLiteral("KomTxt")),
      Macro(this, QStringLiteral("Macro")),
      Auswahl(this, QStringLiteral("Auswahl")),
      prg_(prg) {
    setObjectName(QStringLiteral("Quandrix_Win"));
    setCaption(QStringLiteral("Quandrix"));
    setKeyPreview(true);

    Frame1.Move(120, 60, 2760, 780);
    MacroCombo.Move(120, 300, 2520, 315);
    Label2.Move(3060, 160, 1320, 255);
    MacroAnzLbl.Move(4440, 160, 720, 255);
    KomTxt.Move(3060, 480, 3150, 315);
    KomTxt.setLocked(true);

    Macro.setFontSize(8);  // the classic grid's small font: heads and descriptions fit their columns
    Macro.setCols(3);
    Macro.setFixedCols(0);
    Macro.setFixedRows(1);
    Macro.setWordWrap(true);  // the prompt and long descriptions take a second line of the tall rows
    // The starting height of 10800 is replaced by oeffnen and Form_Resize.
    Macro.Move(kMacroLeft, kGridTop, kMacroWidth, 10800);
    Auswahl.setRows(kWerkzeuge);
    Auswahl.setCols(1);
    Auswahl.setFixedRows(0);
    Auswahl.setFixedCols(0);
    Auswahl.Move(kAuswahlLeft, kGridTop, px(70), 10800);

    MacroCombo.Click = [this] { MacroCombo_Click(); };
    MacroCombo.Change = [this] { MacroCombo_Change(); };
    Auswahl.MouseMove = [this](int b, int s, float x, float y) { Auswahl_MouseMove(b, s, x, y); };
    Auswahl.MouseUp = [this](int b, int s, float x, float y) { Auswahl_MouseUp(b, s, x, y); };
    Macro.MouseDown = [this](int b, int s, float x, float y) { Macro_MouseDown(b, s, x, y); };
    Macro.MouseMove = [this](int b, int s, float x, float y) { Macro_MouseMove(b, s, x, y); };
    Macro.MouseUp = [this](int b, int s, float x, float y) { Macro_MouseUp(b, s, x, y); };

    buildMenus();
    // The height leaves 240 twips under the grids.
    setClientSize(kClientWidth, kGridTop + 10800 + 240);
}

Quandrix_Win::~Quandrix_Win() = default;

Quandrix_Modul& Quandrix_Win::q() { return prg_.Quandrix_Modul(); }

void Quandrix_Win::buildMenus() {
    using plat::Menu;
    DateiMenu = std::make_unique<Menu>(*this, "DateiMenu", "Datei");
    OpenMenu = std::make_unique<Menu>(*DateiMenu, "OpenMenu", "Öffnen");
    SpeichernMenu = std::make_unique<Menu>(*DateiMenu, "SpeichernMenu", "Speichern");
    BeendenMenu = std::make_unique<Menu>(*DateiMenu, "BeendenMenu", "Beenden");
    MacroMenu = std::make_unique<Menu>(*this, "MacroMenu", "Ablauf");
    NeuMenu = std::make_unique<Menu>(*MacroMenu, "NeuMenu", "Neu");
    ClearMenu = std::make_unique<Menu>(*MacroMenu, "ClearMenu", "Löschen");
    DecoderMenu = std::make_unique<Menu>(*this, "DecoderMenu", "Decoder");
    AusDecMenu = std::make_unique<Menu>(*DecoderMenu, "AusDecMenu", "Aus dem Decoder laden");
    ZumDecMenu = std::make_unique<Menu>(*DecoderMenu, "ZumDecMenu", "Zum Decoder übertragen");
    HelpMenu = std::make_unique<Menu>(*this, "HelpMenu", "?");
    Help = std::make_unique<Menu>(*HelpMenu, "Help", "Hilfe");

    OpenMenu->Click = [this] { OpenMenu_Click(); };
    SpeichernMenu->Click = [this] { SpeichernMenu_Click(); };
    BeendenMenu->Click = [this] { BeendenMenu_Click(); };
    NeuMenu->Click = [this] { NeuMenu_Click(); };
    ClearMenu->Click = [this] { ClearMenu_Click(); };
    AusDecMenu->Click = [this] { AusDecMenu_Click(); };
    ZumDecMenu->Click = [this] { ZumDecMenu_Click(); };
    Help->Click = [this] { Help_Click(); };
}

// ---- opening and closing ------------------------------------------------------------------------------

void Quandrix_Win::oeffnen(plat::Form& caller) {
    // The palette wants 18 rows of 40 pixels; a smaller screen gets a window that fits (the grids scroll).
    if (const QScreen* scr = QGuiApplication::primaryScreen()) {
        // Both values are twips: the available screen height less 80 pixels, and the grid top plus
        // all palette rows plus 4 pixels plus 600 twips; the smaller one wins.
        const int avail = px(scr->availableGeometry().height() - 80);
        const int want = kGridTop + px(kWerkzeuge * kZeilePx + 4) + 600;
        setClientSize(kClientWidth, std::min(want, avail));
    }
    plat::ShowChild(caller, *this);
}

void Quandrix_Win::Form_Activate() {
    auto& m = q();
    // Every activation comes here (a dialog closing too); the set-up runs once per opening.
    if (m.Quandrix_offen) return;
    m.Quandrix_offen = true;

    // A fresh opening starts as saved.
    daten_ungesichert = false;
    // Another decoder may sit on the tester by now: a write reads its block again first.
    m.QuandrixCVGeladen = false;
    MacroCombo.Clear();
    // The combo lists the existing macros, but the grid shows the prompt and gezeigt_ is 0, so
    // nothing can be edited until a macro is chosen.
    fill_combo(m.macro_anzahl);
    show_count();
    KomTxt.setText(QString());

    load_pictures();
    Auswahl.setWidth(px(70));
    Auswahl.setColWidth(0, px(40));
    for (int i = 0; i < kWerkzeuge; ++i) {
        Auswahl.setRowHeight(i, px(kZeilePx));
        // Palette row 3 is the move tool and gets the copy picture; picture 3 itself belongs to
        // the start command in the grid.
        Auswahl.setCellPicture(i, 0, i == 3 ? copyBild_ : bilder_[i]);
        Auswahl.setCellPictureAlignment(i, 0, plat::flexPicAlignCenterCenter);
    }
    Auswahl.setAllowBigSelection(false);
    Auswahl.setRow(0);  // the cursor tool

    show_prompt();
    // No tool state survives a closing: cursor tool, no pending move, default pointer.
    akt_werkzeug = 0;
    Zeile_von = 0;
    set_pointer(0);
}

void Quandrix_Win::Form_Resize() {
    const int h = Height() - kHeightReserve;
    // A window so small that the grids would get at most 500 twips keeps their old height.
    if (h <= 500) return;
    Macro.setHeight(h);
    Auswahl.setHeight(h);
}

void Quandrix_Win::Form_KeyUp(int& keyCode, int shift) {
    (void)shift;
    if (keyCode == plat::vbKeyF1) prg_.MainWin().show_help(kHilfeF1);
}

void Quandrix_Win::Help_Click() { prg_.MainWin().show_help(kHilfeMenu); }

bool Quandrix_Win::busy() const { return prg_.Jobs().running(); }

void Quandrix_Win::BeendenMenu_Click() {
    // Menu commands are refused while a tester job runs.
    if (busy()) return;
    // Any answer but Yes keeps the window open.
    if (daten_ungesichert &&
        prg_.MsgBox(QStringLiteral("Haben Sie die Daten gesichert?"), plat::vbYesNo, QStringLiteral("Achtung")) != plat::vbYes)
        return;
    Form_Terminate();
}

void Quandrix_Win::Form_QueryUnload(int& cancel, int unloadMode) {
    (void)unloadMode;
    // A running tester job decides the close itself; the question comes only when it does not
    // refuse.
    if (prg_.Jobs().refuseClose(cancel)) return;
    if (daten_ungesichert &&
        prg_.MsgBox(QStringLiteral("Haben Sie die Daten gesichert?"), plat::vbYesNo, QStringLiteral("Achtung")) != plat::vbYes)
        cancel = 1;
}

void Quandrix_Win::Form_Unload(int& cancel) {
    // A close cancelled in Form_QueryUnload keeps the window and Quandrix_offen.
    if (cancel) return;
    Form_Terminate();
}

// Hiding gives the caller back (enabled, with the focus).
void Quandrix_Win::Form_Terminate() {
    Hide();
    // Clearing the flag makes the next activation run the full set-up again.
    q().Quandrix_offen = false;
}

// ---- pictures ---------------------------------------------------------------------------------------

void Quandrix_Win::load_pictures() {
    Bild_Pfad = prg_.path(QStringLiteral("Conf")) + QLatin1Char('/');
    for (int i = 0; i < kBilder; ++i) Bild_Datei[i] = QString::fromUtf8(kBildDatei[i]);
    for (int i = 0; i < kWerkzeuge; ++i) Auswahl_Text[i] = QString::fromUtf8(kAuswahlText[i]);
    // A missing or unreadable file is a null picture: the cell stays empty.
    for (int i = 0; i < kBilder; ++i)
        bilder_[i] = Bild_Datei[i].isEmpty() ? QPixmap() : plat::LoadPicture(Bild_Pfad + Bild_Datei[i]);
    // Loaded separately because the palette's move row uses it instead of picture 3.
    copyBild_ = plat::LoadPicture(Bild_Pfad + QStringLiteral("copy32.jpg"));
}

QPixmap Quandrix_Win::bild(int index) const {
    // Index 0 and any out-of-range index give a null picture, so a picture field of 0 shows an
    // empty cell.
    if (index <= 0 || index >= kBilder) return QPixmap();
    return bilder_[index];
}

void Quandrix_Win::set_pointer(int tool) {
    // Eraser, insert and move get their own cursors; command tools get the crosshair and the
    // cursor tool the default pointer.
    const char* icon = tool == 1 ? "eraser32.ico" : tool == 2 ? "insert32.ico" : tool == 3 ? "copy32.ico" : nullptr;
    if (icon) {
        Macro.setMouseIcon(plat::LoadPicture(Bild_Pfad + QString::fromUtf8(icon)));
        Macro.setMousePointer(plat::vbCustom);
    } else {
        Macro.setMousePointer(tool >= 4 ? plat::vbCrosshair : plat::vbDefault);
    }
}

// ---- the grid ---------------------------------------------------------------------------------------

void Quandrix_Win::clear_macrotab() {
    // Another macro or a new grid: a pending move has no row left to go to.
    if (Zeile_von != 0) KomTxt.setText(QString());
    Zeile_von = 0;
    Macro.Clear();
    Macro.setRows(2);
    // 45 pixels, wider only where the machine's font would cut a head.
    const QFontMetrics bold(plat::controlFont(Macro.FontName(), Macro.FontSize(), true));
    // Both heads are measured in bold at the grid's font: if "Befehl:" is 50 pixels wide, both
    // side columns get 58 pixels, otherwise 45.
    const int side = px(std::max({45, bold.horizontalAdvance(QStringLiteral("Marke:")) + 8,
                                  bold.horizontalAdvance(QStringLiteral("Befehl:")) + 8}));
    Macro.setColWidth(0, side);
    Macro.setColWidth(1, side);
    // The description column takes the rest, short of the vertical scroll bar.
    Macro.setColWidth(2, std::max(px(40), Macro.Width() - 2 * side - px(20)));
    Macro.setRowHeight(0, px(20));
    // Row 1 always exists, taking either the prompt or the macro's first row.
    Macro.setRowHeight(1, px(kZeilePx));
    const QString heads[] = {QStringLiteral("Marke:"), QStringLiteral("Befehl:"), QStringLiteral("Parameter:")};
    for (int c = 0; c < 3; ++c) {
        Macro.setTextMatrix(0, c, heads[c]);
        Macro.setCellFontBold(0, c, true);
        Macro.setCellAlignment(0, c, plat::flexAlignCenterCenter);
    }
    Macro.setAllowBigSelection(false);
}

void Quandrix_Win::show_row(int gridRow, int tableRow) {
    const auto& m = q();
    // An unchosen macro or a row outside 0..500 leaves the grid row as it is.
    if (!MacroTab::valid(m.akt_macro, tableRow)) return;
    const MacroZeile& z = m.macrotab(m.akt_macro, tableRow);
    Macro.setCellPicture(gridRow, 0, bild(z.LabelBild));
    Macro.setCellPictureAlignment(gridRow, 0, plat::flexPicAlignCenterCenter);
    Macro.setCellPicture(gridRow, 1, bild(z.BefehlBild));
    Macro.setCellPictureAlignment(gridRow, 1, plat::flexPicAlignCenterCenter);
    Macro.setTextMatrix(gridRow, 2, z.Beschreibung);
}

void Quandrix_Win::clear_row(int gridRow) {
    Macro.setCellPicture(gridRow, 0, QPixmap());
    Macro.setCellPicture(gridRow, 1, QPixmap());
    Macro.setTextMatrix(gridRow, 2, QString());
}

// Fills the grid from the table, not the other way: every row up to the last row in use is shown.
void Quandrix_Win::write_macro_to_macrotab() {
    clear_macrotab();
    const auto& m = q();
    gezeigt_ = 0;
    if (m.akt_macro < 1 || m.akt_macro > MacroTab::MaxMacro) return;
    // Set before the empty check, so an empty macro still counts as shown and can be edited.
    gezeigt_ = m.akt_macro;
    int last = 0;
    for (int i = 1; i <= MacroTab::MaxRow; ++i)
        if (m.macrotab(m.akt_macro, i).inUse()) last = i;
    if (last == 0) return;
    Macro.setRows(last + 1);
    // Unused rows between used ones get their height but stay blank; with rows 1, 2 and 5 in use
    // the grid has six rows and rows 3 and 4 are empty.
    for (int i = 1; i <= last; ++i) {
        Macro.setRowHeight(i, px(kZeilePx));
        if (m.macrotab(m.akt_macro, i).inUse()) show_row(i, i);
    }
}

void Quandrix_Win::show_prompt() {
    clear_macrotab();
    // With gezeigt_ at 0, zeigtAktMacro is false, so grid clicks and the delete menu do nothing
    // under the prompt.
    gezeigt_ = 0;
    Macro.setTextMatrix(1, 2, kPrompt);
}

// Only rows 1 and 2 are written; NeuMenu_Click has emptied the slot before, so later rows are
// blank.
void Quandrix_Win::set_anfangswert_ins_macro_setzen() {
    auto& m = q();
    if (m.akt_macro < 1 || m.akt_macro > MacroTab::MaxMacro) return;
    gezeigt_ = m.akt_macro;
    Macro.setRows(3);
    // Start and end rows with their first texts; the label fields other than the text stay as they are.
    const auto set = [](MacroZeile& z, int befehl, int bedingung) {
        z.BefehlBild = befehl;
        z.Befehl = befehl;
        z.Bedingung = bedingung;
        z.Zustand = 0;
        z.Wert = 0;
        const macro::ZeilenTexte t = macro::zeilen_texte(befehl, bedingung, 0, 0, macro::Herkunft::Speicher);
        z.Kommando = t.Kommando;
        z.ParamText = t.ParamText;
        z.Beschreibung = t.Beschreibung;
        z.LabelText.clear();
    };
    set(m.macrotab(m.akt_macro, 1), macro::kStart, 0);
    // The start's condition is still to be chosen.
    m.macrotab(m.akt_macro, 1).Beschreibung = QStringLiteral(" bitte noch einfügen!");
    set(m.macrotab(m.akt_macro, 2), macro::kEnde, macro::kImmer);
    for (int r = 1; r <= 2; ++r) {
        Macro.setRowHeight(r, px(kZeilePx));
        show_row(r, r);
    }
}

bool Quandrix_Win::zeigtAktMacro() const {
    const int akt = prg_.Quandrix_Modul().akt_macro;
    return akt >= 1 && akt <= MacroTab::MaxMacro && akt == gezeigt_;
}

void Quandrix_Win::fill_combo(int count) {
    // Item n-1 names macro n, which MacroCombo_Click relies on.
    for (int n = 1; n <= macro::clamp_count(count); ++n) MacroCombo.AddItem(QStringLiteral("Ablauf ") + QString::number(n));
}

void Quandrix_Win::show_count() { MacroAnzLbl.setCaption(QString::number(q().macro_anzahl)); }

void Quandrix_Win::show_table() {
    auto& m = q();
    // The clamped count is stored back, so later loops over macros stay inside the table.
    m.macro_anzahl = macro::clamp_count(m.macro_anzahl);
    MacroCombo.Clear();
    fill_combo(m.macro_anzahl);
    show_count();
    if (m.macro_anzahl == 0) {
        m.akt_macro = 0;
        show_prompt();
        return;
    }
    m.akt_macro = 1;
    write_macro_to_macrotab();
    MacroCombo.setListIndex(0);  // shows macro 1 as the user's choice would
}

// ---- choosing a macro and a tool -------------------------------------------------------------------------

void Quandrix_Win::MacroCombo_Click() {
    if (MacroCombo.ListCount() == 0 || MacroCombo.ListIndex() < 0) return;
    // The list index is zero-based, macro numbers start at 1.
    q().akt_macro = MacroCombo.ListIndex() + 1;
    write_macro_to_macrotab();
}

void Quandrix_Win::MacroCombo_Change() { MainWinMenus::check_listindex(MacroCombo); }

void Quandrix_Win::Auswahl_MouseMove(int button, int shift, float x, float y) {
    (void)button, (void)shift, (void)x, (void)y;
    const int r = Auswahl.MouseRow();
    if (r >= 0 && r < kWerkzeuge) Auswahl.setToolTipText(Auswahl_Text[r]);
}

void Quandrix_Win::Auswahl_MouseUp(int button, int shift, float x, float y) {
    (void)button, (void)shift, (void)x, (void)y;
    const int r = Auswahl.MouseRow();
    if (r < 0 || r >= kWerkzeuge) return;
    akt_werkzeug = r;
    Auswahl.setRow(Auswahl.Row());  // the selection shrinks to the current cell
    set_pointer(r);
}

// ---- files -------------------------------------------------------------------------------------------

std::optional<QString> Quandrix_Win::choose(bool save, const QString& title, const QString& preset) {
    auto& d = prg_.dialogs();
    // nullopt means cancelled; an empty string means the dialog closed without a name, which the
    // save menu treats differently.
    std::optional<QString> chosen = save ? d.ChooseSave(title, kFilter, preset) : d.ChooseOpen(title, kFilter, preset);
    if (!chosen) return std::nullopt;
    QString name = *chosen;
    if (name.isEmpty()) return QString();
    // The save dialog's default suffix: a name typed without one is an editor file.
    if (save && QFileInfo(name).suffix().isEmpty()) name += QStringLiteral(".imd");
    return name;
}

void Quandrix_Win::file_error(const QString& path) {
    prg_.FileErrorBox(Quandrix_Modul::not_written_text(), path);
}

void Quandrix_Win::OpenMenu_Click() {
    if (busy()) return;
    auto& m = q();
    plat::CommandLock off(*this);
    const std::optional<QString> path = choose(false, QStringLiteral("Ablauf laden"), m.imd_datei);
    if (!path || path->isEmpty()) return;
    // Parsed whole into a fresh table first: a broken file changes nothing.
    auto fresh = std::make_unique<MacroTab>();
    int count = 0;
    QStringList lines;
    if (!plat::ReadLines(*path, lines) || !macro::read_imd(lines, *fresh, count)) {
        prg_.FileErrorBox(QStringLiteral("Falsches Dateiformat!"), *path);
        return;
    }
    m.imd_datei = *path;
    // The whole table is replaced; show_table then sets akt_macro to 1, or to 0 when the file held
    // no macro.
    m.macrotab = std::move(*fresh);
    m.macro_anzahl = count;
    show_table();
    prg_.BootKom().Warte(0.1);
}

void Quandrix_Win::SpeichernMenu_Click() {
    if (busy()) return;
    auto& m = q();
    plat::CommandLock off(*this);
    const std::optional<QString> path = choose(true, QStringLiteral("Ablauf speichern"), m.imd_datei);
    // A cancel changes nothing; a dialog left without a name forgets the current file.
    if (path) m.imd_datei = *path;
    if (!path || path->isEmpty()) return;
    const QString quelle = Quandrix_Modul::source_path(*path);
    // The editor file comes first; any write failure stops before the source file or compile.
    if (!plat::WriteLinesAtomic(*path, macro::imd_lines(m.macrotab, m.macro_anzahl))) {
        file_error(*path);
        return;
    }
    if (!plat::WriteLinesAtomic(quelle, macro::source_lines(m.macrotab, m.macro_anzahl))) {
        file_error(quelle);
        return;
    }
    // The status is not checked: compile shows its own boxes, and the save counts as done either
    // way.
    m.compile(quelle, Quandrix_Modul::listing_path(quelle));
    daten_ungesichert = false;
    prg_.BootKom().Warte(0.1);
}

// ---- new and delete ------------------------------------------------------------------------------------

void Quandrix_Win::NeuMenu_Click() {
    if (busy()) return;
    auto& m = q();
    // Fifty macros is the table's limit.
    if (m.macro_anzahl >= MacroTab::MaxMacro) {
        prg_.MsgBox(QStringLiteral("Es sind bereits 50 Abläufe vorhanden!"), plat::vbOKOnly | plat::vbCritical, kFehler);
        return;
    }
    // With 3 macros in use: n = 4, slot 4 is emptied, the combo lists four items and shows index
    // 3.
    m.macro_anzahl = macro::clamp_count(m.macro_anzahl) + 1;
    const int n = m.macro_anzahl;
    m.macrotab.eraseMacro(n);  // whatever an earlier macro left in the slot goes
    show_count();
    MacroCombo.Clear();
    fill_combo(n);
    MacroCombo.setListIndex(n - 1);
    // The grid is reset first; set_anfangswert_ins_macro_setzen then sizes it to three rows.
    clear_macrotab();
    m.akt_macro = n;
    set_anfangswert_ins_macro_setzen();
}

void Quandrix_Win::ClearMenu_Click() {
    if (busy()) return;
    auto& m = q();
    const int akt = m.akt_macro;
    // Only the macro in view: the prompt names none.
    if (m.macro_anzahl < 1 || akt > m.macro_anzahl || !zeigtAktMacro()) return;
    m.macrotab.eraseMacro(akt);
    Macro.Clear();
    MacroCombo.Clear();
    if (m.macro_anzahl == 1) {
        m.macro_anzahl = 0;
        m.akt_macro = 0;
        show_count();
        show_prompt();
        return;
    }
    const int alt = m.macro_anzahl;
    m.macro_anzahl = alt - 1;
    show_count();
    fill_combo(m.macro_anzahl);
    if (akt != alt) {
        // Later macros move down one slot; with 5 macros and macro 2 deleted, 3..5 become 2..4 and
        // slot 5 is emptied. Deleting the last macro moves nothing, since it was emptied above.
        for (int k = akt; k < alt; ++k)
            for (int r = 0; r <= MacroTab::MaxRow; ++r) m.macrotab(k, r) = m.macrotab(k + 1, r);
        m.macrotab.eraseMacro(alt);
    }
    // setListIndex(0) reaches the grid through the combo as in show_table; when the index is
    // already 0 the grid is filled directly.
    m.akt_macro = 1;
    if (MacroCombo.ListIndex() == 0) write_macro_to_macrotab();
    else MacroCombo.setListIndex(0);
}

// ---- decoder -------------------------------------------------------------------------------------------

QString Quandrix_Win::decoder_source_path() const {
    const auto& m = prg_.Quandrix_Modul();
    // The source goes beside the editor file; without one, a fixed name in the program folder if
    // it can be written, else in the application data folder, which is created on demand.
    if (!m.imd_datei.isEmpty()) return Quandrix_Modul::source_path(m.imd_datei);
    const QString name = QStringLiteral("QuandrixTempFile.im");
    const QFileInfo folder(prg_.programDir());
    if (folder.isDir() && folder.isWritable()) return QDir(prg_.programDir()).filePath(name);
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(data);
    return QDir(data).filePath(name);
}

void Quandrix_Win::ZumDecMenu_Click() {
    // When no tester job can be started, nothing is written or sent.
    TesterJob job(prg_);
    if (!job) return;
    auto& m = q();
    // The table is written as source and compiled fresh, so the decoder gets what the editor
    // shows, not an older compile.
    m.im_datei = decoder_source_path();
    const QString listing = Quandrix_Modul::listing_path(m.im_datei);
    if (!plat::WriteLinesAtomic(m.im_datei, macro::source_lines(m.macrotab, m.macro_anzahl))) {
        file_error(m.im_datei);
        return;
    }
    // Only a program that compiled without a fault may reach the decoder.
    if (m.compile(m.im_datei, listing) != CompileStatus::Ok) {
        prg_.MsgBox(QStringLiteral("Fehler im Ablauf – siehe Listing:") + CR + listing, plat::vbOKOnly | plat::vbCritical,
                    kFehler);
        return;
    }
    // The block's second half belongs to the decoder: never write it before it was read in this run.
    if (!m.QuandrixCVGeladen) {
        // The read fills a copy; only its entries 257..512 are taken over, so the bytes just
        // compiled into 1..256 stay.
        BlockArray block = m.QuandrixCV;
        int result = 0;
        prg_.Decoder().read_boot_block(block, kBlock, result);
        if (result != 0) {
            prg_.MsgBox(QStringLiteral("Fehler beim Laden der Daten aus dem Decoder!"), plat::vbOKOnly | plat::vbCritical,
                        kFehler);
            return;
        }
        for (int k = 257; k <= 512; ++k) m.QuandrixCV[static_cast<size_t>(k)] = block[static_cast<size_t>(k)];
        // Later transfers in this opening skip the read.
        m.QuandrixCVGeladen = true;
    }
    // The whole block goes out, the compiled first half and the decoder's own second half.
    const Decoder::BlockState s = prg_.Decoder().write_block(m.QuandrixCV, kBlock);
    if (s == Decoder::BlockState::New) {
        prg_.MsgBox(QStringLiteral("Ablauf im Decoder gespeichert!"), plat::vbOKOnly, QStringLiteral("Quandrix"));
        // Only a successful write counts as saved.
        daten_ungesichert = false;
    } else if (s == Decoder::BlockState::Empty) {
        // The block was erased: the decoder has no macros until this is tried again.
        prg_.MsgBox(prg_.Decoder().write_failure_text(s, Decoder::MacroContent), plat::vbOKOnly | plat::vbCritical, kFehler);
    } else {
        prg_.MsgBox(QStringLiteral("Fehler beim Speichern der Daten im dem Decoder!"), plat::vbOKOnly | plat::vbCritical,
                    kFehler);
    }
}

void Quandrix_Win::AusDecMenu_Click() {
    TesterJob job(prg_);
    if (!job) return;
    auto& m = q();
    auto& upd = prg_.Update();
    upd.show_wait(1, QStringLiteral("Decoder 63xxx"), QStringLiteral("Lade Quandrix Daten"));
    // Read into a copy: a failed read leaves the memory, the table and the files as they were.
    BlockArray block = m.QuandrixCV;
    int result = 0;
    prg_.Decoder().read_boot_block(block, kBlock, result);
    // The window counts as unsaved from this read on, whatever its result.
    daten_ungesichert = true;
    upd.show_wait(0, QString(), QString());
    if (result != 0) {
        prg_.MsgBox(QStringLiteral("Fehler beim Laden der Daten aus dem Decoder!"), plat::vbOKOnly | plat::vbCritical, kFehler);
        return;
    }
    // Only a successful read replaces the memory.
    m.QuandrixCV = block;
    m.QuandrixCVGeladen = true;
    m.im_datei = decoder_source_path();
    // The decoded source goes to the same path a transfer to the decoder would use.
    m.recompile(m.im_datei);  // refills the window through show_table
}

// ---- row editing with the palette tools ------------------------------------------------------------------

namespace {

QString num(int n) { return QString::number(n); }

}  // namespace

MacroDialoge& Quandrix_Win::dialoge() {
    // Created on first use and kept for the window's life.
    if (!dialoge_) dialoge_ = std::make_unique<MacroDialoge>(prg_, *this);
    return *dialoge_;
}

// When fragen_ is set it answers the questions instead of the dialogs.
macro::MacroFragen& Quandrix_Win::fragen() { return fragen_ ? *fragen_ : dialoge(); }

MacroZeile* Quandrix_Win::zeile(int r) {
    auto& m = q();
    // Null when no macro is chosen or the row is the head row 0 or outside the table.
    if (m.akt_macro < 1 || !MacroTab::valid(m.akt_macro, r) || r < 1) return nullptr;
    return &m.macrotab(m.akt_macro, r);
}

bool Quandrix_Win::Parameter(int tool) {
    const int r = Macro.Row();
    MacroZeile* z = zeile(r);
    // Tools 0..2 are editing tools and tool 6 sets labels through Marke, so none of them has
    // parameters.
    if (!z || tool < 3 || tool > 17 || tool == 6) return false;
    // The editor takes no input while the question is open: the answer lands in this row.
    plat::OwnerLock lock(*this);
    auto& f = fragen();
    // Work happens on a copy: the row changes only at the end, after every check passed, so a
    // cancel or an out-of-range answer leaves it whole.
    MacroZeile neu = *z;
    // Each question fills the row's values; the texts then follow from them.
    switch (tool) {
    case macro::kStart:
    case macro::kEnde:
    case macro::kSkip:
    case macro::kWarte: {
        macro::ParaFrage p;
        // The dialog starts from the row's current values.
        p.Bedingung = z->Bedingung;
        p.Zustand = z->Zustand;
        p.Wert = z->Wert;
        p.Befehl = tool;
        // The palette's entry 3 is the move tool's caption; the start row has its own.
        p.Caption = (tool == macro::kStart ? QStringLiteral("Ablauf-Start") : Auswahl_Text[tool]) + QStringLiteral(", wenn ..");
        p.zeitWaehlbar = tool == macro::kWarte;
        p.immerWaehlbar = tool == macro::kEnde;
        if (!f.bedingung(p)) return false;
        const int k = p.Bedingung;
        const macro::Bedingungsart* art = macro::bedingung_art(k);
        // A time condition is allowed only for wait and "always" only for end; an unknown
        // condition kind is rejected.
        const bool erlaubt = art && (k != macro::kZeit || p.zeitWaehlbar) && (k != macro::kImmer || p.immerWaehlbar);
        if (!erlaubt || p.Zustand < 0 || p.Zustand > 1) return false;
        // A number is kept only for conditions that have one and must lie within that condition's
        // min..max.
        const int wert = macro::hat_zahl(k) ? p.Wert : 0;
        if (macro::hat_zahl(k) && (wert < art->min || wert > art->max)) return false;
        neu.Bedingung = k;
        // Conditions without a state store 0.
        neu.Zustand = art->mitZustand ? p.Zustand : 0;
        neu.Wert = wert;
        break;
    }
    case macro::kSprung: {
        int n = z->Wert;
        // No target chosen (or one no jump can have): the row stays as it was.
        if (!f.marke(n, true) || n < 1 || n > macro::kSprungStart) return false;
        neu.Wert = n;
        // The command picture follows the jump target.
        neu.BefehlBild = macro::sprung_bild(n);
        break;
    }
    case macro::kSetzeVariable: {
        int nr = z->Bedingung, wert = z->Wert;
        // Variable numbers run 0..kMaxVariable and values only 0 or 1.
        if (!f.variable(nr, wert) || nr < 0 || nr > macro::kMaxVariable || wert < 0 || wert > 1) return false;
        neu.Bedingung = nr;
        neu.Wert = wert;
        break;
    }
    case macro::kRichtung: {
        int d = z->Zustand;
        // Three directions, 0..2.
        if (!f.richtung(d) || d < 0 || d > 2) return false;
        neu.Zustand = d;
        break;
    }
    case macro::kFahrstufe: {
        int v = z->Wert;
        if (!f.fahrstufe(v) || v < 0 || v > macro::kMaxFahrstufe) return false;
        neu.Wert = v;
        break;
    }
    case macro::kAusgang:
    case macro::kFunktion: {
        // modus is 0 for the output tool and nonzero for the function tool; it picks the dialog's
        // mode and the upper bound of the number.
        const int modus = tool - macro::kAusgang;
        int nr = z->Wert, zustand = z->Zustand;
        if (!f.ausgang_funktion(modus, nr, zustand) || nr < 0 ||
            nr > (modus ? macro::kMaxFunktion : macro::kMaxAusgang) || zustand < 0 || zustand > 2)
            return false;
        neu.Wert = nr;
        neu.Zustand = zustand;
        break;
    }
    case macro::kEinfrieren: {
        int bits = z->Wert;
        // Three freeze bits, so 0..7.
        if (!f.einfrieren(bits) || bits < 0 || bits > 7) return false;
        neu.Wert = bits;
        break;
    }
    case macro::kNothalt:
    case macro::kFahrstufeSpeichern:
    case macro::kFahrstufeLaden:
        break;  // no question; the texts replace an earlier command's parameter text too
    default:
        return false;
    }
    // The texts are always rebuilt from the final values, also for the tools without a question.
    const macro::ZeilenTexte t = macro::zeilen_texte(tool, neu.Bedingung, neu.Zustand, neu.Wert, macro::Herkunft::Dialog);
    neu.Kommando = t.Kommando;
    neu.ParamText = t.ParamText;
    neu.Beschreibung = t.Beschreibung;
    *z = neu;
    show_row(r, r);
    return true;
}

bool Quandrix_Win::Marke() {
    const int r = Macro.MouseRow();
    // Both the current row and the row under the mouse must be past row 1, so the start row never
    // gets a label.
    if (Macro.Row() <= 1 || r <= 1) return false;
    MacroZeile* z = zeile(r);
    if (!z) return false;
    // Kept to restore the label when no label is chosen.
    const MacroZeile alt = *z;
    Macro.setRow(r);
    Macro.setCol(0);
    // The placeholder while the label is chosen.
    z->LabelBild = 6;
    z->LabelText = QStringLiteral("m :");
    Macro.setCellPicture(r, 0, bild(6));
    Macro.setCellPictureAlignment(r, 0, plat::flexPicAlignCenterCenter);
    int n = z->LabelNr;
    bool ok = false;
    {
        plat::OwnerLock lock(*this);
        ok = fragen().marke(n, false);
    }
    // Labels run 1..kMaxMarke; anything else counts as no choice.
    if (ok && n >= 1 && n <= macro::kMaxMarke) {
        z->LabelText = macro::marke_text(n);
        z->LabelBild = macro::marke_bild(n);
        z->LabelNr = n;
    } else {
        // No label chosen: the row keeps the label it had.
        z->LabelBild = alt.LabelBild;
        z->LabelText = alt.LabelText;
        z->LabelNr = alt.LabelNr;
        ok = false;
    }
    show_row(r, r);
    return ok;
}

// The source row overwrites the target row and is then emptied; nothing shifts, so moving row 3 to
// 5 replaces row 5 and leaves row 3 blank.
void Quandrix_Win::verschieben(int von, int nach) {
    auto& m = q();
    m.macrotab(m.akt_macro, nach) = m.macrotab(m.akt_macro, von);
    show_row(nach, nach);
    m.macrotab(m.akt_macro, von) = leer_zeile;
    clear_row(von);
}

// The rows after r up to letzte() move up one, the last one is emptied and the grid shortened;
// with letzte() = 6 and r = 3, rows 4..6 become 3..5 and row 6 goes.
void Quandrix_Win::loeschen(int r) {
    auto& m = q();
    const int last = letzte();
    for (int i = r; i < last; ++i) {
        m.macrotab(m.akt_macro, i) = m.macrotab(m.akt_macro, i + 1);
        show_row(i, i);
    }
    m.macrotab(m.akt_macro, last) = leer_zeile;
    Macro.setRows(last);
}

void Quandrix_Win::einfuegen(int r) {
    auto& m = q();
    const int last = letzte();
    // The table ends at MaxRow: the end row cannot move further down.
    if (last >= MacroTab::MaxRow) {
        KomTxt.setText(QStringLiteral("Ablauf ist voll!"));
        return;
    }
    // The grid gets one more row for the row pushed down.
    Macro.setRows(last + 2);
    Macro.setRowHeight(last + 1, px(kZeilePx));
    // Copying runs from the bottom up so that no row is overwritten before it has moved.
    for (int i = last; i >= r; --i) {
        m.macrotab(m.akt_macro, i + 1) = m.macrotab(m.akt_macro, i);
        show_row(i + 1, i + 1);
    }
    m.macrotab(m.akt_macro, r) = leer_zeile;
    clear_row(r);
}

void Quandrix_Win::befehl_setzen(int r, int tool) {
    MacroZeile* z = zeile(r);
    if (!z) return;
    Macro.setRow(r);
    Macro.setCol(1);
    const MacroZeile alt = *z;
    // The new command is set before the question so the grid shows it while the dialog is open;
    // Parameter then copies the row with this command.
    z->BefehlBild = tool;
    z->Befehl = tool;
    Macro.setCellPicture(r, 1, bild(tool));
    Macro.setCellPictureAlignment(r, 1, plat::flexPicAlignCenterCenter);
    if (Parameter(tool)) {
        Macro.setTextMatrix(r, 2, z->Beschreibung);
        return;
    }
    // No answer: the row really is unchanged (command, picture, texts).
    *z = alt;
    show_row(r, r);
}

void Quandrix_Win::Macro_MouseDown(int button, int shift, float x, float y) {
    (void)button, (void)shift, (void)x, (void)y;
    // A press on the head row makes no data row current for the release.
    kopfGedrueckt_ = Macro.MouseRow() < Macro.FixedRows();
    if (busy() || !zeigtAktMacro() || kopfGedrueckt_) return;
    const int r = Macro.Row();
    // A move starts only when none is pending, the move tool is chosen and the row passes innen().
    if (Zeile_von == 0 && akt_werkzeug == 3 && innen(r)) {
        Zeile_von = r;
        KomTxt.setText(QStringLiteral("Zeile ") + num(r) + QStringLiteral(" verschieben"));
    }
}

void Quandrix_Win::Macro_MouseMove(int button, int shift, float x, float y) {
    (void)button, (void)shift, (void)x, (void)y;
    // Only a pending move follows the mouse.
    if (Zeile_von == 0) return;
    const int t = Macro.MouseRow();
    if (innen(t)) {
        Macro.setRow(t);
        Macro.setCol(Macro.MouseCol());
        KomTxt.setText(QStringLiteral("Zeile ") + num(Zeile_von) + QStringLiteral(" nach ") + num(t) +
                       QStringLiteral(" verschieben"));
    } else {
        KomTxt.setText(QStringLiteral("verschieben nicht möglich!"));
    }
}

void Quandrix_Win::Macro_MouseUp(int button, int shift, float x, float y) {
    (void)button, (void)shift, (void)x;
    if (busy() || !zeigtAktMacro()) return;
    const int last = letzte();
    // The empty part of the grid below the last row takes no tool.
    if (y > Macro.RowPos(last) + Macro.RowHeight(last)) return;
    const int t = Macro.MouseRow();

    // A release on another row ends the move, moving only when both rows pass innen(); a release
    // on the start row keeps the move pending for a later click.
    if (Zeile_von != 0 && t != Zeile_von) {
        KomTxt.setText(QString());
        if (innen(t) && innen(Zeile_von)) verschieben(Zeile_von, t);
        Zeile_von = 0;
    }

    Macro.setRowSel(Macro.Row());
    Macro.setColSel(Macro.Col());
    // A press on the head ends the release here, after the selection was shrunk.
    if (kopfGedrueckt_ || Macro.Row() < 1) return;
    const int r = Macro.Row();
    const int c = Macro.Col();
    MacroZeile* z = zeile(r);
    if (!z) return;

    switch (akt_werkzeug) {
    case 0:
        // The cursor re-asks an existing label in the label column, or the row's own command's
        // values in the parameter column.
        if (c == 0 && z->LabelNr != 0) Marke();
        else if (c == 2 && Parameter(z->Befehl)) Macro.setTextMatrix(r, 2, z->Beschreibung);
        break;
    case 1:
        // The eraser ignores releases over row 1; in the command column it keeps row 1 and the
        // last row.
        if (t == 1) break;
        if (c == 1) {
            if (r != 1 && r != last && t != last) loeschen(r);
        } else if (c == 0) {
            z->LabelBild = 0;
            z->LabelNr = 0;
            z->LabelText.clear();
            Macro.setCellPicture(r, 0, QPixmap());
        }
        break;
    case 2:
        // Inserting on row 1 inserts at row 2, so the start stays first.
        einfuegen(r == 1 ? 2 : r);
        break;
    case 3:
        // The move tool was handled above.
        break;
    default:
        // The label tool labels the current row; any other command tool sets its command on the
        // row under the mouse.
        if (akt_werkzeug == 6) Marke();
        else if (innen(r) && innen(t)) befehl_setzen(t, akt_werkzeug);
        // A command tool acts once; the cursor is the tool again.
        akt_werkzeug = 0;
        set_pointer(0);
        break;
    }
}
