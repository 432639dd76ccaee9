// The main window's menus, its service buttons of the update, the shut-down and the wait animation.
#include "support/HttpServer.h"
#include "support/ProgramFixture.h"
#include "update/test_update_support.h"

#include "app/MainWin.h"
#include "app/Start.h"
#include "app/VersionKorvalin.h"
#include "cveditor/CVWin.h"
#include "dccprog/LNCV_Prog.h"
#include "link/ComPortWin.h"
#include "cveditor/Formular.h"
#include "link/BootKom.h"
#include "link/LocoNet.h"
#include "update/Decoder.h"
#include "update/Update.h"
#include "update/WaitWin.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QWindow>
#include <optional>

namespace {

// This is the box text that every switch command failing without a tester must produce.
const QString kNotSent = QStringLiteral("LocoNet Cmd wurde nicht übertragen!");
// Switch message codes: mode 0 (programmer output 0) and track on.
constexpr int kMode0 = 0x43;
constexpr int kTrackOn = 0x41;

// The fixture for the main window's menus. Its helpers read the shared Env: box prompts, the
// switch codes the tester got, and all received traffic.
class Menus : public testsupport::ProgramTest {
protected:
    // A control that still has the focus when its window goes trips the forms layer (its focus-out
    // reaches the half-destroyed control), so the focus is let go first.
    void TearDown() override {
        if (QWidget* w = QApplication::focusWidget()) w->clearFocus();
    }
    MainWin& mw() { return prg().MainWin(); }
    QStringList prompts() const { return env.boxes->prompts(); }
    // The switch codes the tester received, in order.
    std::vector<int> switches() const {
        std::vector<int> out;
        // The switch code is byte 5 of each received Switch message. at() throws on a shorter
        // message, which turns a malformed message into a failure.
        for (const auto& e : env.tester.received(sim::Family::Switch)) out.push_back(e.bytes.at(5));
        return out;
    }
    std::vector<sim::LogEntry> traffic() const { return env.tester.received(sim::Family::Any); }
};

// ---- menu bar ------------------------------------------------------------------------------------

TEST_F(Menus, TheMenuBarHoldsEveryEntryUnderItsMenu) {
    // Each top-level menu becomes one string, "Title: entry, entry". A top action with no menu
    // would show an empty list after the colon.
    QMenuBar* bar = mw().menuBar();
    QStringList got;
    for (QAction* top : bar->actions()) {
        QStringList entries;
        if (top->menu())
            for (QAction* a : top->menu()->actions()) entries << a->text();
        got << top->text() + ": " + entries.join(", ");
    }
    const QStringList expected = {
        "&Datei: B&eenden",
        "Programmierung: Morventa-2-Decoder identifizieren, Sound, Sonstige",
        "Optionen: ComPort, Internet - aktivieren",
        "Info: Hilfe, Programminfo, Korvalin 58200 Version",
    };
    // QStringList equality compares in order, so both the menu order and the entry order are
    // fixed.
    EXPECT_EQ(got, expected);
    EXPECT_EQ(mw().DateiMenu->HelpContextID(), 100010);
    EXPECT_EQ(mw().BeendenMenu->HelpContextID(), 100010);
}

// ---- shut-down -----------------------------------------------------------------------------------

struct WayOut {
    const char* name;
    std::function<void(MainWin&)> take;
};

// Each of these three ways must end the program by throwing plat::ProgramEnded.
const WayOut kWaysOut[] = {
    // The entry's handler directly: the end unwinds the test, and must not unwind through Qt's signals.
    {"menu B&eenden", [](MainWin& w) { w.BeendenMenu->Click(); }},
    {"close request", [](MainWin& w) { w.closeRequest(); }},
    {"unload", [](MainWin& w) { w.Unload(); }},
};

// Each way gets its own fresh Env, so the exit count and the tester's log start at zero.
TEST_F(Menus, EveryWayOutSwitchesTheTesterOnceAndEnds) {
    for (const auto& way : kWaysOut) {
        SCOPED_TRACE(way.name);
        testsupport::Env fresh;
        fresh.openPort();
        fresh.prg->MainWin().Show();
        EXPECT_THROW(way.take(fresh.prg->MainWin()), plat::ProgramEnded);
        EXPECT_EQ(fresh.exit->ends, 1);
        std::vector<int> codes;
        for (const auto& e : fresh.tester.received(sim::Family::Switch)) codes.push_back(e.bytes.at(5));
        // A correct end sends mode 0 and track on, in that order, each exactly once.
        EXPECT_EQ(codes, (std::vector<int>{kMode0, kTrackOn}));
        EXPECT_TRUE(fresh.boxes->boxes.empty());
    }
}

// The port is never opened, so both switch commands fail. Each failure gives one critical kNotSent
// box, and the exit still happens once.
TEST_F(Menus, WithoutATesterEachFailedCommandIsReportedAndTheProgramEndsAllTheSame) {
    for (const auto& way : kWaysOut) {
        SCOPED_TRACE(way.name);
        testsupport::Env fresh;  // port never opened: nothing gets through
        fresh.prg->MainWin().Show();
        EXPECT_THROW(way.take(fresh.prg->MainWin()), plat::ProgramEnded);
        EXPECT_EQ(fresh.exit->ends, 1);
        EXPECT_EQ(fresh.boxes->prompts(), (QStringList{kNotSent, kNotSent}));
        for (const auto& b : fresh.boxes->boxes) EXPECT_EQ(b.style, plat::vbCritical);
    }
}

TEST_F(Menus, ASecondWayOutWhileTheFirstStillTalksToTheTesterSendsNothingMore) {
    env.openPort();
    mw().Show();
    // The user closes the window again while ende waits for the echo of its first command.
    int reentered = 0;
    // The hook fires on the first Switch message, while the first way out still waits for its
    // echo. The counter limits the close request to that first call.
    env.tester.addHook({.family = sim::Family::Switch}, [&](const sim::LogEntry&) {
        if (reentered++ == 0) mw().closeRequest();
    });
    EXPECT_THROW(mw().BeendenMenu->Click(), plat::ProgramEnded);
    EXPECT_EQ(env.exit->ends, 1);
    // The second close must add no switch code, so the list stays the same two codes as one clean
    // end.
    EXPECT_EQ(switches(), (std::vector<int>{kMode0, kTrackOn}));
    EXPECT_TRUE(prompts().isEmpty()) << prompts().join("|").toStdString();
}

// ---- frames and lists ----------------------------------------------------------------------------

TEST_F(Menus, ButtonsSwitchBothFramesAndIgnoreOtherModes) {
    // "off" and "on" set both frames. "On", which differs only in case, and an empty mode leave
    // the frames as they were before.
    struct Case {
        const char* mode;
        bool before;
        bool after;
    } cases[] = {{"off", true, false}, {"on", false, true}, {"On", false, false}, {"", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        mw().FahrpultFrame->setEnabled(c.before);
        mw().ProgFrame->setEnabled(c.before);
        mw().buttons(c.mode);
        EXPECT_EQ(mw().FahrpultFrame->Enabled(), c.after);
        EXPECT_EQ(mw().ProgFrame->Enabled(), c.after);
    }
}

// check_listindex picks entry 0 and fires Click only when the box has entries and nothing is
// selected.
TEST_F(Menus, CheckListindexSelectsTheFirstEntryOnlyWhenNoneIsSelected) {
    plat::ComboBox box(nullptr, "Combo", plat::vbComboDropdownList);
    int clicks = 0;
    box.Click = [&] { ++clicks; };
    MainWinMenus::check_listindex(box);  // empty: nothing to select
    EXPECT_EQ(box.ListIndex(), -1);
    box.AddItem("a");
    box.AddItem("b");
    MainWinMenus::check_listindex(box);
    EXPECT_EQ(box.ListIndex(), 0);
    EXPECT_EQ(clicks, 1);
    box.setListIndex(1);
    MainWinMenus::check_listindex(box);
    EXPECT_EQ(box.ListIndex(), 1);

    // The same rule holds for a ListBox.
    plat::ListBox list(nullptr, "List");
    list.AddItem("x");
    MainWinMenus::check_listindex(list);
    EXPECT_EQ(list.ListIndex(), 0);
}

// ---- opening windows -----------------------------------------------------------------------------

TEST_F(Menus, TheIdentificationMenuClearsTheImageLocksTheMainWindowAndOpensTheEditor) {
    env.openPort();
    mw().Show();
    auto& f = prg().Formular();
    // The CV image, the loaded flag and the type number start as non-zero values, so the checks
    // can see the menu clear them.
    f.CVImage.fill(7);
    f.CVWinGeladen = true;
    prg().Decoder().ArtNr = 61401;
    // The editor's read starts on its first activation: the menu's work is done by its first message.
    bool seen = false;
    env.tester.addHook({.family = sim::Family::Switch}, [&](const sim::LogEntry&) {
        // std::exchange returns the earlier value, so only the first Switch message runs the
        // checks. Later messages return at once.
        if (std::exchange(seen, true)) return;
        EXPECT_TRUE(std::all_of(f.CVImage.begin(), f.CVImage.end(), [](int v) { return v == 0; }));
        EXPECT_EQ(prg().CVWin().CV_Txt(1).Text(), "0") << "the editor is filled from the erased image";
        EXPECT_EQ(prg().Decoder().ArtNr, 0);
        EXPECT_FALSE(mw().Enabled());
        EXPECT_FALSE(mw().FahrpultFrame->Enabled());
        EXPECT_FALSE(mw().ProgFrame->Enabled());
        EXPECT_TRUE(prg().CVWin().Visible());
    });
    mw().MV2Menu->trigger();
    EXPECT_TRUE(seen);
    EXPECT_TRUE(f.CVWinGeladen) << "the first activation ran";
}

TEST_F(Menus, EntriesOfWindowsNotYetBuiltLeaveTheMainWindowUsable) {
    env.openPort();
    mw().Show();
    // A list of one menu. More entries of windows not yet built can join the same loop.
    for (plat::Menu* m : {mw().SoundPrgMenu.get()}) {
        SCOPED_TRACE(m->Name().toStdString());
        m->trigger();
        EXPECT_TRUE(mw().Enabled());
        EXPECT_TRUE(mw().FahrpultFrame->Enabled());
        EXPECT_TRUE(mw().ProgFrame->Enabled());
        EXPECT_TRUE(mw().OptMenu->Enabled());
    }
}

TEST_F(Menus, TheComPortEntryClosesThePortAndWaitsUntilTheDialogHasOpenedOne) {
    env.openPort();
    mw().Show();
    mw().showPortState(true);
    prg().Start().Internet_Einstellung = false;
    bool askedWithPortClosed = false, mainEnabledMeanwhile = false;
    QString outputMeanwhile;
    // The poller waits until the dialog is shown. It then removes itself, so it runs once, records
    // the port, window and output state, types port 1 and confirms.
    env.pump->addPoller(this, [&](double) {
        auto& d = prg().ComPortWin();
        if (!d.Visible()) return;
        env.pump->removePollers(this);
        askedWithPortClosed = !prg().serial().portOpen();
        mainEnabledMeanwhile = mw().Enabled();
        outputMeanwhile = mw().AusgTxt->Text();
        d.ComPortNrTxt.setText("1");
        d.OKButton.Click();
    });
    mw().ComPortMenu->trigger();
    env.pump->removePollers(this);
    EXPECT_TRUE(askedWithPortClosed);
    EXPECT_TRUE(mainEnabledMeanwhile);
    // The output box tells the port's state: closed while the dialog asks, open once OK has opened it.
    EXPECT_EQ(outputMeanwhile, "** ComPort geschlossen **");
    EXPECT_EQ(mw().AusgTxt->Text(), "** ComPort o.k. **");
    EXPECT_TRUE(prg().Start().ComPort_gesetzt);
    EXPECT_TRUE(prg().serial().portOpen());
    EXPECT_FALSE(prg().ComPortWin().Visible());
    // The configuration holds the port typed into the dialog ("1") and, on the second line, the
    // internet setting, which was set false above.
    EXPECT_EQ(env.readFile("Conf/Korvalin.cfg"), "1\r\n#FALSE#\r\n");
    EXPECT_TRUE(prompts().isEmpty()) << prompts().join("|").toStdString();
}

// While the menu waits, the main window stays enabled: a click on it must not bury the dialog, or the
// user faces a main window that refuses to close and no dialog. The window system keeps a dialog above
// its owner only when it is a dialog window and the owner is named before the window is mapped.
TEST_F(Menus, TheComPortDialogIsKeptAboveTheMainWindowFromItsFirstShowing) {
    env.openPort();
    mw().Show();
    prg().Start().Internet_Einstellung = false;
    auto& d = prg().ComPortWin();
    // The filter records the dialog's transient parent at its first Show event. It returns false
    // so the event is still handled as usual.
    struct OwnerAtShow : QObject {
        const QWindow* owner = nullptr;
        bool seen = false;
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() == QEvent::Show && !seen) {
                seen = true;
                const auto* w = static_cast<QWidget*>(o)->windowHandle();
                owner = w ? w->transientParent() : nullptr;
            }
            return false;
        }
    } atShow;
    d.installEventFilter(&atShow);
    env.pump->addPoller(this, [&](double) {
        if (!d.Visible()) return;
        env.pump->removePollers(this);
        d.ComPortNrTxt.setText("1");
        d.OKButton.Click();
    });
    mw().ComPortMenu->trigger();
    env.pump->removePollers(this);
    d.removeEventFilter(&atShow);
    EXPECT_EQ(d.windowType(), Qt::Dialog);
    ASSERT_TRUE(atShow.seen);
    // The owner must already be the main window's handle when the dialog is first shown. Setting
    // it later does not count.
    EXPECT_EQ(atShow.owner, mw().windowHandle());
}

