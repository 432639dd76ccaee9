// The block writes of the CV editor's children (curve editor, macro editor) and its update, when the
// decoder fails the data phase after the erase on every try: what the simulated decoder holds afterwards,
// what the user was told, and that the window stays where the user can try again.
#include "cveditor/EditorFixture.h"

#include "cveditor/PWMVerlaufWin.h"
#include "macro/Quandrix_Modul.h"
#include "macro/Quandrix_Win.h"
#include "support/QtPrint.h"

#include <functional>

namespace {

using namespace cvedtest;

const QString kLost = "LocoNet Cmd wurde nicht übertragen!";
const QString kDataError = "Fehler bei der Übertragung der Daten zum Decoder";
const QString kCurvesEmpty = kNotWritten +
                             "\nDie Lichteffekt-Verläufe im Decoder sind jetzt leer! Bis sie neu geschrieben sind, "
                             "leuchten die Ausgänge mit Lichteffekt nicht wie eingestellt.";
const QString kMacrosEmpty =
    kNotWritten + "\nDie Makros im Decoder sind jetzt leer! Bis sie neu übertragen sind, führt der Decoder keine "
                  "Abläufe aus.";

class FailedBlockWrite : public Editor {
public:
    void SetUp() override {
        Editor::SetUp();
        placeIdu(64, image(64));
    }
    using Editor::prg;
    using Editor::record;
    using Editor::tester;
    std::vector<std::uint8_t> held(int b) const { return env.tester.block(b); }
};

struct Fault {
    const char* what;
    sim::Knob knob;
    QString box;  // the link's box for it
};

struct Transfer {
    const char* what;
    std::function<void(FailedBlockWrite&)> run;  // from the loaded CV editor to the failed write
    std::function<plat::Form&(FailedBlockWrite&)> window;
    QStringList before;  // the questions before the write
    QString words;       // what the user is told about the decoder last
    std::function<bool(FailedBlockWrite&)> erased;
    // The same write once more, with the line gone before anything is sent; none when the window has none.
    std::function<void(FailedBlockWrite&)> again = {};
};

TEST_F(FailedBlockWrite, ADataPhaseThatFailsEveryTimeLeavesTheBlockEmptyAndSaysSoWithTheWindowOpen) {
    const Fault faults[] = {
        {"a data echo lost every time",
         {.kind = sim::KnobKind::DataDropEcho,
          .sel = {.family = sim::Family::DataPhase, .command = 5, .every = true},
          .arg = 100},
         kLost},
        {"the data refused every time",
         {.kind = sim::KnobKind::ForcedReply,
          .sel = {.family = sim::Family::DataPhase, .command = 5, .every = true},
          .arg = 77},
         kDataError},
    };
    const auto allErased = [](const std::vector<std::uint8_t>& b) {
        return b == std::vector<std::uint8_t>(512, 0xFF);
    };
    const Transfer transfers[] = {
        {"curve editor, beenden with Ja",
         [](FailedBlockWrite& e) {
             e.win().CVTab->setTab(4);
             testsupport::press(*e.win().ChgPWMBut);
             ASSERT_TRUE(e.prg().PWMVerlaufWin().Visible());
             e.environment().boxes->boxes.clear();
             e.environment().boxes->answers = {plat::vbYes};
             e.prg().PWMVerlaufWin().BeendenMenu->trigger();
         },
         [](FailedBlockWrite& e) -> plat::Form& { return e.prg().PWMVerlaufWin(); },
         {"geänderte Daten in den Decoder schreiben?"},
         kCurvesEmpty,
         [&](FailedBlockWrite& e) { return allErased(e.held(e.cvBlock() + 3)); },
         [](FailedBlockWrite& e) {
             e.environment().boxes->answers = {plat::vbYes};
             e.prg().PWMVerlaufWin().BeendenMenu->trigger();
         }},
        {"macro editor, Zum Decoder übertragen",
         [](FailedBlockWrite& e) {
             e.win().Bearbeiten->trigger();
             auto& q = e.prg().Quandrix_Win();
             ASSERT_TRUE(q.Visible());
             q.NeuMenu->trigger();
             auto& m = e.prg().Quandrix_Modul();  // a new macro that compiles
             m.macrotab(m.macro_anzahl, 1).ParamText = "(fahrbit,1)";
             e.environment().boxes->boxes.clear();
             q.ZumDecMenu->trigger();
         },
         [](FailedBlockWrite& e) -> plat::Form& { return e.prg().Quandrix_Win(); }, {},
         kMacrosEmpty,
         [&](FailedBlockWrite& e) { return allErased(e.held(121)); },
         [](FailedBlockWrite& e) { e.prg().Quandrix_Win().ZumDecMenu->trigger(); }},
        {"CV editor, Update → ausführen",
         [](FailedBlockWrite& e) {
             e.environment().boxes->answers = {plat::vbYes};
             e.win().Upd_ausf_Menu->trigger();
         },
         [](FailedBlockWrite& e) -> plat::Form& { return e.win(); }, {CVWin::update_warning()}, kBrokenRescued,
         [](FailedBlockWrite& e) {
             // Block 0 goes last: the decoder waits in its bootloader, and the record offers the rescue.
             const auto& fl = e.tester().flash();
             return !e.tester().applicationValid() && std::all_of(fl.begin(), fl.begin() + 512, [](auto v) {
                        return v == 0xFF;
                    }) && e.record() != clearedRecord();
         }},
    };
    for (const auto& t : transfers) {
        for (const auto& f : faults) {
            SCOPED_TRACE(std::string(t.what) + ": " + f.what);
            ASSERT_TRUE(upd().clear_lastupdate());
            prg().BootKom().LN_Fehlerzaehler = 0;  // the lost echoes add up over the cases
            tester().clearKnobs();
            ASSERT_NO_FATAL_FAILURE(openLoaded());
            tester().addKnob(f.knob);
            ASSERT_NO_FATAL_FAILURE(t.run(*this));

            QStringList seen = t.before;
            seen << f.box << t.words;
            EXPECT_EQ(prompts(), seen);
            EXPECT_EQ(env.boxes->boxes.back().style & plat::vbCritical, plat::vbCritical);
            EXPECT_TRUE(t.erased(*this));
            EXPECT_TRUE(t.window(*this).Visible());
            EXPECT_FALSE(prg().Jobs().running());
            EXPECT_FALSE(prg().WaitWin().Visible());

            if (t.again) {
                // Nothing reaches the decoder this time, and its block is still empty: the words say so.
                env.boxes->boxes.clear();
                tester().setLineLost(true);
                t.again(*this);
                tester().setLineLost(false);
                QStringList again = t.before;
                again << kLost << t.words;
                EXPECT_EQ(prompts(), again);
                EXPECT_TRUE(t.erased(*this));
                EXPECT_TRUE(t.window(*this).Visible());
            }

            // Leave everything closed for the next case; the decoder gets a fresh profile.
            tester().clearKnobs();
            env.boxes->answers = {plat::vbNo};  // no curves written
            if (prg().PWMVerlaufWin().Visible()) prg().PWMVerlaufWin().BeendenMenu->trigger();
            env.boxes->answers = {plat::vbYes};  // the macros are saved
            if (prg().Quandrix_Win().Visible()) prg().Quandrix_Win().BeendenMenu->trigger();
            env.boxes->answers.clear();
            win().BeendenMenu->trigger();
            ASSERT_FALSE(win().Visible()) << prompts().join("|").toStdString();
            env.boxes->boxes.clear();
        }
    }
}

}  // namespace
