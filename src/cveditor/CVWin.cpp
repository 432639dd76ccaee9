// The CV editor window: its controls, menus and the handlers that open no tester traffic.
#include "cveditor/CVWin.h"

#include "app/MainWin.h"
#include "app/Program.h"
#include "cveditor/CVWinTable.h"
#include "cveditor/Formular.h"
#include "cveditor/FunktionmappingWin.h"
#include "dccprog/DCCProgSpeed.h"
#include "macro/Quandrix_Win.h"
#include "platform/Keys.h"
#include "platform/TextFile.h"
#include "platform/WindowWaits.h"
#include "update/Update.h"


namespace {

// Help anchor number of page 0. Form_KeyUp adds 10 per page, so F1 on page 2 ("Motor") asks
// show_help for 100200. The help menu always opens at this number.
constexpr int kHelpFirstPage = 100180;  // "#main_funktion_mv2_adr"; each page 10 further on
// Label6_Click switches Label6's caption between these two texts, so the label shows whether
// SkipArtCheck is currently set.
const QString kSoftwareVer = QStringLiteral("Software-Ver:");
const QString kUpdateEgal = QStringLiteral("UpdateEgal");

}  // namespace

// The window is the main window's child. Key preview lets Form_KeyUp see F1 whichever control has
// focus.
CVWin::CVWin(Program& prg) : plat::Form(&prg.MainWin()), prg_(prg) {
    setObjectName(QStringLiteral("CVWin"));
    // This caption stays until show_read_data replaces it with the article text after a successful
    // read.
    setCaption(QStringLiteral("CV-Programmierung 634xx - Daten nicht geladen"));
    setKeyPreview(true);
    buildMenus();
    buildControls();
}

CVWin::~CVWin() = default;

namespace {

using plat::Kind;

// The header above the pages and the page control with the buttons that lead to the other editors.
const std::vector<plat::ControlRow>& headerRows() {
    // Built on the first call and kept afterwards. Each row gives kind, name, placement and an
    // optional caption. The tab control's caption lists its seven page titles separated by "|".
    static const std::vector<plat::ControlRow> rows = {
        {.kind = Kind::Label, .name = "LoknameLbl", .at = {120, 165, 1200, 255}, .caption = "Lok-Name:"},
        {.kind = Kind::TextBox, .name = "Loknametxt", .at = {1350, 120, 2700, 315}},
        {.kind = Kind::Label, .name = "Label6", .at = {4300, 165, 1250, 255}, .caption = "Software-Ver:"},
        {.kind = Kind::Label, .name = "CV7_Label", .at = {5600, 165, 900, 255}},
        {.kind = Kind::Label, .name = "KomLbl", .at = {120, 585, 1200, 255}, .caption = "Kommentar:"},
        {.kind = Kind::TextBox, .name = "KomTxt", .at = {1350, 540, 5150, 315}},
        {.kind = Kind::Label, .name = "SerienrCapLbl", .at = {6900, 165, 1750, 255}, .caption = "Seriennummer:"},
        {.kind = Kind::Label, .name = "SerienrLbl", .at = {8700, 165, 2400, 255}},
        {.kind = Kind::Label, .name = "DatumCapLbl", .at = {6900, 465, 1750, 255}, .caption = "Produktionsdatum:"},
        {.kind = Kind::Label, .name = "DatumLbl", .at = {8700, 465, 2400, 255}},
        {.kind = Kind::Label, .name = "BootVerCapLbl", .at = {6900, 765, 1750, 255},
         .caption = "Bootloader-Version:"},
        {.kind = Kind::Label, .name = "BootVerLbl", .at = {8700, 765, 2400, 255}},
        {.kind = Kind::TabControl, .name = "CVTab", .at = {120, 1140, 15360, 9660},
         .caption = "Adressen/Einst.|Fahren/Bremsen|Motor|Mapping|Effekte1|Effekte2|Servo"},
    };
    return rows;
}

}  // namespace