TEST_F(Menus, TheLncvButtonShowsTheLncvWindow) {
    mw().Show();
    mw().LNCVBut->Click();
    EXPECT_TRUE(prg().LNCV_Prog().Visible());
    EXPECT_TRUE(mw().Enabled());
}

// ---- information ---------------------------------------------------------------------------------

TEST_F(Menus, ProgramInformationShowsMakerToolAndVersion) {
    mw().ProgramminfoMenu->trigger();
    ASSERT_EQ(env.boxes->boxes.size(), 1u);
    const auto& b = env.boxes->boxes.front();
    // The lines of the info box are separated by a carriage return.
    EXPECT_EQ(b.prompt, QString("Brasselhof GmbH\rKorvalin - Tool für die Decoderprogrammierung\rVersion 1.0.6"));
    EXPECT_EQ(b.style, plat::vbOKOnly);
    EXPECT_EQ(b.title, "Korvalin");
}

TEST_F(Menus, TheVersionWindowAsksTheTesterOnEveryActivation) {
    env.openPort();
    auto& v = prg().VersionKorvalin();
    EXPECT_EQ(v.Caption(), "58200 Version & Seriennummer");
    mw().KV58200Ver->trigger();
    EXPECT_TRUE(v.Visible());
    EXPECT_EQ(v.Ver_lbl.Caption(), "1.234");
    EXPECT_EQ(v.Seri_lbl.Caption(), "4B5601002A");
    EXPECT_EQ(env.tester.received(sim::Family::VersionQuery).size(), 1u);
    EXPECT_EQ(env.tester.received(sim::Family::IdentQuery).size(), 1u);

    v.OKBut.Click();
    EXPECT_FALSE(v.Visible());
    env.tester.setVersion(0x20, 0x07);
    // Each identification byte shows as two hex digits in order, so {0x00, 0x01, 0xA0, 0xFF, 0x10}
    // reads "0001A0FF10".
    env.tester.setIdentification({0x00, 0x01, 0xA0, 0xFF, 0x10});
    mw().KV58200Ver->trigger();
    EXPECT_EQ(v.Ver_lbl.Caption(), "2.007");
    EXPECT_EQ(v.Seri_lbl.Caption(), "0001A0FF10");
    EXPECT_TRUE(prompts().isEmpty());
}

