// Every window that the menus and buttons can show, opened the way a user opens it, checked for what the
// user sees: a top-level window on screen, not minimised, with a real size inside the screen, and the help
// page that its F1 key and its "?" menu open. A window that a later change adds gets its row in kWindows.
#include "support/Input.h"
#include "update/test_update_support.h"

#include "app/Start.h"
#include "app/VersionKorvalin.h"
#include "app/frmHelp.h"
#include "cveditor/CVWin.h"
#include "cveditor/FunktionmappingWin.h"
#include "cveditor/PWMVerlaufWin.h"
#include "dccprog/DCCProg.h"
#include "dccprog/DCCProgSpeed.h"
#include "dccprog/LNCV_Prog.h"
#include "dccprog/NeueCVZeile.h"
#include "dccprog/SoundWin.h"
#include "link/ComPortWin.h"
#include "macro/MacroDialoge.h"
#include "macro/Quandrix_Win.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>

#include <map>

namespace {

using updtest::UpdateTest;

// What the user sees of a window, taken while it is open.
struct Seen {
    bool taken = false;
    bool window = false, visible = false, minimised = false;
    QRect frame, client, screen;
    QPoint openerCentre;  // centre of the window that was active when it opened (null: none)
};

::testing::AssertionResult userSees(const Seen& s) {
    if (!s.taken) return ::testing::AssertionFailure() << "the window never showed";
    if (!s.window) return ::testing::AssertionFailure() << "not a top-level window";
    if (!s.visible) return ::testing::AssertionFailure() << "not visible";
    if (s.minimised) return ::testing::AssertionFailure() << "minimised";
    if (s.client.width() < 100 || s.client.height() < 40)
        return ::testing::AssertionFailure() << "no real size: " << s.client.width() << "x" << s.client.height();
    if (!s.screen.contains(s.frame))
        return ::testing::AssertionFailure() << "not inside the screen: " << s.frame.x() << "," << s.frame.y() << " "
                                             << s.frame.width() << "x" << s.frame.height();
    return ::testing::AssertionSuccess();
}

class EveryWindow;

// The help a window opens: the page of its F1 key, and its "?" > "Hilfe" entry with the page that opens.
struct HelpOf {
    const char* f1 = nullptr;                  // anchor; null: the window has no help key
    std::function<void(Program&)> menu = {};   // empty: the window has no help menu
    const char* menuAnchor = nullptr;
};

struct WindowRow {
    const char* how;                              // what the user does
    std::function<plat::Form&(Program&)> window;  // the window that must appear
    std::function<void(EveryWindow&)> prepare;    // before the user acts (may be empty)
    std::function<void(EveryWindow&)> open;       // the user's action; may wait until the window is done
    std::function<void(EveryWindow&)> release;    // ends a wait of `open` once the window was seen (may be empty)
    bool childOfMain;                             // opens over the main window: must open centred on it
    HelpOf help;
};

class EveryWindow : public UpdateTest {
public:
    using UpdateTest::image;
    using UpdateTest::placeIdu;
    using UpdateTest::prepare;
    using UpdateTest::prg;
    using UpdateTest::env;
    MainWin& mw() { return prg().MainWin(); }
    void SetUp() override {
        UpdateTest::SetUp();
        mw().Show();
    }
    void TearDown() override {
        env.pump->removePollers(this);
        if (QWidget* w = QApplication::focusWidget()) w->clearFocus();
    }

    Seen look(const plat::Form& f) {
        Seen s;
        s.taken = true;
        s.window = f.isWindow();
        s.visible = f.isVisible();
        s.minimised = f.isMinimized();
        s.frame = f.frameGeometry();
        s.client = f.geometry();
        const QScreen* scr = f.screen() ? f.screen() : QGuiApplication::primaryScreen();
        s.screen = scr->availableGeometry();
        return s;
    }

