// The program-wide tester job: while any job runs, every control that would start tester traffic does
// nothing, in every window; the windows whose job runs ignore close requests.
#include "support/Input.h"
#include "support/ProgramFixture.h"

#include "app/MainWin.h"
#include "app/Start.h"
#include "app/VersionKorvalin.h"
#include "cveditor/CVWin.h"
#include "cveditor/PWMVerlaufWin.h"
#include "dccprog/DCCProg.h"
#include "dccprog/DCCProgSpeed.h"
#include "dccprog/LNCV_Prog.h"
#include "dccprog/SoundWin.h"
#include "link/ComPortWin.h"
#include "link/LocoNet.h"
#include "link/TesterJob.h"
#include "macro/Quandrix_Win.h"
#include "platform/WindowWaits.h"
#include "update/Decoder.h"
#include "update/Update.h"
#include "update/WaitWin.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <functional>
#include <set>
#include <typeinfo>

namespace {

using testsupport::press;

// A control that starts tester traffic when no job runs.
struct Starter {
    const char* name;
    std::function<void(Program&)> act;
};

std::vector<Starter> starters() {
    std::vector<Starter> s = {
        {"StopGoBut", [](Program& p) { press(*p.MainWin().StopGoBut); }},
        {"SearchAdrBut", [](Program& p) { press(*p.MainWin().SearchAdrBut); }},
        {"DirBut(0)", [](Program& p) { press(p.MainWin().DirBut->at(0)); }},
        {"DirBut(1)", [](Program& p) { press(p.MainWin().DirBut->at(1)); }},
        {"SpeedSlider", [](Program& p) { p.MainWin().SpeedSlider->setValue(p.MainWin().SpeedSlider->Value() - 3); }},
        {"SpeedTxt", [](Program& p) { p.MainWin().SpeedTxt->setText("17"); }},
        {"LadrTxt", [](Program& p) {
             auto& w = p.MainWin();
             w.LadrTxt->setText("3");
             w.LadrTxt->SetFocus();
             w.SpeedSlider->SetFocus();
         }},
        {"key <", [](Program& p) { testsupport::sendKey(*p.MainWin().SpeedSlider, Qt::Key_Less, "<"); }},
        {"key +", [](Program& p) { testsupport::sendKey(*p.MainWin().SpeedSlider, Qt::Key_Plus, "+"); }},
        {"key 3", [](Program& p) { testsupport::sendKey(*p.MainWin().SpeedSlider, Qt::Key_3, "3"); }},
        {"ReadCvBut", [](Program& p) { press(*p.MainWin().ReadCvBut); }},
        {"WriteCvBut", [](Program& p) { press(*p.MainWin().WriteCvBut); }},
        {"ReadIdxCvBut", [](Program& p) { press(*p.MainWin().ReadIdxCvBut); }},
        {"WriteCvIdxBut", [](Program& p) { press(*p.MainWin().WriteCvIdxBut); }},
        {"LeseCVBut", [](Program& p) { press(*p.MainWin().LeseCVBut); }},
        {"LokDatenFormatReadBut", [](Program& p) { press(*p.MainWin().LokDatenFormatReadBut); }},
        {"LokDatenFormatWriteBut", [](Program& p) { press(*p.MainWin().LokDatenFormatWriteBut); }},
        {"ProgGl_But", [](Program& p) { press(*p.MainWin().ProgGl_But); }},
        {"OpenComBut", [](Program& p) { press(*p.MainWin().OpenComBut); }},
        {"UpdateBut", [](Program& p) { press(*p.MainWin().UpdateBut); }},
        {"BeendenMenu", [](Program& p) { p.MainWin().BeendenMenu->trigger(); }},
        {"KV58200Ver", [](Program& p) { p.MainWin().KV58200Ver->trigger(); }},
        {"LNCV StartBut", [](Program& p) { press(p.LNCV_Prog().StartBut); }},
        {"LNCV EndBut", [](Program& p) { press(p.LNCV_Prog().EndBut); }},
        {"LNCV Rd_lncvBut", [](Program& p) { press(p.LNCV_Prog().Rd_lncvBut); }},
        {"LNCV WR_lncvBut", [](Program& p) { press(p.LNCV_Prog().WR_lncvBut); }},
        {"rescue_update",
         [](Program& p) {
             // A pending record: only that makes the rescue offer anything.
             p.Decoder().CV261Wert = 1;
             p.Decoder().ArtNr = 64101;
             p.Update().save_lastupdate();
             p.Update().rescue_update();
         }},
        {"JumpBootBut", [](Program& p) { press(*p.MainWin().JumpBootBut); }},
        {"Reset_But", [](Program& p) { press(*p.MainWin().Reset_But); }},
        {"ACK_But", [](Program& p) { press(*p.MainWin().ACK_But); }},
        {"VerBut", [](Program& p) { press(*p.MainWin().VerBut); }},
        {"TestBut", [](Program& p) { press(*p.MainWin().TestBut); }},
        {"ChkSumBut", [](Program& p) {
             p.Decoder().BlockAnzahl = 57;
             press(*p.MainWin().ChkSumBut);
         }},
        {"WriteCvTx57But", [](Program& p) { press(*p.MainWin().WriteCvTx57But); }},
        {"Command1", [](Program& p) { press(*p.MainWin().Command1); }},
        {"WriteBlkBut", [](Program& p) { press(*p.MainWin().WriteBlkBut); }},
        {"OPModOpt", [](Program& p) {
             auto& o = *p.MainWin().OPModOpt;
             o.at(o.at(1).Value() ? 2 : 1).setValue(true);
         }},
        {"PrgBut", [](Program& p) { press(*p.MainWin().PrgBut); }},
        {"Prog_boot_but", [](Program& p) { press(*p.MainWin().Prog_boot_but); }},
        {"ReadAllBut", [](Program& p) {
             p.Decoder().BlockAnzahl = 57;
             press(*p.MainWin().ReadAllBut);
         }},
        {"ReadBlkBut", [](Program& p) { press(*p.MainWin().ReadBlkBut); }},
        // A block the application does not use: the cases below need a decoder that answers the track.
        {"ClrBlckBut", [](Program& p) {
             p.MainWin().BlNrTxt->setText("100");
             press(*p.MainWin().ClrBlckBut);
         }},
        {"CV editor ChgPWMBut", [](Program& p) {
             p.CVWin().DatenGeladen = true;
             p.CVWin().ChgPWMBut->Click();
         }},
        {"curve editor beenden", [](Program& p) {
             p.PWMVerlaufWin().Beendet = false;
             p.PWMVerlaufWin().BeendenMenu->trigger();
         }},
        {"SUSI_CV_lesen_but", [](Program& p) { press(*p.MainWin().SUSI_CV_lesen_but); }},
        {"SUSI_CV_schreiben_but", [](Program& p) { press(*p.MainWin().SUSI_CV_schreiben_but); }},
        {"SUSI_setclk_but", [](Program& p) { press(*p.MainWin().SUSI_setclk_but); }},
        {"SusiBut", [](Program& p) { press(*p.MainWin().SusiBut); }},
        {"Wait_for_ack_but", [](Program& p) { press(*p.MainWin().Wait_for_ack_but); }},
        {"SusiLoadSndBut", [](Program& p) { press(*p.MainWin().SusiLoadSndBut); }},
        {"sound window ReadCvBut", [](Program& p) {
             p.SoundWin().CVAdrTxt->setText("900");
             press(*p.SoundWin().ReadCvBut);
         }},
        {"sound window WriteCvBut", [](Program& p) {
             p.SoundWin().CVAdrTxt->setText("900");
             p.SoundWin().CVValTxt->setText("5");
             press(*p.SoundWin().WriteCvBut);
         }},
        {"sound window CVS_Save_But", [](Program& p) { press(*p.SoundWin().CVS_Save_But); }},
        {"sound window CVS_Load_But", [](Program& p) { press(*p.SoundWin().CVS_Load_But); }},
        {"sound window SusiLoadSndBut", [](Program& p) { press(*p.SoundWin().SusiLoadSndBut); }},
        {"macro editor AusDecMenu", [](Program& p) { p.Quandrix_Win().AusDecMenu->trigger(); }},
        {"macro editor ZumDecMenu", [](Program& p) { p.Quandrix_Win().ZumDecMenu->trigger(); }},
        {"CV editor AusDecMenu", [](Program& p) { p.CVWin().AusDecMenu->trigger(); }},
        {"CV editor ZumDecMenu", [](Program& p) {
             p.CVWin().DatenGeladen = true;
             p.CVWin().ZumDecMenu->trigger();
         }},
        {"CV editor Upd_ausf_Menu", [](Program& p) {
             p.Decoder().DecIndex = 1;
             p.CVWin().Upd_ausf_Menu->trigger();
         }},
    };
    for (int i = 0; i <= 28; ++i)
        s.push_back({"FXChk", [i](Program& p) {
                         auto& c = p.MainWin().FXChk->at(i);
                         c.setValue(c.Value() == 0 ? 1 : 0);
                     }});
    const Starter dcc[] = {
        {"DCC RDCVBut", [](Program& p) { press(*p.DCCProg().RDCVBut); }},
        {"DCC WRCVBut", [](Program& p) { press(*p.DCCProg().WRCVBut); }},
        {"DCC DecRdCVBut", [](Program& p) { press(*p.DCCProg().DecRdCVBut); }},
        {"DCC DecWrCVBut", [](Program& p) { press(*p.DCCProg().DecWrCVBut); }},
        {"DCC DecRdUserList", [](Program& p) { press(*p.DCCProg().DecRdUserList); }},
        {"DCC DecWrUserList", [](Program& p) { press(*p.DCCProg().DecWrUserList); }},
        {"DCC ReadRCData", [](Program& p) { press(*p.DCCProg().ReadRCData); }},
        {"speed table Lesen", [](Program& p) { press(*p.DCCProgSpeed().RDTabBut); }},
        {"speed table Programmieren", [](Program& p) { press(*p.DCCProgSpeed().WRTabBut); }},
        {"Sonstige", [](Program& p) { p.MainWin().ProgAltMenu->trigger(); }},  // last: it disables the main window
    };
    s.insert(s.end(), std::begin(dcc), std::end(dcc));
    return s;
}

// A job that runs until the tester's hook lets it go on.
struct Holder {
    const char* name;
    sim::Family family;
    std::function<void(Program&)> start;
};

const Holder kHolders[] = {
    {"CV read of the main window", sim::Family::ProgRead, [](Program& p) { press(*p.MainWin().ReadCvBut); }},
    {"LNCV read", sim::Family::Lncv, [](Program& p) { press(p.LNCV_Prog().Rd_lncvBut); }},
    {"version window", sim::Family::VersionQuery, [](Program& p) { p.VersionKorvalin().Show(); }},
    {"track power", sim::Family::Switch, [](Program& p) { p.Start().set_power("on"); }},
    {"DCC standard CVs read", sim::Family::ProgRead, [](Program& p) { press(*p.DCCProg().DecRdCVBut); }},
};

class TesterJobTable : public testsupport::ProgramTest {
protected:
    void SetUp() override {
        env.openPort();
        prg().MainWin().Show();
        prg().MainWin().ComPortNrTxt->setText("1");  // OpenCom reopens the tester's port
        prg().LNCV_Prog().Show();
        auto& dcc = prg().DCCProg();
        dcc.Show();
        prg().DCCProgSpeed().Show();  // opened over the DCC window: its transfer buttons are there
        dcc.CVAdrTxt->setText("3");
        dcc.CVValTxt->setText("5");
        dcc.Tabelle->setRows(2);  // one marked row for the table transfers
        dcc.Tabelle->setTextMatrix(1, 0, "3");
        dcc.Tabelle->setTextMatrix(1, 1, " ");
        dcc.Tabelle->setTextMatrix(1, 3, "5");
    }
    void TearDown() override {
        if (QWidget* w = QApplication::focusWidget()) w->clearFocus();
    }
    // What a control can cause: a byte to the tester, a box, a file dialog, the program's end, or an
    // exchange the link refused because the job's own waited (a handler without its guard: the refusal
    // hides it from the user, and the handler goes on with an answer that never came).
    struct Effects {
        std::size_t traffic, boxes, dialogs;
        int ends;
        bool portOpen;
        int refused;
        bool operator==(const Effects&) const = default;
    };
    Effects effects() const {
        return {env.port->bytesWritten(),
                env.boxes->boxes.size() + static_cast<std::size_t>(env.boxes->inputPrompts.size()),
                static_cast<std::size_t>(env.dialogs->titles.size()), env.exit->ends, env.port->portOpen(),
                env.prg->LocoNet().refusedExchanges()};
    }
};

// Each control does start something when no job runs, so the table below tests what it claims.
TEST_F(TesterJobTable, EachControlStartsSomethingWhenNoJobRuns) {
    for (const auto& s : starters()) {
        SCOPED_TRACE(s.name);
        prg().VersionKorvalin().Hide();
        const Effects before = effects();
        try {
            s.act(prg());
        } catch (const plat::ProgramEnded&) {
        }
        EXPECT_NE(effects(), before);
        EXPECT_FALSE(prg().Jobs().running());
    }
}

TEST_F(TesterJobTable, WhileAnyJobRunsNoControlStartsAnythingAndTheMainWindowStays) {
    for (const auto& h : kHolders) {
        SCOPED_TRACE(h.name);
        prg().VersionKorvalin().Hide();
        bool ran = false;
        QStringList started;
        const int hook = env.tester.addHook(sim::Selector{h.family}, [&](const sim::LogEntry&) {
            // The user acts while the job's wait pumps events.
            env.pump->addPoller(&ran, [&](double) {
                env.pump->removePollers(&ran);
                ran = true;
                EXPECT_TRUE(prg().Jobs().running());
                for (const auto& s : starters()) {
                    const Effects before = effects();
                    s.act(prg());
                    if (effects() != before) started << s.name;
                }
                EXPECT_FALSE(prg().MainWin().closeRequest());
                EXPECT_TRUE(prg().MainWin().Visible());
            });
        });
        h.start(prg());
        env.tester.clearHook(hook);
        EXPECT_TRUE(ran);
        EXPECT_TRUE(started.isEmpty()) << started.join(", ").toStdString();
        EXPECT_EQ(env.exit->ends, 0);
        EXPECT_FALSE(prg().Jobs().running()) << "the token is given back when the job ends";
    }
}

// Raised by the watch below when a control opens a dialog and waits for its answer.
struct DialogWaitOpened {};

// One thing the user can do to a control.
struct UserAction {
    QString name;
    std::function<bool()> possible;  // the control is still there and takes the user's input
    std::function<void()> act;
};

QString windowName(const plat::Form& f) {
    const QString caption = f.Caption();
    return QString::fromLatin1(typeid(f).name()) + (caption.isEmpty() ? QString() : " \"" + caption + "\"");
}

// The menu entries below `actions`, each with the entries it lies under (all must be enabled).
void collectMenuEntries(const QList<QAction*>& actions, const QString& path, QList<QPointer<QAction>> above,
                        QPointer<QWidget> bar, std::vector<UserAction>& out) {
    for (QAction* a : actions) {
        if (a->isSeparator()) continue;
        const QString name = path + a->text();
        QList<QPointer<QAction>> chain = above;
        chain << QPointer<QAction>(a);
        if (a->menu()) {
            collectMenuEntries(a->menu()->actions(), name + " > ", chain, bar, out);
            continue;
        }
        out.push_back({"menu " + name,
                       [chain, bar] {
                           if (!bar || !bar->isEnabled()) return false;
                           for (const auto& c : chain)
                               if (!c || !c->isEnabled() || !c->isVisible()) return false;
                           return true;
                       },
                       [a = QPointer<QAction>(a)] { a->trigger(); }});
    }
}

// What the user can do in window `f`: trigger each menu entry, press each button, toggle each check box,
// choose each option button that is not chosen. Found by walking the window's controls, so a control
// added later is in the list without a line here.
std::vector<UserAction> userActions(plat::Form& f) {
    std::vector<UserAction> out;
    const QString win = windowName(f) + ": ";
    for (QMenuBar* bar : f.findChildren<QMenuBar*>())
        collectMenuEntries(bar->actions(), win, {}, QPointer<QWidget>(bar), out);
    for (QWidget* w : f.findChildren<QWidget*>()) {
        auto* c = dynamic_cast<plat::Control*>(w);  // controls carry no meta-object of their own
        if (!c || c->isInert()) continue;
        auto* button = qobject_cast<QAbstractButton*>(c->innerWidget());
        if (!button) continue;
        auto* option = dynamic_cast<plat::OptionButton*>(c);
        if (!option && !dynamic_cast<plat::CommandButton*>(c) && !dynamic_cast<plat::CheckBox*>(c)) continue;
        QPointer<QAbstractButton> b(button);
        QPointer<plat::Control> control(c);
        out.push_back({win + c->objectName(),
                       [b, control, option] {
                           return b && control && b->isEnabled() && !(option && option->Value());
                       },
                       [b] { b->click(); }});
    }
    return out;
}

// Windows shown only inside their opener's own tester job (or at start-up, before any job): a job of
// another control never runs while they are open.
bool onlyInsideItsOpenersJob(const plat::Form& f) { return dynamic_cast<const ComPortWin*>(&f) != nullptr; }

// Every window is open and a job is held by the tester's hook: the user works every control of every
// window, and none sends a byte, shows a box or a dialog, ends the program or has an exchange refused.
// One fresh program per job.
class EveryControlWhileAJobRuns : public TesterJobTable, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(EveryControlWhileAJobRuns, StartsNothing) {
    const Holder& h = kHolders[GetParam()];
    prg().Decoder().load_decoder_ver();
    for (plat::Form* w : prg().windows()) w->Show();
    for (plat::Form* w : prg().windows())
        if (!dynamic_cast<WaitWin*>(w)) {  // shown only while a wait runs
            EXPECT_TRUE(w->isVisible()) << windowName(*w).toStdString();
        }
    bool walking = false;
    env.pump->addPoller(&walking, [&walking](double) {
        if (walking && plat::dialogWaitRunning()) throw DialogWaitOpened{};
    });
    bool ran = false;
    int worked = 0;
    QStringList started;
    const int hook = env.tester.addHook(sim::Selector{h.family}, [&](const sim::LogEntry&) {
        env.pump->addPoller(&ran, [&](double) {
            env.pump->removePollers(&ran);
            ran = true;
            std::set<const plat::Form*> walked;
            for (;;) {
                // The next open window not walked yet (one that a control opened comes in turn too).
                plat::Form* next = nullptr;
                for (QWidget* w : QApplication::topLevelWidgets()) {
                    auto* f = dynamic_cast<plat::Form*>(w);
                    if (f && f->isVisible() && !walked.count(f) && !onlyInsideItsOpenersJob(*f) &&
                        (!next || windowName(*f) < windowName(*next)))
                        next = f;
                }
                if (!next) break;
                walked.insert(next);
                for (const UserAction& a : userActions(*next)) {
                    if (!a.possible()) continue;
                    ASSERT_TRUE(prg().Jobs().running()) << a.name.toStdString();
                    ++worked;
                    const Effects before = effects();
                    bool dialog = false;
                    walking = true;
                    try {
                        a.act();
                    } catch (const DialogWaitOpened&) {
                        dialog = true;
                    } catch (const plat::ProgramEnded&) {
                    }
                    walking = false;
                    if (dialog || effects() != before) started << a.name;
                }
            }
        });
    });
    try {
        h.start(prg());
    } catch (const plat::ProgramEnded&) {  // counted below
    }
    env.tester.clearHook(hook);
    env.pump->removePollers(&walking);
    EXPECT_TRUE(ran);
    EXPECT_GT(worked, 0);
    EXPECT_TRUE(started.isEmpty()) << started.join("\n").toStdString();
    EXPECT_EQ(env.exit->ends, 0);
    EXPECT_FALSE(prg().Jobs().running());
}

INSTANTIATE_TEST_SUITE_P(EachJob, EveryControlWhileAJobRuns, ::testing::Range<std::size_t>(0, std::size(kHolders)));

// The job's own code continues its job: the function boxes that the loco request's answer sets send
// their groups, and a direction click runs the function click inside its own job.
TEST_F(TesterJobTable, HandlersTheJobItselfRunsBelongToIt) {
    auto& w = prg().MainWin();
    sim::Slot slot;
    slot.used = true;
    slot.address = 3;
    slot.dirf = 0x10;  // F0
    env.tester.setSlot(2, slot);
    env.tester.clearLog();
    w.LadrTxt->setText("3");
    w.LadrTxt->SetFocus();
    w.SpeedSlider->SetFocus();
    EXPECT_EQ(env.tester.received(sim::Family::LocoRequest).size(), 1u);
    EXPECT_FALSE(env.tester.received(sim::Family::LocoDirf).empty());
    env.tester.clearLog();
    press(w.DirBut->at(1));
    EXPECT_FALSE(env.tester.received(sim::Family::LocoDirf).empty());
    EXPECT_TRUE(env.boxes->boxes.empty());
}

}  // namespace
