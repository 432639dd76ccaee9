#include "app/MainWinMenus.h"

#include "app/HelpContexts.h"
#include "app/MainWin.h"
#include "app/Program.h"
#include "app/Start.h"
#include "app/VersionKorvalin.h"
#include "app/frmHelp.h"
#include "cveditor/CVWin.h"
#include "cveditor/Formular.h"
#include "dccprog/DCCProg.h"
#include "dccprog/LNCV_Prog.h"
#include "dccprog/SoundWin.h"
#include "link/BootKom.h"
#include "link/ComPortWin.h"
#include "link/LocoNet.h"
#include "link/TesterJob.h"
#include "update/Decoder.h"
#include "update/Update.h"
#include "update/WaitWin.h"
#include "platform/WindowWaits.h"

#include <QScopedValueRollback>

#include <algorithm>
#include <utility>

namespace {

const QChar CR(13);

// Help context number -> anchor of help/index.html.
constexpr std::pair<int, const char*> kHelpAnchors[] = {
    {100010, "#main_menu"},
    {100020, "#main_funktion"},
    {100030, "#main_scripting"},
    {100040, "#main_options"},
    {100050, "#main_about"},
    {100060, "#main_overview"},
    {100070, "#main_firststeps"},
    {100080, "#main_firststeps_pc"},
    {100090, "#main_firststeps_power"},
    {100100, "#main_firststeps_dec"},
    {100110, "#main_firststeps_alt"},
    {100120, "#main_whatsnew"},
    {100130, "#main_mnufile"},
    {100140, "#main_mnuedit"},
    {100150, "#main_mnuopt"},
    {100160, "#main_mnuinfo"},
    {100170, "#main_funktion"},
    {100180, "#main_funktion_mv2_adr"},
    {100190, "#main_funktion_mv2_drive"},
    {100200, "#main_funktion_mv2_motor"},
    {100210, "#main_funktion_mv2_mapping"},
    {100220, "#main_funktion_mv2_effekte1"},
    {100230, "#main_funktion_mv2_effekte2"},
    {100240, "#main_funktion_mv2_servo"},
    {100250, "#main_scripting"},
    {100260, "#main_scripting_overview"},
    {100270, "#main_options_keyboard"},
    {100280, "#main_options_import"},
    {100290, "#main_options_export"},
};

constexpr int kWaitPictures = 5;

constexpr int kHelpContextMenu = 100010;

}  // namespace

MainWinMenus::MainWinMenus(Program& prg, ::MainWin& win) : MainWinPart(prg, win), TimerWait(prg.pump(), 200, false) {
    TimerWait.OnTimer = [this] { TimerWait_Timer(); };
    if (prg.hasHttp()) prg.http().StateChanged = [this](int state) { Inet1_StateChanged(state); };
}

MainWinMenus::~MainWinMenus() = default;

// ---- construction ----------------------------------------------------------------------------------

void MainWinMenus::buildMenus(plat::Form& form, const QRect& area) {
    (void)area;  // the menu bar sits above the client area
    using plat::Menu;
    DateiMenu = std::make_unique<Menu>(form, "DateiMenu", "&Datei");
    DateiMenu->setHelpContextID(kHelpContextMenu);
    BeendenMenu = std::make_unique<Menu>(*DateiMenu, "BeendenMenu", "B&eenden");
    BeendenMenu->setHelpContextID(kHelpContextMenu);
    BeendenMenu->Click = [this] { BeendenMenu_Click(); };

    ProgMenü = std::make_unique<Menu>(form, "ProgMenü", "Programmierung");
    MV2Menu = std::make_unique<Menu>(*ProgMenü, "MV2Menu", "Morventa-2-Decoder identifizieren");
    MV2Menu->Click = [this] { MV2Menu_Click(); };
    SoundPrgMenu = std::make_unique<Menu>(*ProgMenü, "SoundPrgMenu", "Sound");
    SoundPrgMenu->Click = [this] { SoundPrgMenu_Click(); };
    ProgAltMenu = std::make_unique<Menu>(*ProgMenü, "ProgAltMenu", "Sonstige");
    ProgAltMenu->Click = [this] { ProgAltMenu_Click(); };

    OptMenu = std::make_unique<Menu>(form, "OptMenu", "Optionen");
    ComPortMenu = std::make_unique<Menu>(*OptMenu, "ComPortMenu", "ComPort");
    ComPortMenu->Click = [this] { ComPortMenu_Click(); };
    // Start-up sets the caption from the configuration file.
    IntMenu = std::make_unique<Menu>(*OptMenu, "IntMenu", "Internet - aktivieren");
    IntMenu->Click = [this] { IntMenu_Click(); };

    InfoMenu = std::make_unique<Menu>(form, "InfoMenu", "Info");
    HilfeMenu = std::make_unique<Menu>(*InfoMenu, "HilfeMenu", "Hilfe");
    HilfeMenu->Click = [this] { HilfeMenu_Click(); };
    ProgramminfoMenu = std::make_unique<Menu>(*InfoMenu, "ProgramminfoMenu", "Programminfo");
    ProgramminfoMenu->Click = [this] { ProgramminfoMenu_Click(); };
    KV58200Ver = std::make_unique<Menu>(*InfoMenu, "KV58200Ver", "Korvalin 58200 Version");
    KV58200Ver->Click = [this] { KV58200Ver_Click(); };
}