    // Opens the row's window and takes what the user sees while it is open: during the opener's own wait
    // (a dialog the opener waits for, the wait window of a transfer), or right after the action. `whileOpen`
    // runs then too, before the wait is released.
    Seen openAndLook(const WindowRow& row, const std::function<void()>& whileOpen = {}) {
        Seen seen;
        plat::Form& target = row.window(prg());
        env.pump->addPoller(this, [&](double) {
            if (seen.taken || !target.isVisible()) return;
            seen = look(target);
            if (whileOpen) whileOpen();
            if (row.release) row.release(*this);
        });
        row.open(*this);
        env.pump->removePollers(this);
        if (!seen.taken && target.isVisible()) {
            seen = look(target);
            if (whileOpen) whileOpen();
        }
        return seen;
    }
};

// The macro editor open on a new macro of start, an empty row and end, with palette tool `tool` chosen:
// a release on row 2 then opens the tool's parameter dialog.
void macroEditorWithTool(EveryWindow& t, int tool) {
    auto& p = t.prg();
    if (!p.CVWin().isVisible()) t.mw().MV2Menu->trigger();
    if (!p.hasQuandrix_Win() || !p.Quandrix_Win().isVisible()) p.CVWin().Bearbeiten->trigger();
    auto& w = p.Quandrix_Win();
    w.NeuMenu->trigger();
    testsupport::clickGridCell(w.Auswahl, 2, 0);
    testsupport::clickGridCell(w.Macro, 2, 1);
    testsupport::clickGridCell(w.Auswahl, tool, 0);
}

WindowRow macroDialogRow(const char* how, int tool, std::function<MacroDialog&(MacroDialoge&)> dialog,
                         std::function<void(MacroDialog&)> answer = {}) {
    return {how, [dialog](Program& p) -> plat::Form& { return dialog(p.Quandrix_Win().dialoge()); },
            [tool](EveryWindow& t) { macroEditorWithTool(t, tool); },
            [](EveryWindow& t) { testsupport::clickGridCell(t.prg().Quandrix_Win().Macro, 2, 2); },
            [dialog, answer](EveryWindow& t) {
                MacroDialog& d = dialog(t.prg().Quandrix_Win().dialoge());
                if (answer) answer(d);
                d.OKBut_Click();
            },
            false, {"#main_scripting_overview"}};
}

const HelpOf kMainHelp{"#top", [](Program& p) { p.MainWin().HilfeMenu->trigger(); }, "#top"};

const WindowRow kWindows[] = {
    {"the program starts: main window", [](Program& p) -> plat::Form& { return p.MainWin(); }, {},
     [](EveryWindow& t) { t.mw().Show(); }, {}, false, kMainHelp},
    {"Programmierung > Morventa-2-Decoder identifizieren", [](Program& p) -> plat::Form& { return p.CVWin(); }, {},
     [](EveryWindow& t) { t.mw().MV2Menu->trigger(); }, {}, true,
     {"#main_funktion_mv2_adr", [](Program& p) { p.CVWin().HilfeMenu->trigger(); }, "#main_funktion_mv2_adr"}},
    {"Optionen > ComPort", [](Program& p) -> plat::Form& { return p.ComPortWin(); }, {},
     [](EveryWindow& t) { t.mw().ComPortMenu->trigger(); },
     [](EveryWindow& t) {
         auto& d = t.prg().ComPortWin();
         d.ComPortNrTxt.setText("1");
         d.OKButton.Click();
     },
     true, {"#main_firststeps"}},
    {"Optionen > ComPort, service code 4093", [](Program& p) -> plat::Form& { return p.LNCV_Prog(); }, {},
     [](EveryWindow& t) {
         t.env.pump->addPoller(&t.env, [&t](double) {
             auto& d = t.prg().ComPortWin();
             if (!d.isVisible()) return;
             t.env.pump->removePollers(&t.env);
             d.ComPortNrTxt.setText("4093");
         });
         t.mw().ComPortMenu->trigger();
     },
     {}, false, {"#lncv"}},
    {"Programmierung > Sonstige", [](Program& p) -> plat::Form& { return p.DCCProg(); }, {},
     [](EveryWindow& t) { t.mw().ProgAltMenu->trigger(); }, {}, true,
     {"#dcc", [](Program& p) { p.DCCProg().HilfeMenu->trigger(); }, "#dcc"}},
    {"Info > Hilfe", [](Program& p) -> plat::Form& { return p.frmHelp(); }, {},
     [](EveryWindow& t) { t.mw().HilfeMenu->trigger(); }, {}, true, {"#hilfe"}},
    {"Info > Korvalin 58200 Version", [](Program& p) -> plat::Form& { return p.VersionKorvalin(); }, {},
     [](EveryWindow& t) { t.mw().KV58200Ver->trigger(); }, {}, true, {"#main_mnuinfo"}},
    {"Programmierung > Sound", [](Program& p) -> plat::Form& { return p.SoundWin(); }, {},
     [](EveryWindow& t) { t.mw().SoundPrgMenu->trigger(); }, {}, true, {"#sound"}},
    {"button LNCV", [](Program& p) -> plat::Form& { return p.LNCV_Prog(); }, {},
     [](EveryWindow& t) { t.mw().LNCVBut->Click(); }, {}, true, {"#lncv"}},
    {"button Update ausführen: wait window of the transfer", [](Program& p) -> plat::Form& { return p.WaitWin(); },
     [](EveryWindow& t) {
         t.prepare(32, 5, true);
         t.placeIdu(32, t.image(32));
         t.env.dialogs->names.push_back(t.prg().path(QString("Conf/") + updtest::k32.file));
     },
     [](EveryWindow& t) { t.mw().UpdateBut->Click(); }, {}, true, {}},
    {"main window enlarged to reach the service panel", [](Program& p) -> plat::Form& { return p.MainWin(); }, {},
     [](EveryWindow& t) {
         auto& w = t.mw();
         QWidget* panel = w.ServicePanelFrame;
         w.move(0, 0);  // as the user does, to have room below
         w.resize(w.width(), panel->mapTo(&w, QPoint(0, panel->height())).y() + 8);
         w.ClrBufBut->SetFocus();  // and works in the panel
     },
     {}, false, {"#service_panel", kMainHelp.menu, "#top"}},
    // These leave the CV editor open: keep them the last rows.
    {"CV-Editor > Quandrix > bearbeiten", [](Program& p) -> plat::Form& { return p.Quandrix_Win(); }, {},
     [](EveryWindow& t) {
         t.mw().MV2Menu->trigger();
         t.prg().CVWin().Bearbeiten->trigger();
     },
     {}, false, {"#main_scripting_overview", [](Program& p) { p.Quandrix_Win().Help->trigger(); }, "#main_scripting"}},
    {"CV-Editor > Mapping > erweitertes Function Mapping einstellen",
     [](Program& p) -> plat::Form& { return p.FunktionmappingWin(); }, {},
     [](EveryWindow& t) {
         t.mw().MV2Menu->trigger();
         t.prg().CVWin().ErwFctMappBut->Click();
     },
     {}, false, {"#fktmapping_erw"}},
    {"CV-Editor > Effekte1 > Verlauf ändern", [](Program& p) -> plat::Form& { return p.PWMVerlaufWin(); }, {},
     [](EveryWindow& t) {
         t.mw().MV2Menu->trigger();
         t.prg().CVWin().ChgPWMBut->Click();
     },
     {}, false, {"#pwm_verlauf", [](Program& p) { p.PWMVerlaufWin().HilfeMenu->trigger(); }, "#pwm_verlauf"}},
    // The macro editor's parameter dialogs, each opened by placing its command on a row.
    macroDialogRow("Quandrix: Sprungmarke", 6, [](MacroDialoge& d) -> MacroDialog& { return d.marke_win(); }),
    macroDialogRow("Quandrix: Überspring nächstes Kommando", 5,
                   [](MacroDialoge& d) -> MacroDialog& { return d.para_win(); },
                   [](MacroDialog& d) { static_cast<Quandrix_ParaWin&>(d).BedingungOpt(1).setValue(true); }),
    macroDialogRow("Quandrix: Setze Variable", 8, [](MacroDialoge& d) -> MacroDialog& { return d.variable_win(); }),
    macroDialogRow("Quandrix: Fahrtrichtung", 10, [](MacroDialoge& d) -> MacroDialog& { return d.dir_win(); }),
    macroDialogRow("Quandrix: Fahrstufe", 11, [](MacroDialoge& d) -> MacroDialog& { return d.speed_win(); }),
    macroDialogRow("Quandrix: Funktion ändern", 14, [](MacroDialoge& d) -> MacroDialog& { return d.ausgfkt_win(); }),
    macroDialogRow("Quandrix: Einfrieren", 15, [](MacroDialoge& d) -> MacroDialog& { return d.freeze_win(); }),
    // These leave the DCC window open.
    {"Sonstige > Optionen > Fahrstufentabelle", [](Program& p) -> plat::Form& { return p.DCCProgSpeed(); }, {},
     [](EveryWindow& t) {
         t.mw().ProgAltMenu->trigger();
         t.prg().DCCProg().SpeedTabMenu->trigger();
     },
     {}, false, {"#kennlinie"}},
    {"Sonstige > Optionen > Zeile einfügen: the dialog it waits for",
     [](Program& p) -> plat::Form& { return p.NeueCVZeile(); }, {},
     [](EveryWindow& t) {
         t.mw().ProgAltMenu->trigger();
         t.prg().DCCProg().CVTab_einf->trigger();
     },
     [](EveryWindow& t) { t.prg().NeueCVZeile().Command1->Click(); }, false, {"#dcc_neue_zeile"}},
};

TEST_F(EveryWindow, EachWindowAppearsOnScreenWithARealSize) {
    for (const WindowRow& row : kWindows) {
        SCOPED_TRACE(row.how);
        if (row.prepare) row.prepare(*this);
        const QPoint mainCentre = mw().geometry().center();
        const Seen seen = openAndLook(row);
        EXPECT_TRUE(userSees(seen));
        // KORVALIN_SHOT_DIR=folder keeps a picture of each window for looking at it.
        if (const QString dir = qEnvironmentVariable("KORVALIN_SHOT_DIR"); !dir.isEmpty()) {
            QString name = QString::fromUtf8(row.how);
            name.replace(QRegularExpression("[^A-Za-z0-9]+"), "_");
            row.window(prg()).grab().save(dir + "/" + name + ".png");
        }
        if (row.childOfMain && seen.taken) {
            // Centred over its opener (within the few pixels of rounding and the frame).
            EXPECT_LE((seen.client.center() - mainCentre).manhattanLength(), 4)
                << "opens at " << seen.client.x() << "," << seen.client.y();
        }
        plat::Form& w = row.window(prg());
        if (w.isVisible() && &w != &mw()) w.closeRequest();
        if (w.isVisible() && &w != &mw()) w.Hide();
        EXPECT_TRUE(mw().isVisible());
    }
}

// The heading of each window's help page: the page a help key opens is that window's own.
const std::map<QString, QString> kHeadings = {
    {"#top", "Korvalin – Hilfe"},
    {"#main_firststeps", "Erste Schritte"},
    {"#main_mnuinfo", "Menü Info"},
    {"#hilfe", "Das Hilfefenster"},
    {"#lncv", "LNCV-Programmierung"},
    {"#dcc", "DCC-Programmierung"},
    {"#dcc_neue_zeile", "Dialog „CV-Tabelle: neue Zeile“"},
    {"#kennlinie", "Fahrstufentabelle"},
    {"#sound", "Sound laden (SUSI-Soundmodule)"},
    {"#service_panel", "Service-Panel (für Entwickler)"},
    {"#main_funktion_mv2_adr", "CV-Editor: Adressen/Einst."},
    {"#fktmapping_erw", "Erweitertes Function Mapping"},
    {"#pwm_verlauf", "Lichteffekt-Verläufe"},
    {"#main_scripting", "Makros (Quandrix)"},
    {"#main_scripting_overview", "Der Makroeditor"},
};

// Texts of the first build's help, which described windows still to come.
const char* const kOldTexts[] = {"späteren Version", "noch nicht zu dieser Version", "gehört noch nicht",
                                 "noch keine Wirkung", "folgen in einer", "folgt in einer", "in dieser Version"};

// True when a heading with this text stands inside the help window's view.
::testing::AssertionResult headingShown(QTextBrowser* b, const QString& heading) {
    QTextDocument* doc = b->document();
    const int top = b->verticalScrollBar()->value();
    const int height = b->viewport()->height();
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        if (block.blockFormat().headingLevel() == 0 || block.text().trimmed() != heading) continue;
        const int y = static_cast<int>(doc->documentLayout()->blockBoundingRect(block).top());
        if (y >= top && y < top + height) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "heading at " << y << ", view " << top << ".." << top + height;
    }
    return ::testing::AssertionFailure() << "no heading \"" << heading.toStdString() << "\"";
}

