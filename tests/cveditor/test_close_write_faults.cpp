// The closing write-back of the CV editor and the sound window when the block write breaks off after its
// erase: what the simulated decoder holds afterwards, what the user saw, and whether the window stayed.
#include "cveditor/EditorFixture.h"

#include "dccprog/SoundWin.h"

#include <functional>

namespace {

using namespace cvedtest;

const QString kDataError = "Fehler bei der Übertragung der Daten zum Decoder";

class CloseWrite : public Editor {
public:
    using Editor::tester;
    SoundWin& sound() { return prg().SoundWin(); }
    std::vector<std::uint8_t> held(int b) const { return env.tester.block(b); }
};

// How the close's block write breaks off. nth: the data phase (and erase) of the block it hits, counted
// from the close on; each fault but the refusal happens once.
struct Fault {
    const char* what;
    std::function<void(sim::Tester&, int nth)> set;
    bool refused;  // every try fails: the write stays failed
};

// A window's close on the tester's decoder. block: the block the fault hits (1 CV, 2 name).
struct Transfer {
    const char* what;
    bool editor;  // the CV editor, where the user set CV3 to 9
    int block;
    std::function<void(CloseWrite&)> open;  // opened, loaded and a value of the user's changed
    std::function<plat::Form&(CloseWrite&)> window;
    std::function<void(CloseWrite&)> close;
    QStringList refused;      // the boxes of the refusal, the words about the empty block last
    std::vector<int> emptied;  // the blocks the refusal leaves empty (0 CV, 1 name)
};

TEST_F(CloseWrite, AWriteThatBreaksOffAfterItsEraseEndsWithTheNewBlockOrInWordsWithTheWindowOpen) {
    const Fault faults[] = {
        {"one data echo lost at byte 100",
         [](sim::Tester& t, int nth) {
             t.addKnob({.kind = sim::KnobKind::DataDropEcho,
                        .sel = {.family = sim::Family::DataPhase, .command = 5, .nth = nth},
                        .arg = 100});
         },
         false},
        {"the tester restarted right after the erase",
         [](sim::Tester& t, int nth) {
             t.addHook({.family = sim::Family::Command, .command = 2, .nth = nth}, [&t](const sim::LogEntry&) { t.restart(); });
         },
         false},
        {"the data refused every time",
         [](sim::Tester& t, int nth) {
             t.addKnob({.kind = sim::KnobKind::ForcedReply,
                        .sel = {.family = sim::Family::DataPhase, .command = 5, .nth = nth, .every = true},
                        .arg = 77});
         },
         true},
    };
    const Transfer transfers[] = {
        {"CV editor, Datei → beenden", true, 1,
         [](CloseWrite& e) {
             e.openLoaded();
             e.win().ctl<plat::TextBox>("CV_Txt", 3).setText("9");
         },
         [](CloseWrite& e) -> plat::Form& { return e.win(); }, [](CloseWrite& e) { e.win().BeendenMenu->trigger(); },
         {kDataError, kCloseEmpty}, {0}},
        // The name block's re-entry sets CV254..CV256 in the CV block written before it: the CV block goes
        // again, and a decoder that refuses all data is left without both.
        {"CV editor, Datei → beenden with a new name", true, 2,
         [](CloseWrite& e) {
             e.openLoaded();
             e.win().ctl<plat::TextBox>("CV_Txt", 3).setText("9");
             e.win().Loknametxt->setText("Neu");
         },
         [](CloseWrite& e) -> plat::Form& { return e.win(); }, [](CloseWrite& e) { e.win().BeendenMenu->trigger(); },
         {kDataError, kDataError, kCloseEmpty}, {0, 1}},
        {"sound window, close", false, 1,
         [](CloseWrite& e) {
             e.tester().clearLog();
             e.main().SoundPrgMenu->trigger();
             ASSERT_TRUE(e.sound().SoundDatenGeladen) << e.prompts().join("|").toStdString();
             e.environment().boxes->boxes.clear();
         },
         [](CloseWrite& e) -> plat::Form& { return e.sound(); }, [](CloseWrite& e) { e.sound().closeRequest(); },
         {kDataError, kNowEmpty + "\nFenster trotzdem schließen?"}, {0}},
    };
    for (const auto& t : transfers) {
        for (const auto& f : faults) {
            SCOPED_TRACE(std::string(t.what) + ": " + f.what);
            tester().clearKnobs();
            ASSERT_NO_FATAL_FAILURE(t.open(*this));
            const int cvb = cvBlock();
            // The CV block a successful close leaves: as read, with the user's value and CV254..CV256 = 255.
            std::vector<std::uint8_t> written = held(cvb);
            if (t.editor) written[2] = 9;
            written[253] = written[254] = written[255] = 255;

            tester().clearLog();
            f.set(tester(), t.block);
            t.close(*this);  // no answer scripted: each box takes its default
            if (!f.refused) {
                EXPECT_TRUE(prompts().isEmpty()) << prompts().join("|").toStdString();
                EXPECT_FALSE(t.window(*this).Visible());
                EXPECT_EQ(held(cvb), written);
                if (t.block == 2) {
                EXPECT_EQ(held(cvb + 1)[4], 'N');
            }
                continue;
            }
            // One box of the link, then the words; the default keeps the window with the user's data.
            EXPECT_EQ(prompts(), t.refused);
            EXPECT_EQ(env.boxes->boxes.back().style, plat::vbYesNo | plat::vbCritical | plat::vbDefaultButton2);
            EXPECT_TRUE(t.window(*this).Visible());
            for (int k : t.emptied) EXPECT_EQ(held(cvb + k), std::vector<std::uint8_t>(512, 0xFF)) << "block " << k;
            if (t.editor) {
                EXPECT_EQ(form().CVImage[3], 9);
            }

            // Once the decoder takes the data again, the next close writes and closes.
            tester().clearKnobs();
            env.boxes->boxes.clear();
            t.close(*this);
            EXPECT_TRUE(prompts().isEmpty()) << prompts().join("|").toStdString();
            EXPECT_FALSE(t.window(*this).Visible());
            EXPECT_EQ(held(cvb), written);
            if (t.block == 2) {
                EXPECT_EQ(held(cvb + 1)[4], 'N');
            }
        }
    }
}

}  // namespace
