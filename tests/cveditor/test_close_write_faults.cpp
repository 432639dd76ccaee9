// The closing write-back of the CV editor and the sound window when the block write breaks off after its
// erase: what the simulated decoder holds afterwards, what the user saw, and whether the window stayed.
#include "cveditor/EditorFixture.h"

#include "dccprog/SoundWin.h"
#include "support/QtPrint.h"

#include <functional>

namespace {

using namespace cvedtest;

const QString kDataError = "Fehler bei der Übertragung der Daten zum Decoder";
const QString kLost = "LocoNet Cmd wurde nicht übertragen!";
const QString kCvEmpty =
    "Der CV-Block des Decoders ist jetzt leer! Bis er neu geschrieben ist, wird der Decoder nicht erkannt." + kCvKept;
const QString kNameEmpty = "Der Lokname im Decoder ist jetzt leer!";
const QString kMappingEmpty = "Das Funktionsmapping im Decoder ist jetzt leer!";
const std::vector<std::uint8_t> kErased(512, 0xFF);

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
         {kDataError, kDataError, kNowEmpty + "\n" + kNameEmpty + "\nEditor trotzdem schließen?"}, {0, 1}},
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

// The line is lost right after the erase of one block of a write-back. The words name every block the
// decoder lacks, a later block's failure does not hide it, further tries that send nothing still name it,
// and once the line is back the write-back fills it.
TEST_F(CloseWrite, ABlockEmptiedByALostLineIsNamedUntilAWriteOfItSucceeds) {
    enum class Way { Close, ToDecoder, SoundClose };
    struct Case {
        const char* what;
        Way way;
        bool name, mapping;        // the user changed the loco name / applied the function mapping
        int nth;                   // the line goes after the erase of the nth block written
        std::vector<int> lost;     // the blocks (0 CV, 1 name, 2 mapping) the decoder then lacks
        std::vector<int> kept;     // the blocks it still holds as read
        QStringList sentences;     // the words about the lost blocks
    };
    const Case cases[] = {
        {"beenden, CV block", Way::Close, false, false, 1, {0}, {}, {kCvEmpty}},
        {"beenden with a new name, name block", Way::Close, true, false, 2, {1}, {}, {kNameEmpty}},
        {"beenden with the mapping applied, mapping block", Way::Close, false, true, 2, {2}, {}, {kMappingEmpty}},
        {"beenden with both, name block: the mapping is not tried", Way::Close, true, true, 2, {1}, {2}, {kNameEmpty}},
        {"beenden with both, mapping block", Way::Close, true, true, 3, {2}, {}, {kMappingEmpty}},
        {"zum Decoder übertragen with a new name, CV block", Way::ToDecoder, true, false, 1, {0}, {1}, {kCvEmpty}},
        {"zum Decoder übertragen with a new name, name block", Way::ToDecoder, true, false, 2, {1}, {}, {kNameEmpty}},
        {"sound window close, CV block", Way::SoundClose, false, false, 1, {0}, {}, {kCvEmpty}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        tester().setLineLost(false);
        tester().clearKnobs();
        prg().BootKom().LN_Fehlerzaehler = 0;  // the lost echoes add up over the cases
        const bool sound = c.way == Way::SoundClose;
        if (sound) {
            tester().loadProfile(sim::Profile::Default);
            main().SoundPrgMenu->trigger();
            ASSERT_TRUE(this->sound().SoundDatenGeladen) << prompts().join("|").toStdString();
        } else {
            ASSERT_NO_FATAL_FAILURE(openLoaded());
            win().ctl<plat::TextBox>("CV_Txt", 3).setText("9");
            if (c.name) win().Loknametxt->setText("Neu");
            if (c.mapping) {
                form().CVImageHigh[5] = 0x42;
                form().FktMapGeaendert = true;
            }
        }
        env.boxes->boxes.clear();
        const int cvb = cvBlock();
        const std::vector<std::vector<std::uint8_t>> read = {held(cvb), held(cvb + 1), held(cvb + 2)};
        std::vector<std::uint8_t> cvWritten = read[0];
        if (!sound) cvWritten[2] = 9;
        cvWritten[253] = cvWritten[254] = cvWritten[255] = 255;
        auto expectWritten = [&](int k) {
            if (k == 0) {
                EXPECT_EQ(held(cvb), cvWritten);
            } else {
                EXPECT_EQ(held(cvb + k)[4], k == 1 ? 'N' : 0x42) << "block " << k;
            }
        };

        const std::function<void()> run = [&] {
            if (c.way == Way::Close) win().BeendenMenu->trigger();
            if (c.way == Way::ToDecoder) win().ZumDecMenu->trigger();
            if (sound) this->sound().closeRequest();
        };
        const QString question = c.way == Way::Close ? "\nEditor trotzdem schließen?"
                                 : sound              ? "\nFenster trotzdem schließen?"
                                                      : "";
        const QString words = kNotWritten + "\n" + c.sentences.join("\n") + question;
        plat::Form& window = sound ? static_cast<plat::Form&>(this->sound()) : win();

        const int hook = tester().addHook({.family = sim::Family::Command, .command = 2, .nth = c.nth},
                                          [this](const sim::LogEntry&) { tester().setLineLost(true); });
        run();
        // One box of the link: nothing more is tried on the dead line.
        EXPECT_EQ(prompts(), QStringList({kLost, words}));
        EXPECT_TRUE(window.Visible());
        for (int k : c.lost) EXPECT_EQ(held(cvb + k), kErased) << "block " << k;
        for (int k : c.kept) EXPECT_EQ(held(cvb + k), read[static_cast<size_t>(k)]) << "block " << k;
        std::vector<int> order = {0};  // the blocks in the order the write-back goes
        if (c.name) order.push_back(1);
        if (c.mapping) order.push_back(2);
        for (int i = 0; i < c.nth - 1; ++i) expectWritten(order[static_cast<size_t>(i)]);

        // Again on the line that is still gone: nothing was erased this time, the block is empty all the same.
        env.boxes->boxes.clear();
        run();
        EXPECT_EQ(prompts(), QStringList({kLost, words}));
        EXPECT_TRUE(window.Visible());

        // The line is back: the write-back fills the block, and a failure before any erase then says the
        // decoder kept its data.
        tester().setLineLost(false);
        tester().clearHook(hook);
        env.boxes->boxes.clear();
        run();
        EXPECT_TRUE(prompts().isEmpty()) << prompts().join("|").toStdString();
        for (int k : c.lost) expectWritten(k);
        if (c.way == Way::ToDecoder) {
            tester().setLineLost(true);
            run();
            EXPECT_EQ(prompts(), QStringList({kLost, kNotWritten}));
            tester().setLineLost(false);
            env.boxes->boxes.clear();
            win().BeendenMenu->trigger();
        }
        EXPECT_FALSE(window.Visible()) << prompts().join("|").toStdString();
    }
}

// The tester goes away during the close's write-back (after the CV block's erase) and comes back while the
// close question stands. "Ja" is a new try at the tester: the closing power-on reaches it, and only the
// write's failure was counted.
TEST_F(CloseWrite, CloseAnywayAfterTheTesterCameBackReachesTheTester) {
    struct Case {
        const char* what;
        bool sound;
    };
    for (const Case c : {Case{"CV editor", false}, Case{"sound window", true}}) {
        SCOPED_TRACE(c.what);
        tester().setLineLost(false);
        tester().clearKnobs();
        env.port->setDevicePresent(true);
        if (!prg().serial().portOpen()) env.openPort();
        prg().BootKom().LN_Fehlerzaehler = 0;
        if (c.sound) {
            tester().loadProfile(sim::Profile::Default);
            main().SoundPrgMenu->trigger();
            ASSERT_TRUE(sound().SoundDatenGeladen) << prompts().join("|").toStdString();
        } else {
            ASSERT_NO_FATAL_FAILURE(openLoaded());
        }
        env.boxes->boxes.clear();
        const int hook = tester().addHook({.family = sim::Family::Command, .command = 2}, [this](const sim::LogEntry&) {
            tester().setLineLost(true);
            env.port->setDevicePresent(false);
            env.port->failUnderProgram();
        });
        env.boxes->onBox = [this](const plat::ScriptedMessageBoxes::Box& b) {
            if (!b.prompt.endsWith("trotzdem schließen?")) return 0;
            env.port->setDevicePresent(true);
            tester().setLineLost(false);
            tester().restart();
            return int(plat::vbYes);
        };
        if (c.sound) {
            sound().closeRequest();
        } else {
            win().BeendenMenu->trigger();
        }
        env.boxes->onBox = nullptr;
        tester().clearHook(hook);
        plat::Form& window = c.sound ? static_cast<plat::Form&>(sound()) : win();
        EXPECT_FALSE(window.Visible());
        ASSERT_EQ(prompts().size(), 2) << prompts().join("|").toStdString();
        EXPECT_EQ(prompts().front(), kLost);
        EXPECT_TRUE(prg().serial().portOpen());
        EXPECT_TRUE(tester().track()) << "the closing power-on did not reach the tester";
        EXPECT_EQ(tester().mode(), 0);
        EXPECT_EQ(prg().BootKom().LN_Fehlerzaehler, 1);
    }
}

}  // namespace
