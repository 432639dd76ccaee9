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
#include "link/ComPortWin.h"
#include "link/LocoNet.h"
#include "link/TesterJob.h"
#include "update/Decoder.h"
#include "update/Update.h"

#include <QApplication>
#include <functional>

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
        {"ClrBlckBut", [](Program& p) { press(*p.MainWin().ClrBlckBut); }},
        {"CV editor ChgPWMBut", [](Program& p) {
             p.CVWin().DatenGeladen = true;
             p.CVWin().ChgPWMBut->Click();
         }},
        {"curve editor beenden", [](Program& p) {
             p.PWMVerlaufWin().Beendet = false;
             p.PWMVerlaufWin().BeendenMenu->trigger();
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
    // What a control can cause: traffic, a box, a file dialog, the program's end.
    struct Effects {
        std::size_t traffic, boxes, dialogs;
        int ends;
        bool portOpen;
        bool operator==(const Effects&) const = default;
    };
    Effects effects() const {
        return {env.tester.received(sim::Family::Any).size(), env.boxes->boxes.size(), static_cast<std::size_t>(env.dialogs->titles.size()),
                env.exit->ends, env.port->portOpen()};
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