void CVWin::buildControls() {
    // The header rows go in first, then the page rows expanded by cvpage::expand. The named
    // lookups below run only after both, so each finds a control that already exists.
    table_.build(headerRows());
    table_.build(cvpage::expand(cvpage::pageRows()));
    CVTab = table_.get<plat::TabControl>("CVTab");
    Loknametxt = table_.get<plat::TextBox>("Loknametxt");
    KomTxt = table_.get<plat::TextBox>("KomTxt");
    Label6 = table_.get<plat::Label>("Label6");
    CV7_Label = table_.get<plat::Label>("CV7_Label");
    SerienrLbl = table_.get<plat::Label>("SerienrLbl");
    DatumLbl = table_.get<plat::Label>("DatumLbl");
    BootVerLbl = table_.get<plat::Label>("BootVerLbl");
    ErwFctMappBut = table_.get<plat::CommandButton>("ErwFctMappBut");
    FahrstKennlinieBut = table_.get<plat::CommandButton>("FahrstKennlinieBut");
    ChgPWMBut = table_.get<plat::CommandButton>("ChgPWMBut");

    // Any change of the name text sets LoknameGeaendert, including the text show_read_data puts
    // there. show_read_data and clear_header reset the flag afterwards, so only a user edit makes
    // write_back rebuild and write the name block.
    Loknametxt->Change = [this] { Loknametxt_Change(); };
    Label6->Click = [this] { Label6_Click(); };
    ErwFctMappBut->Click = [this] { ErwFctMappBut_Click(); };
    FahrstKennlinieBut->Click = [this] { FahrstKennlinieBut_Click(); };
    ChgPWMBut->Click = [this] { ChgPWMBut_Click(); };
    bindPageControls();

    // wireChecks dereferences page pointers such as DecSperreChk and Fehler_löschen_But, which
    // buildControls does not set itself, so it runs after bindPageControls.
    wireChecks();
    // The tab control at 120,1140 measuring 15360 by 9660 ends at 15480 by 10800, which leaves a
    // margin of 120 to the right and below.
    setClientSize(15600, 10920);
}

void CVWin::buildMenus() {
    using plat::Menu;
    // Top-level menus are given the window as parent; each item is given its top-level menu.
    DateiMenu = std::make_unique<Menu>(*this, "DateiMenu", "Datei");
    OeffnenMenu = std::make_unique<Menu>(*DateiMenu, "OeffnenMenu", "öffnen");
    SpeichernMenu = std::make_unique<Menu>(*DateiMenu, "SpeichernMenu", "speichern");
    BeendenMenu = std::make_unique<Menu>(*DateiMenu, "BeendenMenu", "beenden");
    DecMenu = std::make_unique<Menu>(*this, "DecMenu", "Decoder");
    AusDecMenu = std::make_unique<Menu>(*DecMenu, "AusDecMenu", "aus dem Decoder laden");
    ZumDecMenu = std::make_unique<Menu>(*DecMenu, "ZumDecMenu", "zum Decoder übertragen");
    IntMenu = std::make_unique<Menu>(*this, "IntMenu", "Quandrix");
    Bearbeiten = std::make_unique<Menu>(*IntMenu, "Bearbeiten", "bearbeiten");
    UpdMenu = std::make_unique<Menu>(*this, "UpdMenu", "Update");
    Upd_ausf_Menu = std::make_unique<Menu>(*UpdMenu, "Upd_ausf_Menu", "ausführen");
    HiMenu = std::make_unique<Menu>(*this, "HiMenu", "?");
    HilfeMenu = std::make_unique<Menu>(*HiMenu, "HilfeMenu", "Hilfe");

    OeffnenMenu->Click = [this] { OeffnenMenu_Click(); };
    SpeichernMenu->Click = [this] { SpeichernMenu_Click(); };
    BeendenMenu->Click = [this] { BeendenMenu_Click(); };
    AusDecMenu->Click = [this] { AusDecMenu_Click(); };
    ZumDecMenu->Click = [this] { ZumDecMenu_Click(); };
    // Form_Activate disables Bearbeiten before the read, and only show_read_data enables it again,
    // so Quandrix opens only on loaded data.
    Bearbeiten->Click = [this] { Bearbeiten_Click(); };
    Upd_ausf_Menu->Click = [this] { Upd_ausf_Menu_Click(); };
    HilfeMenu->Click = [this] { HilfeMenu_Click(); };
}