TEST_F(Menus, AFailedVersionQueryLeavesItsLabelAndShowsNoBox) {
    // No tester at all: both labels keep "-".
    mw().KV58200Ver->trigger();
    auto& v = prg().VersionKorvalin();
    EXPECT_EQ(v.Ver_lbl.Caption(), "-");
    EXPECT_EQ(v.Seri_lbl.Caption(), "-");

    // Version read once, then only the identification answers: the version label keeps its value.
    v.Hide();
    env.openPort();
    mw().KV58200Ver->trigger();
    v.Hide();
    env.tester.setVersion(0x99, 0x99);
    // The tester now holds a different version but does not answer the version query. The label
    // must keep the value read earlier, "1.234".
    env.tester.addKnob({.kind = sim::KnobKind::NoAnswer, .sel = {.family = sim::Family::VersionQuery}});
    mw().KV58200Ver->trigger();
    EXPECT_EQ(v.Ver_lbl.Caption(), "1.234");
    EXPECT_EQ(v.Seri_lbl.Caption(), "4B5601002A");
    EXPECT_TRUE(prompts().isEmpty()) << prompts().join("|").toStdString();
}

// ---- internet option -----------------------------------------------------------------------------

TEST_F(Menus, DecliningTheInternetOptionRewritesTheConfigurationWithoutDownloading) {
    env.openPort();
    env.writeFile("Conf/Korvalin.cfg", "1\r\n#TRUE#\r\n");
    prg().Start().Internet_Einstellung = true;
    mw().IntMenu->setCaption("Internet - ist eingeschaltet");
    // The queued answer is taken by the yes/no question.
    env.boxes->answers.push_back(plat::vbNo);
    mw().IntMenu->trigger();
    ASSERT_EQ(env.boxes->boxes.size(), 1u);
    const auto& b = env.boxes->boxes.front();
    EXPECT_EQ(b.prompt, "Sollen Decoderdaten vom Brasselhof Internetserver geladen werden?");
    EXPECT_EQ(b.style, plat::vbYesNo);
    EXPECT_EQ(b.title, "Internet Option");
    EXPECT_EQ(mw().IntMenu->Caption(), "Internet - aktivieren");
    // Internet_Einstellung is an optional bool, so "unset" and false count as different results.
    EXPECT_EQ(prg().Start().Internet_Einstellung, std::optional<bool>(false));
    EXPECT_EQ(env.readFile("Conf/Korvalin.cfg"), "1\r\n#FALSE#\r\n");
    EXPECT_FALSE(prg().WaitWin().Visible());
}