TEST_F(EveryWindow, F1AndTheHelpMenuOpenTheWindowsOwnPage) {
    // The help as the user sees it, once the key or the menu has opened it.
    const auto checkHelp = [this](const char* how, const char* anchor) {
        SCOPED_TRACE(how);
        auto& help = prg().frmHelp();
        EXPECT_EQ(mw().HelpAnker, anchor);
        EXPECT_EQ(help.WebBrowser1.LocationURL(), env.file("help/index.html") + anchor);
        EXPECT_TRUE(userSees(look(help)));
        QTextBrowser* b = help.WebBrowser1.browser();
        ASSERT_TRUE(kHeadings.count(anchor)) << anchor;
        EXPECT_TRUE(headingShown(b, kHeadings.at(anchor)));
        const QString text = b->toPlainText();
        for (const char* old : kOldTexts) EXPECT_FALSE(text.contains(QString::fromUtf8(old))) << old;
    };
    for (const WindowRow& row : kWindows) {
        if (!row.help.f1) continue;
        SCOPED_TRACE(row.how);
        if (row.prepare) row.prepare(*this);
        plat::Form& w = row.window(prg());
        const Seen seen = openAndLook(row, [&] {
            auto& help = prg().frmHelp();
            help.Hide();
            mw().HelpAnker.clear();
            if (plat::Control* c = w.ActiveControl()) testsupport::sendF1(*c);
            else testsupport::sendKey(&w, Qt::Key_F1);
            checkHelp("F1", row.help.f1);
            if (row.help.menu) {
                help.Hide();
                mw().HelpAnker.clear();
                row.help.menu(prg());
                checkHelp("? > Hilfe", row.help.menuAnchor);
            }
            if (&w != &help) help.Hide();
        });
        EXPECT_TRUE(seen.taken);
        if (w.isVisible() && &w != &mw()) w.closeRequest();
        if (w.isVisible() && &w != &mw()) w.Hide();
    }
}