// ---- the pages --------------------------------------------------------------------------------------

int CVWin::currentPage() const { return CVTab->Tab(); }

// show_read_data calls this with 0, so every successful read starts on the first page.
void CVWin::showPage(int page) { CVTab->setTab(page); }

// ---- the name block -----------------------------------------------------------------------------------

void CVWin::build_name_block(const QString& name, BlockArray& lokName) {
    // One byte per character ("?" for one the code page lacks), padded with blanks to 16.
    QByteArray bytes = plat::EncodeCp1252(name).left(16);
    // left(16) runs first, so longer names are cut and shorter ones padded. Example: "BR 01" gives
    // 5 bytes plus 11 blanks.
    bytes = bytes.leftJustified(16, ' ');
    // The walk runs from entry 20 (byte 15) down to entry 5 (byte 0). Entries stay 0 until the
    // first non-blank appears. For "BR 01", entries 10..20 become 0 while the inner blank at entry
    // 7 stays 32. An empty name gives 0 in all sixteen entries, and entries outside 5..20 are
    // untouched.
    bool named = false;
    for (int i = 20; i >= 5; --i) {
        const auto c = static_cast<unsigned char>(bytes[i - 5]);
        if (c != ' ') named = true;
        lokName[i] = named ? c : 0;
    }
}

QString CVWin::update_warning() {
    // The lines are joined with "\n" and have no trailing newline. Their blanks are kept as
    // written.
    return QStringList{
        QStringLiteral("       Die Firmware-Version Ihres Decoders ist nicht aktuell.  "),
        QStringLiteral("    Einige Einstellungen, die das Programm zur Verfügung stellt,  "),
        QStringLiteral("             kann Ihr Decoder u.U. nicht ausführen. "),
        QStringLiteral("         Ein Software-Update stellt immer ein Risiko dar!      "),
        QStringLiteral("       Der Decoder kann bei einer schlechten Datenverbindung "),
        QStringLiteral("                         zerstört werden."),
        QStringLiteral("           Möchten Sie trotzdem ein Update durchführen? "),
    }.join(QLatin1Char('\n'));
}

// ---- handlers without traffic ---------------------------------------------------------------------------

void CVWin::Loknametxt_Change() { prg_.Formular().LoknameGeaendert = true; }

// Always page 0's anchor, whichever page is shown.
void CVWin::HilfeMenu_Click() { prg_.MainWin().show_help(kHelpFirstPage); }

void CVWin::Form_KeyUp(int& keyCode, int shift) {
    (void)shift;
    // Shift is ignored. Page n gives kHelpFirstPage + 10 n; for example, the "Servo" page 6 gives
    // 100240.
    if (keyCode == plat::vbKeyF1) prg_.MainWin().show_help(kHelpFirstPage + 10 * currentPage());
}

void CVWin::Label6_Click() {
    auto& f = prg_.Formular();
    // The flag lives in Formular, where the update code can read it. Form_Activate sets it back to
    // false on every activation.
    f.SkipArtCheck = !f.SkipArtCheck;
    Label6->setCaption(f.SkipArtCheck ? kUpdateEgal : kSoftwareVer);
}

void CVWin::FahrstKennlinieBut_Click() {
    // While a tester job runs, the click does nothing. Form_Activate keeps this button disabled
    // until a read succeeds.
    if (prg_.Jobs().running()) return;
    // The speed table edits only CV 67 to 94 of CVImage, which no page shows and the collection leaves
    // alone; refilling the pages on its return would throw away what the user typed since the read.
    plat::ShowChild(*this, prg_.DCCProgSpeed());
}

void CVWin::ErwFctMappBut_Click() {
    // The mapping editor needs loaded blocks and no running tester job. Without either, the click
    // is dropped silently.
    if (!DatenGeladen || prg_.Jobs().running()) return;
    plat::ShowChild(*this, prg_.FunktionmappingWin());
}

// This window is passed so the Quandrix window can open relative to it.
void CVWin::Bearbeiten_Click() { prg_.Quandrix_Win().oeffnen(*this); }
