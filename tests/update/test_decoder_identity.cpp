// A decoder changed in the tester while a window holds the data of the one it read: the window's writes,
// the editor's update, the way back of a kept CV block and the rescue's CV block write leave the other
// decoder as it was and say so; the right decoder put back is written.
#include "cveditor/EditorFixture.h"

#include "app/Start.h"
#include "dccprog/SoundWin.h"
#include "update/Update.h"

#include <functional>

namespace {

using namespace cvedtest;

const QString kUnchanged = "\nEs wurde nichts geschrieben, der Decoder im Tester wurde nicht verändert.";
const QString kUpdateStopped = "\nDas Update wurde abgebrochen!\nDer Decoder wurde nicht verändert.";
const QString kWrittenBack = "Der CV-Block wurde in den Decoder geschrieben.\nBeim nächsten Lesen wird der Decoder "
                             "wieder erkannt.";

// The decoder read first: the 64 KB or 32 KB decoder of this table, serial number 07654321.
QString notThisDecoder(sim::Profile a) {
    const bool small = a == sim::Profile::Flash32;
    return QString("Der Decoder im Tester ist nicht der Decoder Art.Nr.  %1 mit der Seriennummer 07654321!")
        .arg(small ? k32.artNr : k64.artNr);
}

// What is put into the tester in place of the decoder read.
struct Swap {
    const char* what;
    sim::Profile a;  // the decoder read
    std::function<void(sim::Tester&)> put;
    bool emptied = false;  // nothing in it says whose it is
};

const Swap kSwaps[] = {
    {"the same type with another serial number", sim::Profile::Default,
     [](sim::Tester& t) {
         t.loadProfile(sim::Profile::Default);
         t.setCvBlockByte(264, 0x99);
     }},
    {"another type of the same flash size", sim::Profile::Default,
     [](sim::Tester& t) { t.loadProfile(sim::Profile::NoDrive); }},
    {"a 32 KB decoder where a 64 KB one was read", sim::Profile::Default,
     [](sim::Tester& t) { t.loadProfile(sim::Profile::Flash32); }},
    {"a 64 KB decoder where a 32 KB one was read (firmware where its CV block was)", sim::Profile::Flash32,
     [](sim::Tester& t) { t.loadProfile(sim::Profile::Default); }},
    {"the same type with an emptied CV block", sim::Profile::Default,
     [](sim::Tester& t) {
         t.loadProfile(sim::Profile::Default);
         for (int i = 0; i < 512; ++i) t.setCvBlockByte(i, 0xFF);
         t.setCvBlockByte(30, 0);  // the identification's pointer, as any read leaves it
     },
     true},
};

class DecoderChanged : public Editor {
public:
    using Editor::prg;
    using Editor::expectedFlash;
    using Editor::flashEquals;
    using Editor::image;
    using Editor::placeIdu;
    using Editor::record;
    using Editor::tester;
    SoundWin& sound() { return prg().SoundWin(); }
    std::vector<std::uint8_t> held() const { return env.tester.block(env.tester.cvBlockNumber()); }
    void SetUp() override {
        Editor::SetUp();
        // A second 64 KB type, so that the decoder swapped in is one the list knows.
        auto& r = dec().DecTab[3];
        r = dec().DecTab[1];
        r[1] = "44332231";
        r[2] = "64201";
        dec().DecAnzahl = 3;
    }
    // The whole flash as before, apart from CV31, CV32 and CV254..CV256: the program writes them before it can
    // read whose decoder it is.
    ::testing::AssertionResult unchangedButRequest(std::vector<std::uint8_t> before) {
        std::vector<std::uint8_t> now = tester().flash();
        if (now.size() != before.size()) return ::testing::AssertionFailure() << "flash size changed";
        const std::size_t cv = std::size_t(tester().cvBlockNumber()) * 512;
        for (std::size_t i : {cv + 30, cv + 31, cv + 253, cv + 254, cv + 255}) now[i] = before[i];
        for (std::size_t a = 0; a < now.size(); ++a)
            if (now[a] != before[a])
                return ::testing::AssertionFailure() << "flash changed at address " << a << " (block " << a / 512 << ")";
        return ::testing::AssertionSuccess();
    }
    // The decoder read put back as it was when it left the tester; it starts as a decoder does when plugged in.
    void putBack(const std::vector<std::uint8_t>& flash) {
        tester().setFlash(flash);
        tester().reset();
    }
};

// One way of writing on the decoder read. The decoder is changed before the action, or while the box the
// action asks matches swapAt (answered "Ja").
struct Route {
    const char* what;
    std::function<void(DecoderChanged&, sim::Profile)> prepare;
    std::function<bool(const plat::ScriptedMessageBoxes::Box&)> swapAt;
    std::function<void(DecoderChanged&)> act;
    // The words of the refusal, from the box that names the decoder read.
    std::function<QStringList(sim::Profile)> refused;
    // The user answered that the decoder in the tester is the one named: an emptied CV block takes the data.
    bool emptiedIsNamed;
    // After the refusal: what the window still holds, and what the action wrote into the right decoder.
    std::function<void(DecoderChanged&)> kept;
    std::function<void(DecoderChanged&, const std::vector<std::uint8_t>& cvBlockRead)> written;
};

const auto kOnTitle = [](const char* title) {
    return [title](const plat::ScriptedMessageBoxes::Box& b) { return b.title == title; };
};

TEST_F(DecoderChanged, AnotherDecoderIsNeverWrittenAndTheRightOnePutBackIs) {
    const auto editorWindow = [](DecoderChanged& e, sim::Profile a) {
        e.openLoaded(a);
        e.win().ctl<plat::TextBox>("CV_Txt", 3).setText("9");
    };
    const auto editorValues = [](DecoderChanged& e, const std::vector<std::uint8_t>& read) {
        std::vector<std::uint8_t> want = read;
        want[2] = 9;
        want[253] = want[254] = want[255] = 255;
        EXPECT_EQ(e.held(), want);
    };
    const Route routes[] = {
        {"CV editor, Datei → beenden", editorWindow, nullptr, [](DecoderChanged& e) { e.win().BeendenMenu->trigger(); },
         [](sim::Profile a) { return QStringList{notThisDecoder(a) + kUnchanged, kCloseAnyway}; }, false,
         [](DecoderChanged& e) {
             EXPECT_TRUE(e.win().Visible());
             EXPECT_EQ(e.win().ctl<plat::TextBox>("CV_Txt", 3).Text(), "9");
         },
         [&](DecoderChanged& e, const std::vector<std::uint8_t>& read) {
             EXPECT_FALSE(e.win().Visible());
             editorValues(e, read);
         }},
        {"sound window, close",
         [](DecoderChanged& e, sim::Profile a) {
             e.tester().loadProfile(a);
             e.main().SoundPrgMenu->trigger();
             ASSERT_TRUE(e.sound().SoundDatenGeladen) << e.prompts().join("|").toStdString();
         },
         nullptr, [](DecoderChanged& e) { e.sound().closeRequest(); },
         [](sim::Profile a) {
             return QStringList{notThisDecoder(a) + kUnchanged, kNotWritten + " Fenster trotzdem schließen?"};
         },
         false, [](DecoderChanged& e) { EXPECT_TRUE(e.sound().Visible()); },
         [](DecoderChanged& e, const std::vector<std::uint8_t>& read) {
             EXPECT_FALSE(e.sound().Visible());
             std::vector<std::uint8_t> want = read;
             want[253] = want[254] = want[255] = 255;
             EXPECT_EQ(e.held(), want);
         }},
        {"CV editor, Update → ausführen, changed while its warning stands",
         [](DecoderChanged& e, sim::Profile a) {
             e.openLoaded(a);
             const int kb = a == sim::Profile::Flash32 ? 32 : 64;
             e.placeIdu(kb, e.image(kb));
         },
         [](const plat::ScriptedMessageBoxes::Box& b) { return b.prompt == CVWin::update_warning(); },
         [](DecoderChanged& e) {
             e.environment().boxes->answers = {plat::vbYes};
             e.win().Upd_ausf_Menu->trigger();
         },
         [](sim::Profile a) { return QStringList{CVWin::update_warning(), notThisDecoder(a) + kUpdateStopped}; }, false,
         [](DecoderChanged& e) {
             EXPECT_TRUE(e.win().Visible());
             EXPECT_EQ(e.win().CV7_Label->Caption(), "12");
             EXPECT_EQ(e.record(), clearedRecord()) << "nothing to rescue";
         },
         [](DecoderChanged& e, const std::vector<std::uint8_t>&) {
             const int kb = e.tester().flashBlocks() == 64 ? 32 : 64;
             EXPECT_TRUE(e.flashEquals(e.expectedFlash(e.image(kb), kb), blocksFor(kb)));
             EXPECT_EQ(e.win().CV7_Label->Caption(), QString::number(typeFor(kb).version));
         }},
        // A failed "beenden" emptied the decoder's CV block and kept it; the next opening offers it back.
        {"the kept CV block written back",
         [&](DecoderChanged& e, sim::Profile a) {
             editorWindow(e, a);
             e.tester().addKnob({.kind = sim::KnobKind::ForcedReply,
                                 .sel = {.family = sim::Family::DataPhase, .command = 5, .every = true},
                                 .arg = 77});
             e.environment().boxes->onBox = [](const plat::ScriptedMessageBoxes::Box& b) {
                 return b.prompt.endsWith("trotzdem schließen?") ? int(plat::vbYes) : 0;
             };
             e.win().BeendenMenu->trigger();
             e.tester().clearKnobs();
             ASSERT_FALSE(e.win().Visible());
             ASSERT_EQ(e.held(), std::vector<std::uint8_t>(512, 0xFF));
         },
         kOnTitle("CV-Block zurückschreiben?"), [](DecoderChanged& e) { e.main().MV2Menu->trigger(); },
         [](sim::Profile a) {
             QString words = notThisDecoder(a);
             words.chop(1);
             return QStringList{words + ": er hat keinen leeren CV-Block, wo dieser Decoder ihn hat.\nEs wurde nichts "
                                        "geschrieben, der Decoder wurde nicht verändert. Die Werte bleiben gespeichert."};
         },
         true, nullptr,
         [&](DecoderChanged& e, const std::vector<std::uint8_t>& read) {
             EXPECT_EQ(e.prompts().last(), kWrittenBack);
             editorValues(e, read);
         }},
    };
    for (const Route& r : routes) {
        for (const Swap& s : kSwaps) {
            SCOPED_TRACE(std::string(r.what) + ", " + s.what);
            tester().clearKnobs();
            ASSERT_TRUE(upd().clear_lastupdate());
            env.boxes->answers.clear();
            env.boxes->onBox = nullptr;
            tester().loadProfile(s.a);
            std::vector<std::uint8_t> read = held();
            read[31] = 255;  // CV32 as the identification sets it before it reads
            ASSERT_NO_FATAL_FAILURE(r.prepare(*this, s.a));
            const std::vector<std::uint8_t> decoderRead = tester().flash();
            std::vector<std::uint8_t> other;
            const auto swap = [&] {
                s.put(tester());
                other = tester().flash();
            };
            env.boxes->boxes.clear();
            if (r.swapAt) {
                env.boxes->onBox = [&](const plat::ScriptedMessageBoxes::Box& b) {
                    if (!other.empty() || !r.swapAt(b)) return 0;
                    swap();
                    return int(plat::vbYes);
                };
            } else {
                swap();
            }
            r.act(*this);
            env.boxes->onBox = nullptr;

            if (r.emptiedIsNamed && s.emptied) {
                // Nothing in an emptied block tells whose it is: the user's answer decides.
                r.written(*this, read);
                continue;
            }
            const QStringList words = r.refused(s.a);
            EXPECT_EQ(prompts().mid(std::max(qsizetype(0), prompts().size() - words.size())), words);
            EXPECT_TRUE(unchangedButRequest(other));
            if (r.kept) r.kept(*this);

            // The right decoder back in the tester: the same command writes it.
            putBack(decoderRead);
            env.boxes->boxes.clear();
            if (r.swapAt) env.boxes->onBox = [&](const plat::ScriptedMessageBoxes::Box& b) { return r.swapAt(b) ? int(plat::vbYes) : 0; };
            r.act(*this);
            env.boxes->onBox = nullptr;
            EXPECT_FALSE(prompts().join("|").contains("nicht der Decoder")) << prompts().join("|").toStdString();
            r.written(*this, read);
            if (win().Visible()) win().BeendenMenu->trigger();
        }
    }
}

// The rescue's CV block write failed before its erase, and the decoder is changed while its question to
// write again stands: the new try leaves the other decoder as it was; the right one back, it is written.
TEST_F(DecoderChanged, TheRescuesWriteAgainGoesOnlyIntoTheRescuedDecoder) {
    for (const Swap& s : kSwaps) {
        SCOPED_TRACE(s.what);
        const int kb = s.a == sim::Profile::Flash32 ? 32 : 64;
        const Type& t = typeFor(kb);
        tester().clearKnobs();
        tester().loadProfile(s.a);
        std::vector<std::uint8_t> written = held();
        written[6] = std::uint8_t(t.version);
        written[253] = written[254] = written[255] = 255;
        // The update was cut after its first erase: no firmware, the record pending.
        tester().setBlock(0, std::vector<std::uint8_t>(512, 0xFF));
        tester().reset();
        env.writeFile("Conf/lastupdate.inf", QString(" %1 \r\n %2 \r\n %3 \r\n %4 \r\n %5 \r\n 12 \r\n")
                                                 .arg(t.ids[0]).arg(t.ids[1]).arg(t.ids[2]).arg(t.ids[3]).arg(t.artNr)
                                                 .toLatin1());
        placeIdu(kb, image(kb));
        // After the transfer no sync is answered: the CV block's write fails before its erase.
        const int hook = tester().addHook({.family = sim::Family::Command, .command = 16}, [this](const sim::LogEntry&) {
            tester().addKnob({.kind = sim::KnobKind::ForcedReply,
                              .sel = {.family = sim::Family::Command, .command = 9, .parameter = 9, .every = true},
                              .arg = 0});
        });
        std::vector<std::uint8_t> rescued, other;
        int again = 0;
        env.boxes->boxes.clear();
        env.boxes->onBox = [&](const plat::ScriptedMessageBoxes::Box& b) {
            if (b.title == "Update gescheitert?" || b.prompt.startsWith("Soll die Software-Version")) return int(plat::vbYes);
            if (!b.prompt.endsWith("Soll der CV-Block erneut geschrieben werden?")) return 0;
            if (++again == 1) {
                tester().clearKnobs();
                rescued = tester().flash();
                s.put(tester());
                other = tester().flash();
            } else if (again == 2) {
                EXPECT_TRUE(unchangedButRequest(other));
                putBack(rescued);
            }
            return int(again <= 2 ? plat::vbYes : plat::vbNo);
        };
        main().MV2Menu->trigger();
        env.boxes->onBox = nullptr;
        tester().clearHook(hook);

        EXPECT_EQ(again, 2) << prompts().join("|").toStdString();
        const QString refusal = notThisDecoder(s.a) + kUnchanged;
        const auto at = prompts().indexOf(refusal);
        ASSERT_GE(at, 0) << prompts().join("|").toStdString();
        EXPECT_TRUE(prompts().value(at + 1).endsWith("Soll der CV-Block erneut geschrieben werden?"));
        EXPECT_EQ(held(), written);
        EXPECT_EQ(record(), clearedRecord());
        if (win().Visible()) win().BeendenMenu->trigger();
    }
}

// A decoder in its bootloader answers the block write at once, with no new entry that would show it: what
// the program read is forgotten when the track power was switched or the port failed, so the write reads
// again and finds another decoder.
TEST_F(DecoderChanged, ASwitchOfTheTrackPowerOrAFailedPortForgetsTheDecoderRead) {
    struct Case {
        const char* what;
        std::function<void(DecoderChanged&)> between;
    };
    const Case cases[] = {
        {"track power switched", [](DecoderChanged& e) { e.prg().Start().set_power("on"); }},
        {"port failed and opened again",
         [](DecoderChanged& e) {
             e.environment().port->failUnderProgram();
             e.environment().openPort();
         }},
        {"the service panel's bootloader start", [](DecoderChanged& e) { e.main().WriteCvTx57But->Click(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(openLoaded());
        kSwaps[0].put(tester());
        tester().setBootloaderActive(true);
        const std::vector<std::uint8_t> other = tester().flash();
        c.between(*this);
        env.boxes->boxes.clear();
        win().ZumDecMenu->trigger();
        EXPECT_EQ(prompts(), (QStringList{notThisDecoder(sim::Profile::Default) + kUnchanged, kNotWritten}));
        EXPECT_TRUE(unchangedButRequest(other));
        EXPECT_TRUE(win().Visible());
        tester().loadProfile(sim::Profile::Default);
        win().BeendenMenu->trigger();
    }
}

}  // namespace