TEST_F(Menus, AcceptingTheInternetOptionDownloadsAndStoresItWithTheOpenPort) {
    testsupport::HttpServer server(*env.pump);
    ASSERT_TRUE(server.listening());
    // KORVALIN_SERVER points the program at the local test server.
    qputenv("KORVALIN_SERVER", server.base().toLatin1());
    const QString listPath = Decoder::DownloadPath + "Decoder.Ver";
    const QByteArray served = "##DecodertypenV1##;99\r\n44332211;61401;64;12;1;1;1;1;1;0;1;0;0;Typ;-\r\n";
    server.serve(listPath, served);
    int started = 0;
    auto& http = prg().http();
    // Each change of the http control to icResolvingHost counts as one request started. The server
    // is paced by this count and by the control's busy flag.
    http.StateChanged = [&](int state) { started += state == plat::icResolvingHost; };
    server.pace([&http] { return http.StillExecuting(); }, [&] { return started; });

    env.tester.setMode(0);
    // The port is opened through the serial object directly, with port 1. The written
    // configuration therefore starts with "1".
    prg().serial().setCommPort(1);
    prg().serial().setPortOpen(true);
    env.boxes->answers.push_back(plat::vbYes);
    mw().IntMenu->trigger();
    // The variable is removed at once, so later tests see the default server.
    qunsetenv("KORVALIN_SERVER");

    EXPECT_EQ(mw().IntMenu->Caption(), "Internet - ist eingeschaltet");
    EXPECT_EQ(prg().Start().Internet_Einstellung, std::optional<bool>(true));
    EXPECT_EQ(server.requests.value(0), listPath);
    EXPECT_EQ(env.readFile("Conf/Decoder.Ver"), served);
    EXPECT_EQ(env.readFile("Conf/Korvalin.cfg"), "1\r\n#TRUE#\r\n");
}