void MainWinMenus::buildMenuButtons(plat::Form& form, const QRect& area) {
    const int left = area.x() + 120;
    const int width = area.width() - 240;
    const int height = 495;
    const int step = 660;
    int top = area.y() + 240;
    auto make = [&](const char* name, const QString& caption) {
        auto* b = new plat::CommandButton(&form, QString::fromLatin1(name), caption);
        b->Move(left, top, width, height);
        top += step;
        return b;
    };
    UpdateBut = make("UpdateBut", QStringLiteral("Update ausführen"));
    UpdateBut->Click = [this] { UpdateBut_Click(); };
    Datenbankchk = make("Datenbankchk", QStringLiteral("Datenbank Check"));
    Datenbankchk->Click = [this] { Datenbankchk_Click(); };
    LNCVBut = make("LNCVBut", QStringLiteral("LNCV"));
    LNCVBut->Click = [this] { LNCVBut_Click(); };
}

// ---- helpers of every window -------------------------------------------------------------------------

void MainWinMenus::buttons(const QString& mode) {
    auto& mw = win();
    bool on = false;
    if (mode == QLatin1String("on")) on = true;
    else if (mode != QLatin1String("off")) return;
    if (mw.FahrpultFrame) mw.FahrpultFrame->setEnabled(on);
    if (mw.ProgFrame) mw.ProgFrame->setEnabled(on);
}

void MainWinMenus::check_listindex(plat::ComboBox& list) {
    if (list.ListIndex() == -1) list.setListIndex(0);
}

void MainWinMenus::check_listindex(plat::ListBox& list) {
    if (list.ListIndex() == -1) list.setListIndex(0);
}

QString MainWinMenus::help_anchor(int context) {
    for (const auto& [number, anchor] : kHelpAnchors)
        if (number == context) return QString::fromLatin1(anchor);
    for (const helpctx::Page& page : helpctx::kPages)
        if (page.context == context) return QString::fromLatin1(page.anchor);
    return QStringLiteral("#top");
}

void MainWinMenus::show_help(int context) {
    auto& help = prg_.frmHelp();
    // Hidden and shown again so that its activation navigates anew.
    help.Hide();
    HelpAnker = help_anchor(context);
    help.Show();
}

int MainWinMenus::help_context(const plat::Form& window) {
    const plat::Control* screen = plat::Form::screenActiveControl();
    if (screen && screen->Name() == QLatin1String("MainWin")) return 1000;
    // A control without a topic of its own belongs to its window's page.
    if (const plat::Control* c = window.ActiveControl(); c && c->HelpContextID() != 0) return c->HelpContextID();
    return window.HelpContextID();
}

void MainWinMenus::help_key(const plat::Form& window) { show_help(help_context(window)); }

void MainWinMenus::help_window(const plat::Form& window) { show_help(window.HelpContextID()); }

bool MainWinMenus::help_f1(const plat::Form& window, int keyCode) {
    if (keyCode != plat::vbKeyF1) return false;
    help_key(window);
    return true;
}

// ---- shut-down -------------------------------------------------------------------------------------