TEST_F(EveryWindow, ClosingTheDecoderWindowGivesTheMainWindowBack) {
    mw().MV2Menu->trigger();
    ASSERT_TRUE(userSees(look(prg().CVWin())));
    EXPECT_FALSE(mw().Enabled());
    EXPECT_FALSE(mw().closeRequest()) << "the disabled main window ignores its close box";

    EXPECT_TRUE(prg().CVWin().closeRequest());
    EXPECT_FALSE(prg().CVWin().isVisible());
    EXPECT_TRUE(mw().Enabled());
    EXPECT_TRUE(mw().FahrpultFrame->Enabled());
    EXPECT_TRUE(mw().ProgFrame->Enabled());
    EXPECT_EQ(plat::Form::activeForm(), &mw());
}

// Return presses "OK" in the dialogs with one OK button, wherever the focus is.
TEST_F(EveryWindow, ReturnPressesOk) {
    auto& v = prg().VersionKorvalin();
    v.Show();
    ASSERT_TRUE(v.isVisible());
    testsupport::keyDown(&v, Qt::Key_Return, "\r");
    EXPECT_FALSE(v.isVisible());

    prg().Start().Internet_Einstellung = false;
    bool typed = false;
    env.pump->addPoller(this, [&](double) {
        auto& d = prg().ComPortWin();
        if (typed || !d.isVisible()) return;
        typed = true;
        d.ComPortNrTxt.setText("1");
        d.ComPortNrTxt.SetFocus();
        testsupport::keyDown(d.ComPortNrTxt.innerWidget(), Qt::Key_Return, "\r");
    });
    mw().ComPortMenu->trigger();  // returns once OK has opened the port
    EXPECT_TRUE(typed);
    EXPECT_FALSE(prg().ComPortWin().isVisible());
    EXPECT_TRUE(prg().serial().portOpen());
}

}  // namespace