// The choice holds for this run (the caption and the option show it) but the file cannot keep it: the
// user is told that the next start will not know it.
TEST_F(Menus, AnInternetChoiceTheFileCannotTakeIsSaid) {
    testsupport::HttpServer server(*env.pump);
    ASSERT_TRUE(server.listening());
    qputenv("KORVALIN_SERVER", server.base().toLatin1());
    server.serve(Decoder::DownloadPath + "Decoder.Ver",
                 "##DecodertypenV1##;99\r\n44332211;61401;64;12;1;1;1;1;1;0;1;0;0;Typ;-\r\n");
    int started = 0;
    auto& http = prg().http();
    http.StateChanged = [&](int state) { started += state == plat::icResolvingHost; };
    server.pace([&http] { return http.StillExecuting(); }, [&] { return started; });
    env.tester.setMode(0);
    env.openPort();
    // A directory at the configuration file's path makes every write of the file fail.
    ASSERT_TRUE(QDir().mkpath(env.file("Conf/Korvalin.cfg")));
    struct Case {
        int answer;
        const char* caption;
        bool internet;
    };
    const Case cases[] = {
        {plat::vbYes, "Internet - ist eingeschaltet", true},
        {plat::vbNo, "Internet - aktivieren", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        env.boxes->boxes.clear();
        // Each case starts from the opposite setting, so the caption and the option visibly change
        // even though the file cannot be written.
        prg().Start().Internet_Einstellung = !c.internet;
        env.boxes->answers.push_back(c.answer);
        mw().IntMenu->trigger();
        ASSERT_EQ(env.boxes->boxes.size(), 2u) << prompts().join("|").toStdString();
        EXPECT_EQ(env.boxes->boxes[1].prompt,
                  "Datei konnte nicht geschrieben werden!\r" + QDir::toNativeSeparators(env.file("Conf/Korvalin.cfg")));
        EXPECT_EQ(env.boxes->boxes[1].title, "Dateifehler");
        EXPECT_EQ(env.boxes->boxes[1].style, plat::vbOKOnly | plat::vbCritical);
        EXPECT_EQ(mw().IntMenu->Caption(), c.caption);
        EXPECT_EQ(prg().Start().Internet_Einstellung, std::optional<bool>(c.internet));
        // The directory is still there after both answers.
        EXPECT_TRUE(QFileInfo(env.file("Conf/Korvalin.cfg")).isDir());
    }
    qunsetenv("KORVALIN_SERVER");
}

TEST_F(Menus, TheInternetControlsStateEventStoresTheStateNumber) {
    testsupport::HttpServer server(*env.pump);
    ASSERT_TRUE(server.listening());
    // InetState is 0 before any request. After OpenURL it holds the first state the control
    // reports.
    EXPECT_EQ(mw().InetState, 0);
    prg().http().OpenURL(server.base() + "/Decoder.Ver");
    EXPECT_EQ(mw().InetState, plat::icResolvingHost);
    // The request is cancelled so it does not outlive the test.
    prg().http().Cancel();
}

// ---- decoder list check --------------------------------------------------------------------------

TEST_F(Menus, TheDatabaseCheckNamesTheUpdateFilesThatAreMissing) {
    QByteArray list = "##DecodertypenV1##;7\r\n";
    // The five entries get ArtNr 61400 to 61404. The "-" entry and the "../HERE.idu" entry give no
    // name in the missing list. Only GONE.idu has no file in Conf.
    const char* files[] = {"HERE.idu", "GONE.idu", "-", "ALSO_HERE.idu", "../HERE.idu"};
    for (int i = 0; i < 5; ++i)
        list += QString("%1;6140%2;64;12;1;1;1;1;1;0;1;0;0;Typ %2;%3\r\n").arg(44332211 + i).arg(i).arg(files[i]).toLatin1();
    env.writeFile("Conf/Decoder.Ver", list);
    env.writeFile("Conf/HERE.idu", "x");
    env.writeFile("Conf/ALSO_HERE.idu", "x");
    mw().Datenbankchk->Click();
    // DecAnzahl counts all five lines, including those with no update file.
    EXPECT_EQ(prg().Decoder().DecAnzahl, 5);
    EXPECT_EQ(mw().DatenbankFehlend, QStringList{"GONE.idu"});
    ASSERT_EQ(env.boxes->boxes.size(), 1u);
    EXPECT_TRUE(env.boxes->boxes.front().prompt.contains("GONE.idu"));
    EXPECT_EQ(env.boxes->boxes.front().title, "Datenbank Check");

    env.writeFile("Conf/GONE.idu", "x");
    // Once GONE.idu exists, a second check must report nothing missing and show the all-present
    // text.
    mw().Datenbankchk->Click();
    EXPECT_TRUE(mw().DatenbankFehlend.isEmpty());
    EXPECT_EQ(env.boxes->boxes.back().prompt, "Alle Update-Dateien der Decoderdatenbank sind vorhanden.");
}

// A full list without its update files (a fresh folder without network): one line per file would make
// the box taller than the screen, its OK button and most names out of sight. The box names the first
// files and counts the rest.
TEST_F(Menus, TheDatabaseCheckBoxStaysShortWhenManyFilesAreMissing) {
    struct Case {
        int missing;
        int namedLines;
        const char* rest;  // nullptr: every name is listed
    };
    // 15 missing files are all named. 16 give 14 names plus "… und 2 weitere" (16 - 14). 100 give
    // 14 names plus 86 more.
    for (const Case c : {Case{15, 15, nullptr}, Case{16, 14, "… und 2 weitere"}, Case{100, 14, "… und 86 weitere"}}) {
        QByteArray list = "##DecodertypenV1##;7\r\n";
        for (int i = 0; i < c.missing; ++i)
            list += QString("%1;%2;64;12;1;1;1;1;1;0;1;0;0;Typ;TYP_%3.idu\r\n").arg(44330000 + i).arg(60000 + i).arg(i).toLatin1();
        env.writeFile("Conf/Decoder.Ver", list);
        env.boxes->boxes.clear();
        mw().Datenbankchk->Click();
        EXPECT_EQ(mw().DatenbankFehlend.size(), c.missing);
        ASSERT_EQ(env.boxes->boxes.size(), 1u);
        // The box lines are split on carriage return, character 13.
        const QStringList lines = env.boxes->boxes.front().prompt.split(QChar(13));
        ASSERT_EQ(lines.size(), 1 + c.namedLines + (c.rest ? 1 : 0)) << c.missing;
        EXPECT_EQ(lines.front(), "Diese Update-Dateien fehlen im Ordner Conf:");
        EXPECT_EQ(lines[1], "TYP_0.idu");
        EXPECT_EQ(lines[c.namedLines], QString("TYP_%1.idu").arg(c.namedLines - 1));
        if (c.rest) {
            EXPECT_EQ(lines.back(), QString::fromUtf8(c.rest));
        }
    }
}

// ---- wait-window animation -----------------------------------------------------------------------

TEST_F(Menus, TheWaitTimerShowsOnePictureAfterTheOtherEvery200ms) {
    auto& k = prg().WaitWin().Kaffee;
    // Five pictures. Only picture 0 is visible before the timer runs.
    ASSERT_EQ(k.Count(), 5);
    auto shown = [&] {
        std::vector<int> v;
        for (int i = 0; i < 5; ++i)
            if (k(i).Visible()) v.push_back(i);
        return v;
    };
    EXPECT_EQ(shown(), std::vector<int>{0});
    EXPECT_EQ(mw().TimerWait.Interval(), 200);
    // With the timer off, one simulated second leaves the picture unchanged.
    env.pump->advance(1.0);
    EXPECT_EQ(shown(), std::vector<int>{0}) << "the timer runs only while show_wait keeps it on";

    mw().TimerWait.setEnabled(true);
    // After 199 ms the picture is still the old one. After 2 ms more (201 ms in all) it has moved
    // on. WaitBildNr wraps modulo 5: step 5 gives 0 and step 7 gives 2.
    for (int step = 1; step <= 7; ++step) {
        env.pump->advance(0.199);
        EXPECT_EQ(mw().WaitBildNr, (step - 1) % 5) << "not before 200 ms, step " << step;
        env.pump->advance(0.002);
        EXPECT_EQ(mw().WaitBildNr, step % 5) << "step " << step;
        EXPECT_EQ(shown(), std::vector<int>{step % 5});
    }
    mw().TimerWait.setEnabled(false);
    env.pump->advance(1.0);
    // A stopped timer leaves the picture at 7 % 5 = 2.
    EXPECT_EQ(mw().WaitBildNr, 2);
}

TEST_F(Menus, TheWaitPicturesAreFiveDifferentPicturesFromConf) {
    auto& k = prg().WaitWin().Kaffee;
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(k(i).Picture().isNull());
        if (i > 0) {
            EXPECT_NE(k(i).Picture().toImage(), k(i - 1).Picture().toImage());
        }
    }
}

TEST_F(Menus, ShowWaitRunsTheAnimationAndStopsIt) {
    prg().Update().show_wait(1, "Update laden", "");
    EXPECT_TRUE(mw().TimerWait.Enabled());
    // 0.45 s holds two ticks, at 200 and 400 ms, so picture 2 is shown.
    env.pump->advance(0.45);
    EXPECT_EQ(mw().WaitBildNr, 2);
    prg().Update().show_wait(0, "", "");
    EXPECT_FALSE(mw().TimerWait.Enabled());
    EXPECT_FALSE(prg().WaitWin().Visible());
}