void MainWinMenus::ende() {
    if (endeRunning_) return;
    // A job is talking to the tester: sending now would cut into it. The job ends first.
    TesterJob job(prg_);
    if (!job) return;
    endeRunning_ = true;
    auto& ln = prg_.LocoNet();
    auto& bk = prg_.BootKom();
    if (!ln.Modus_Schalten(0)) bk.LN_Fehler(BootKom::NotSent);
    if (!ln.Gleis_Schalten(1)) bk.LN_Fehler(BootKom::NotSent);
    prg_.End();
}

void MainWinMenus::BeendenMenu_Click() { ende(); }

// ---- opening the other windows -------------------------------------------------------------------

void MainWinMenus::MV2Menu_Click() {
    // The editor's first activation reads the decoder: that read is this job.
    TesterJob job(prg_);
    if (!job) return;
    auto& f = prg_.Formular();
    f.CVImage.fill(0);
    prg_.CVWin().cv_to_cvwin(f.CVImage);
    f.CVWinGeladen = false;  // its first activation identifies and reads the decoder
    prg_.Decoder().ArtNr = 0;
    show_cv_editor();
}

void MainWinMenus::show_cv_editor() {
    buttons(QStringLiteral("off"));
    plat::ShowChild(win(), prg_.CVWin(), [this] { buttons(QStringLiteral("on")); });
}

void MainWinMenus::SoundPrgMenu_Click() {
    // The sound window's first activation identifies the decoder: that is the window's own job.
    if (prg_.Jobs().running()) return;
    auto& mw = win();
    auto& sound = prg_.SoundWin();
    buttons(QStringLiteral("off"));
    if (mw.OptMenu) mw.OptMenu->setEnabled(false);
    sound.SoundWinInit = false;
    prg_.Decoder().ArtNr = 0;
    sound.Show();
}

// The DCC window relies on the programming-track state switched on here; it enables the main window
// again when it closes.
void MainWinMenus::ProgAltMenu_Click() {
    {
        TesterJob job(prg_);
        if (!job) return;
        prg_.Start().set_power(QStringLiteral("on"));
    }
    plat::ShowChild(win(), prg_.DCCProg());
}

void MainWinMenus::ComPortMenu_Click() {
    // Closing the port under a running job would break it; while the dialog is open the link is this
    // menu's job, so nothing else talks to the closed port.
    TesterJob job(prg_);
    if (!job) return;
    auto& start = prg_.Start();
    if (prg_.serial().portOpen()) prg_.serial().setPortOpen(false);
    // Until the dialog opens one, no port is open: the output box must not still say "o.k.".
    win().showPortState(MainWinService::PortState::Closed);
    start.ComPort_gesetzt = false;
    // The dialog sets the flag once a port is open; closing it otherwise ends the program.
    plat::ShowAndWait(prg_.pump(), prg_.ComPortWin(), start.ComPort_gesetzt);
}

void MainWinMenus::IntMenu_Click() {
    // Its box would open inside a running tester job's wait.
    if (prg_.Jobs().running()) return;
    if (menuJob_) return;  // a download of this menu is still running
    QScopedValueRollback<bool> running(menuJob_, true);
    auto& start = prg_.Start();
    const int answer = prg_.MsgBox(QStringLiteral("Sollen Decoderdaten vom Brasselhof Internetserver geladen werden?"),
                                   plat::vbYesNo, QStringLiteral("Internet Option"));
    if (answer == plat::vbYes) {
        IntMenu->setCaption(QStringLiteral("Internet - ist eingeschaltet"));
        start.Internet_Einstellung = true;
        prg_.Decoder().update_decoder_files();
    } else {
        IntMenu->setCaption(QStringLiteral("Internet - aktivieren"));
        start.Internet_Einstellung = false;
    }
    // The choice holds for this run (the caption shows it) even when the file cannot take it.
    if (!start.write_config(prg_.serial().commPort(), start.Internet_Einstellung)) prg_.NotWrittenBox(start.configPath());
}

void MainWinMenus::HilfeMenu_Click() { show_help(1000); }