// ---- update buttons ------------------------------------------------------------------------------

class MenuUpdate : public updtest::UpdateTest {
protected:
    MainWin& mw() { return prg().MainWin(); }
    QString iduPath(int kb) const { return env.file(QString("Conf/") + updtest::typeFor(kb).file); }
    // Commands (erase, write, check sum) the tester received.
    std::size_t commands() const { return env.tester.received(sim::Family::Command).size(); }
};

TEST_F(MenuUpdate, UpdateFromAPickedFileTransfersItWithTheMainWindowLocked) {
    mw().Show();
    prepare(32, 5, true);
    const auto img = image(32);
    placeIdu(32, img);
    env.dialogs->names.push_back(iduPath(32));
    bool lockedDuringTransfer = false, closeIgnored = false;
    // The hook runs on every Command message and records the lock state. A false return from
    // closeRequest means the close was ignored while the transfer runs.
    env.tester.addHook({.family = sim::Family::Command}, [&](const sim::LogEntry&) {
        lockedDuringTransfer = !mw().Enabled() && prg().WaitWin().Visible();
        closeIgnored = !mw().closeRequest();
    });
    mw().UpdateBut->Click();
    EXPECT_EQ(env.dialogs->titles, QStringList{"Load Idu-File"});
    EXPECT_TRUE(flashEquals(expectedFlash(img, 32), 57));
    EXPECT_TRUE(lockedDuringTransfer);
    EXPECT_TRUE(closeIgnored) << "the window of a running transfer ignores close requests";
    EXPECT_EQ(env.exit->ends, 0);
    // An update sends no switch messages, so the track modes stay as they were.
    EXPECT_TRUE(env.tester.received(sim::Family::Switch).empty());
    EXPECT_TRUE(mw().Enabled());
    EXPECT_FALSE(prg().WaitWin().Visible());
    EXPECT_EQ(prg().WaitWin().Caption(), "Update laden");
}

TEST_F(MenuUpdate, ACancelledDialogNeverStartsAnUpdateWithAnEarlierFile) {
    struct Case {
        const char* name;
        std::function<void(MainWin&)> earlier;
    } cases[] = {
        {"after Load IDU - File", [](MainWin& w) { w.LoadIduFileBut->Click(); }},
        {"after an update", [](MainWin& w) { w.UpdateBut->Click(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prepare(32, 5, true);
        placeIdu(32, image(32));
        env.dialogs->names.push_back(iduPath(32));
        c.earlier(mw());
        // The earlier action must really have left a loaded image, or the test could not show that
        // the image is not reused.
        ASSERT_EQ(upd().FlashImage[0], image(32)[0]);
        env.tester.clearLog();
        env.boxes->boxes.clear();

        // The dialog queue is empty this time, so the dialog returns no name, as when it is
        // cancelled.
        mw().UpdateBut->Click();  // dialog cancelled: no name comes back
        EXPECT_EQ(commands(), 0u);
        EXPECT_EQ(prompts(), (QStringList{"Update File existiert nicht!", "Falsches Fileformat!"}));
        EXPECT_FALSE(prg().WaitWin().Visible());
        EXPECT_TRUE(mw().Enabled());
    }
}

TEST_F(MenuUpdate, AFileThatIsNoApplicationUpdateIsRefusedBeforeAnythingIsSent) {
    prepare(64, 5, true);
    env.writeFile("Conf/boot.idu", idu::bootFile(image(64), 123));
    env.dialogs->names.push_back(env.file("Conf/boot.idu"));
    mw().UpdateBut->Click();
    EXPECT_EQ(prompts(), QStringList{"Falsches Fileformat!"});
    EXPECT_EQ(env.boxes->boxes.front().title, "Decoder-Update");
    EXPECT_EQ(commands(), 0u);
}

TEST_F(MenuUpdate, AFileThatDidNotLoadIsRefusedAsAWrongFormatAfterTheLoadersOwnBox) {
    const QString fmt = "Falsches Fileformat!";
    // The mfx text is compared exactly, spaces and line breaks included.
    const QString mfx = "            Velk ArtNr. nicht eindeutig!          \n"
                        "          ja=MFX oder nein=DCC Decodertyp\n"
                        "                abbrechen = kein Update  ";
    struct Case {
        const char* name;
        QByteArray file;  // empty: no file
        int shared;       // DecFlagCV12Bit5
        QStringList expected;
    } cases[] = {
        {"missing file", {}, 0, {"Update File existiert nicht!", fmt}},
        {"block count 118", "~Morventa2UpdateFile~~ArtNr:32101~~Version:15~~Datum:1.1.2024~~x.hex~###118###" +
                                QByteArray(118 * 512 + 1, '\xff'),
         0, {"Blockanzahl falsch!", fmt}},
        {"header cut short", "~Morventa2UpdateFile~~ArtNr:32101~~Vers", 0,
         {"Update File nicht vorhanden oder fehlerhaft!", fmt}},
        {"mfx/DCC question cancelled", "x", 2, {mfx, fmt}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prepare(32, 5, true);
        // Only the mfx/DCC case sets the shared flag to 2. That is the case whose loader asks the
        // question answered with Cancel.
        dec().DecFlagCV12Bit5 = c.shared;
        const QString path = env.file("Conf/picked.idu");
        QFile::remove(path);
        if (!c.file.isEmpty()) env.writeFile("Conf/picked.idu", c.file);
        env.dialogs->names.push_back(path);
        env.boxes->boxes.clear();
        env.boxes->answers.push_back(plat::vbCancel);  // taken only by the mfx/DCC question
        mw().UpdateBut->Click();
        // The unused answer is dropped, so it cannot reach the next case's boxes.
        env.boxes->answers.clear();
        // Every case ends with "Falsches Fileformat!" after the loader's own box, and nothing is
        // sent.
        EXPECT_EQ(prompts(), c.expected);
        EXPECT_EQ(env.boxes->boxes.back().title, "Decoder-Update");
        EXPECT_EQ(env.boxes->boxes.back().style, plat::vbOKOnly);
        EXPECT_EQ(commands(), 0u);
        EXPECT_FALSE(prg().WaitWin().Visible());
        EXPECT_TRUE(mw().Enabled());
    }
}

// The transfer keeps the decoder's identification, serial number and production time (CV261..CV272).
// The main window has read nothing of the decoder: its CV image is empty in a fresh program, or holds an
// earlier decoder of another flash size. So the update reads the decoder's own CV block (the block of the
// loaded file's flash size) first, and when that cannot be done nothing is erased.
TEST_F(MenuUpdate, UpdateKeepsTheDecodersOwnIdentificationOrErasesNothing) {
    const QString unread = "Die Kenndaten des Decoders (Typ, Seriennummer, Herstelldatum) konnten nicht gelesen "
                           "werden!\nDer Decoder wurde nicht verändert.";
    // "fresh" gives a zeroed image and no type. "earlier32k" fills CV 1 to 512 with (n * 13) % 256
    // (n = 20 gives 260 % 256 = 4) and names a 32 KB type with its block numbers.
    const auto fresh = [](Decoder& d, BlockArray& cv) {
        cv.fill(0);
        d.DecIndex = 0;
        d.ArtNr = 0;
        d.CVBlockNr = {};
    };
    const auto earlier32k = [](Decoder& d, BlockArray& cv) {
        for (int n = 1; n <= 512; ++n) cv[n] = (n * 13) % 256;
        d.DecIndex = 2;
        d.ArtNr = updtest::k32.artNr;
        d.CVBlockNr = {0, 57, 58, 59, 60};
    };
    struct Case {
        const char* what;
        std::function<void(Decoder&, BlockArray&)> before;
        bool bootloader;  // started ("Enter Bootloader") before the button
        std::optional<sim::Knob> fault;
        QStringList boxes;  // empty: updated
    };
    const std::vector<Case> cases = {
        {"fresh program", fresh, true, {}, {}},
        {"earlier decoder of 32 KB in the image", earlier32k, true, {}, {}},
        {"block read unanswered once", fresh, true,
         sim::Knob{.kind = sim::KnobKind::NoAnswer, .sel = {.family = sim::Family::BlockRead}}, {}},
        {"bootloader not started", fresh, false, {}, {"Kein Ack erhalten!", unread}},
        {"block read never answered", earlier32k, true,
         sim::Knob{.kind = sim::KnobKind::NoAnswer, .sel = {.family = sim::Family::BlockRead, .every = true}},
         {unread}},
        {"sync of the read lost", fresh, true,
         sim::Knob{.kind = sim::KnobKind::LoseMessage,
                   .sel = {.family = sim::Family::Command, .command = 9, .parameter = 9}},
         {"LocoNet Cmd wurde nicht übertragen!", unread}},
    };
    mw().Show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The tester's profile is reloaded and the knobs, log and boxes are cleared, so each case
        // starts the same way.
        tester().loadProfile(sim::Profile::Default);
        tester().setBootloaderActive(c.bootloader);
        const auto img = image(64);
        placeIdu(64, img);
        const auto flashBefore = tester().flash();
        c.before(dec(), cvImage());
        const BlockArray imageBefore = cvImage();
        tester().clearKnobs();
        if (c.fault) tester().addKnob(*c.fault);
        tester().clearLog();
        env.boxes->boxes.clear();
        env.dialogs->names.push_back(iduPath(64));

        mw().UpdateBut->Click();

        EXPECT_EQ(prompts(), c.boxes);
        // The update must not touch the programming track at all.
        EXPECT_TRUE(tester().progAccesses().empty()) << "the update wrote on the programming track";
        EXPECT_TRUE(mw().Enabled());
        EXPECT_FALSE(prg().WaitWin().Visible());
        if (c.boxes.isEmpty()) {
            EXPECT_TRUE(flashEquals(expectedFlash(img, 64), 117));
            const auto own = tester().cvBlock();
            // CV n of the written flash, at cvBase(117) + n, must equal byte n - 1 of the
            // decoder's own block, for CV 261 to 272.
            for (int n = 261; n <= 272; ++n) EXPECT_EQ(tester().flash()[idu::cvBase(117) + n], own[n - 1]) << n;
            continue;
        }
        EXPECT_EQ(env.boxes->boxes.back().style, plat::vbCritical);
        EXPECT_EQ(env.boxes->boxes.back().title, "Fehler");
        EXPECT_TRUE(tester().flash() == flashBefore) << "erased or written without the decoder's own block";
        const auto cmds = tester().channelCommands();
        // Channel command 10 is counted as well as the flash itself. With the flash unchanged and
        // no command 10, nothing was erased or written.
        EXPECT_EQ(std::count_if(cmds.begin(), cmds.end(), [](const auto& cmd) { return cmd.first == 10; }), 0);
        EXPECT_TRUE(cvImage() == imageBefore);
    }
}

// The window knows nothing of the decoder: its flash size comes only from the type its CV block names.
// Block 57 of a 64 KB decoder is firmware code, block 117 is outside a 32 KB one; a file of the other size
// is refused before anything is erased.
TEST_F(MenuUpdate, AFileOfTheOtherFlashSizeIsRefusedBeforeAnythingIsErased) {
    const auto otherSize = [](int fileKb, int decoderKb) {
        return QString("Die Update-Datei passt nicht zur Flash-Größe des Decoders!\nDie Datei ist für Decoder mit %1 "
                       "KB Flash, der Decoder hat %2 KB.\nDer Decoder wurde nicht verändert.")
            .arg(fileKb)
            .arg(decoderKb);
    };
    const QString unknown = "Decodertyp unbekannt!\nDer CV-Block des Decoders nennt keinen Decodertyp der "
                            "Decoderdatenbank, daher lässt sich nicht prüfen, ob die Update-Datei zur Flash-Größe des "
                            "Decoders passt.\nDer Decoder wurde nicht verändert.";
    struct Case {
        const char* what;
        int decoderKb, fileKb;
        bool eraseCvBlock;
        QString box;  // empty: updated
        QString title;
        bool lineGoesAt117 = false;  // the line breaks off at the read of block 117
    };
    const QString unread = "Die Kenndaten des Decoders (Typ, Seriennummer, Herstelldatum) konnten nicht gelesen "
                           "werden!\nDer Decoder wurde nicht verändert.";
    const std::vector<Case> cases = {
        {"32 KB file, 32 KB decoder", 32, 32, false, {}, {}},
        {"64 KB file, 64 KB decoder", 64, 64, false, {}, {}},
        {"32 KB file, 64 KB decoder", 64, 32, false, otherSize(32, 64), "Decoder-Update"},
        {"64 KB file, 32 KB decoder", 32, 64, false, otherSize(64, 32), "Decoder-Update"},
        {"64 KB file, 64 KB decoder with an erased CV block", 64, 64, true, unknown, "Fehler"},
        {"32 KB file, 32 KB decoder with an erased CV block", 32, 32, true, unknown, "Fehler"},
        // A 32 KB decoder has no block 117 either; only a line that answers nothing more is a broken read.
        {"64 KB file, 64 KB decoder, the line gone at block 117", 64, 64, false, unread, "Fehler", true},
    };
    mw().Show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        prepare(c.decoderKb, 5, true);
        // A CV block of all 0xFF names no type of the database, so the flash size cannot be
        // checked.
        if (c.eraseCvBlock)
            for (int i = 0; i < 512; ++i) tester().setCvBlockByte(i, 0xFF);
        const auto img = image(c.fileKb);
        placeIdu(c.fileKb, img);
        const auto flashBefore = tester().flash();
        const BlockArray imageBefore = cvImage();
        env.boxes->boxes.clear();
        env.dialogs->names.push_back(iduPath(c.fileKb));
        tester().setLineLost(false);
        int hook = -1;
        if (c.lineGoesAt117) {
            // The second block read goes unanswered, and the hook marks the line as lost at that
            // moment, so nothing after it is answered either.
            tester().addKnob({.kind = sim::KnobKind::NoAnswer, .sel = {.family = sim::Family::BlockRead, .nth = 2}});
            hook = tester().addHook({.family = sim::Family::BlockRead, .nth = 2},
                                    [this](const sim::LogEntry&) { tester().setLineLost(true); });
        }

        mw().UpdateBut->Click();
        if (hook >= 0) tester().clearHook(hook);
        tester().clearKnobs();
        // The hook and knobs are removed and the line is restored, so the next case starts with a
        // working tester.
        tester().setLineLost(false);

        EXPECT_TRUE(mw().Enabled());
        EXPECT_FALSE(prg().WaitWin().Visible());
        if (c.box.isEmpty()) {
            EXPECT_TRUE(prompts().isEmpty()) << prompts().join(" | ").toStdString();
            // blocksFor gives the block count the successful update of that file size must have
            // written.
            EXPECT_TRUE(flashEquals(expectedFlash(img, c.fileKb), updtest::blocksFor(c.fileKb)));
            continue;
        }
        EXPECT_EQ(prompts(), QStringList{c.box});
        EXPECT_EQ(env.boxes->boxes.back().style, plat::vbCritical);
        EXPECT_EQ(env.boxes->boxes.back().title, c.title);
        EXPECT_TRUE(tester().flash() == flashBefore) << "erased or written";
        const auto cmds = tester().channelCommands();
        EXPECT_EQ(std::count_if(cmds.begin(), cmds.end(), [](const auto& cmd) { return cmd.first == 10; }), 0);
        EXPECT_TRUE(cvImage() == imageBefore);
    }
}

// The read of the decoder's own block enters the bootloader again by the search alone; a tester that
// answers nothing more ends that search after two rounds, not sixteen time-outs.
TEST_F(MenuUpdate, ASilentTesterEndsTheReentrySearchAfterTwoRounds) {
    mw().Show();
    prepare(64, 5, true);
    placeIdu(64, image(64));
    const auto flashBefore = tester().flash();
    tester().addKnob({.kind = sim::KnobKind::NoAnswer, .sel = {.family = sim::Family::BlockRead}});
    // The first {9,9} command is answered. From the second on, every one goes unanswered, because
    // of nth = 2 with every = true.
    tester().addKnob({.kind = sim::KnobKind::NoAnswer,
                      .sel = {.family = sim::Family::Command, .command = 9, .parameter = 9, .nth = 2, .every = true}});
    env.dialogs->names.push_back(iduPath(64));

    mw().UpdateBut->Click();

    const auto cmds = tester().channelCommands();
    // Exactly three {9,9} commands are sent: the read's sync and two rounds of the search, then
    // the read gives up.
    EXPECT_EQ(std::count(cmds.begin(), cmds.end(), std::pair<int, int>{9, 9}), 3) << "the read's sync and two rounds";
    EXPECT_EQ(prompts(), QStringList{"Die Kenndaten des Decoders (Typ, Seriennummer, Herstelldatum) konnten nicht "
                                     "gelesen werden!\nDer Decoder wurde nicht verändert."});
    EXPECT_TRUE(tester().flash() == flashBefore);
    EXPECT_TRUE(mw().Enabled());
}

TEST_F(MenuUpdate, LoadIduFileKeepsTheImageForTheServicePanelAndSendsNothing) {
    prepare(64, 5, true);
    const auto img = image(64);
    placeIdu(64, img);
    env.dialogs->names.push_back(iduPath(64));
    mw().LoadIduFileBut->Click();
    EXPECT_EQ(dec().BlockAnzahl, 117);
    // The sampled addresses cover the start, the end of the first block, a byte inside block 40
    // and address 117 * 512.
    for (int a : {0, 511, 512 * 40 + 3, 117 * 512})
        EXPECT_EQ(upd().FlashImage[a], img[a]) << "address " << a;
    EXPECT_EQ(commands(), 0u);
    EXPECT_TRUE(prompts().isEmpty());
}

}  // namespace