void MainWinMenus::ProgramminfoMenu_Click() {
    if (prg_.Jobs().running()) return;  // its box would open inside a running job's wait
    const QString text = QStringLiteral("Brasselhof GmbH") + CR +
                         QStringLiteral("Korvalin - Tool für die Decoderprogrammierung") + CR +
                         QStringLiteral("Version %1.%2.%3").arg(VersionMajor).arg(VersionMinor).arg(VersionRevision);
    prg_.MsgBox(text, plat::vbOKOnly, QStringLiteral("Korvalin"));
}

void MainWinMenus::KV58200Ver_Click() { prg_.VersionKorvalin().Show(); }

void MainWinMenus::Inet1_StateChanged(int state) { InetState = state; }

// ---- service buttons -----------------------------------------------------------------------------

void MainWinMenus::LNCVBut_Click() { prg_.LNCV_Prog().Show(); }

void MainWinMenus::LoadIduFileBut_Click() {
    if (prg_.Jobs().running()) return;  // a running update may be sending this image
    // The image stays in FlashImage for the service panel.
    IduFields fields;
    QString name;  // empty: the user picks the file
    prg_.Update().load_idu_file(fields, name);
}

void MainWinMenus::UpdateBut_Click() {
    auto& mw = win();
    if (menuJob_) return;  // a download of the internet menu is running
    TesterJob job(prg_);
    if (!job) return;
    auto& upd = prg_.Update();
    IduFields fields;
    // A fresh empty name each time: a cancelled dialog must not bring back an earlier file.
    QString name;
    const Update::IduLoad loaded = upd.load_idu_file(fields, name);
    // This button checks only the key: a file that did not load (a cancelled dialog included, after the
    // loader's "Update File existiert nicht!") has none, so it is refused as well.
    if (loaded != Update::IduLoad::Loaded || fields[1] != Update::AppKey) {
        prg_.MsgBox(QStringLiteral("Falsches Fileformat!"), plat::vbOKOnly, QStringLiteral("Decoder-Update"));
        return;
    }
    mw.setEnabled(false);
    upd.send_update_keeping_ids(QStringLiteral("Update laden"));
    mw.setEnabled(true);
}

void MainWinMenus::Datenbankchk_Click() {
    if (prg_.Jobs().running()) return;  // a running job may be reading the decoder list
    auto& dec = prg_.Decoder();
    dec.load_decoder_ver();
    DatenbankFehlend.clear();
    const int count = std::min(dec.DecAnzahl, Decoder::MaxRecords);
    for (int i = 1; i <= count; ++i) {
        const QString name = dec.DecTab[i][15];
        if (name.size() <= 2) continue;  // a type without an update file ("-" and the like), as the download reads it
        // Only plain names: a list entry must not make us probe files outside Conf.
        if (!Decoder::is_plain_file_name(name) || !Decoder::file_exists(prg_.path(QStringLiteral("Conf/") + name)))
            DatenbankFehlend << name;
    }
    if (DatenbankFehlend.isEmpty()) {
        prg_.MsgBox(QStringLiteral("Alle Update-Dateien der Decoderdatenbank sind vorhanden."), plat::vbInformation,
                    QStringLiteral("Datenbank Check"));
    } else {
        // One line per file would make the box taller than the screen with a full list: the first files
        // are named, the rest counted.
        constexpr int kShownLines = 15;
        QStringList shown = DatenbankFehlend;
        if (shown.size() > kShownLines) {
            const qsizetype rest = shown.size() - (kShownLines - 1);
            shown = shown.mid(0, kShownLines - 1);
            shown << QStringLiteral("… und %1 weitere").arg(rest);
        }
        prg_.MsgBox(QStringLiteral("Diese Update-Dateien fehlen im Ordner Conf:") + CR + shown.join(CR),
                    plat::vbExclamation, QStringLiteral("Datenbank Check"));
    }
}

// ---- wait-window animation -------------------------------------------------------------------------

void MainWinMenus::TimerWait_Timer() {
    auto& pictures = prg_.WaitWin().Kaffee;
    if (WaitBildNr < 0 || WaitBildNr >= kWaitPictures) WaitBildNr = 0;
    if (pictures.exists(WaitBildNr)) pictures(WaitBildNr).setVisible(false);
    WaitBildNr = (WaitBildNr + 1) % kWaitPictures;
    if (pictures.exists(WaitBildNr)) pictures(WaitBildNr).setVisible(true);
}
