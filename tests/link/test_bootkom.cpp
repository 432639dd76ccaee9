// Transfer sequences, the wait and the two shared error boxes, against the simulated tester on the virtual clock.
#include "link/BootKom.h"
#include "link/LocoNet.h"
#include "link/ProjectKeys.h"
#include "support/IdentifiedDecoder.h"

#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Cmds = std::vector<std::pair<int, int>>;

// Box texts used by several tests below.
const QString kNotSent = "LocoNet Cmd wurde nicht übertragen!";
const QString kNoAck = "Kein Ack erhalten!";
const QString kDataError = "Fehler bei der Übertragung der Daten zum Decoder";

class Sequences : public testsupport::ProgramTest {
protected:
    void SetUp() override {
        testsupport::connectTester(env);
        // Every sequence under test talks to the bootloader, so the simulated tester starts with
        // it on.
        env.tester.setBootloaderActive(true);
    }
    BootKom& bk() { return prg().BootKom(); }
    void profile(sim::Profile p) {
        env.tester.loadProfile(p);
        // The bootloader is switched on again after each profile load.
        env.tester.setBootloaderActive(true);
    }
    QStringList prompts() const { return env.boxes->prompts(); }
};

// ---------------------------------------------------------------------------------------------------
// Error boxes

TEST_F(Sequences, LinkErrorBoxesShowTheirTextUnderFehler) {
    // The four known codes each give one box; codes 4 and -1 lie outside and give none.
    struct Case {
        BootKom::LinkError code;
        QString text;  // empty: no box
    } cases[] = {
        {BootKom::NotSent, kNotSent},
        {BootKom::NoAck, kNoAck},
        {BootKom::NoSoundFile, "Soundfile nicht vorhanden"},
        {BootKom::DataFault, kDataError},
        {static_cast<BootKom::LinkError>(4), ""},
        {static_cast<BootKom::LinkError>(-1), ""},
    };
    for (const auto& c : cases) {
        env.boxes->boxes.clear();
        bk().LN_Fehler(c.code);
        if (c.text.isEmpty()) {
            EXPECT_TRUE(env.boxes->boxes.empty()) << c.code;
            continue;
        }
        ASSERT_EQ(env.boxes->boxes.size(), 1u) << c.code;
        EXPECT_EQ(env.boxes->boxes[0].prompt, c.text);
        EXPECT_EQ(env.boxes->boxes[0].title, "Fehler");
        EXPECT_EQ(env.boxes->boxes[0].style, plat::vbCritical | plat::vbOKOnly);
    }
    EXPECT_EQ(bk().LN_Fehlerzaehler, 1);  // only code 0 counts
    EXPECT_EQ(env.exit->ends, 0);
}

TEST_F(Sequences, ProgrammingErrorBoxNamesTheStatus) {
    // Statuses 1 and 0 still give a box, with an empty prompt.
    const std::pair<int, QString> cases[] = {
        {2, "keine Antwort"}, {3, "Kurzschluss Prog.Gleis"}, {4, "keine Lok"}, {1, ""}, {0, ""}};
    for (const auto& [status, text] : cases) {
        env.boxes->boxes.clear();
        bk().Prog_Fehler(status);
        ASSERT_EQ(env.boxes->boxes.size(), 1u) << status;
        EXPECT_EQ(env.boxes->boxes[0].prompt, text) << status;
        EXPECT_EQ(env.boxes->boxes[0].title, "Fehler beim Programmieren");
        EXPECT_EQ(env.boxes->boxes[0].style, plat::vbCritical);
    }
}

TEST_F(Sequences, SixthUnsentMessageOfTheRunEndsTheProgram) {
    // Failed sends from different sequences share one run-wide count.
    env.tester.setLineLost(true);
    int reply = 0;
    std::array<int, 512> data{};
    bk().SUSI_Takt_setzen(1, 2);
    bk().Warte_auf_Ack(1, reply);
    EXPECT_FALSE(bk().SUSI_Cmd(0x7C, 0, 1).has_value());
    EXPECT_FALSE(bk().Block_schreiben(57, data));
    bk().LN_Fehler(BootKom::NoAck);  // does not count
    bk().SUSI_Daten_senden(0xA5, 0xA5, reply);
    EXPECT_EQ(bk().LN_Fehlerzaehler, 5);
    EXPECT_EQ(env.exit->ends, 0);
    EXPECT_EQ(prompts().count(kNotSent), 5);

    // The sixth failed send, from BootVersion_lesen, throws ProgramEnded and ends the program
    // once.
    EXPECT_THROW(bk().BootVersion_lesen(), plat::ProgramEnded);
    EXPECT_EQ(env.exit->ends, 1);
    EXPECT_EQ(prompts().count(kNotSent), 6);
    // The last two boxes are the sixth unsent message and then the abort box.
    ASSERT_GE(env.boxes->boxes.size(), 2u);
    const auto& last = env.boxes->boxes.back();
    const auto& before = env.boxes->boxes[env.boxes->boxes.size() - 2];
    EXPECT_EQ(before.prompt, kNotSent);
    EXPECT_EQ(last.title, "Programm-Abbruch");
    EXPECT_EQ(last.style, plat::vbCritical);
    EXPECT_EQ(last.prompt, QString("Zu viele LocoNet Fehler!\rBitte überprüfen Sie den RuvuvidUvarud und die "
                                   "Stromversorgung."));
}

// ---------------------------------------------------------------------------------------------------
// Waits

TEST_F(Sequences, WarteReturnsJustAfterTheGivenTime) {
    // For 0, 0.25 and 2 seconds on the virtual clock, Warte must take strictly longer than asked
    // and less than 2.5 ms over.
    for (double s : {0.0, 0.25, 2.0}) {
        const double t0 = env.pump->now();
        bk().Warte(s);
        const double took = env.pump->now() - t0;
        EXPECT_GT(took, s) << s;
        EXPECT_LT(took, s + 0.0025) << s;
    }
}

TEST_F(Sequences, WarteAufAckLoadsTheTestersWaitAndPollsWithRoomToSpare) {
    struct Case {
        double seconds;
        int w, n;
        double ackDue;  // the module's acknowledge falls due after this many seconds; < 0: none
        int reply;
    } cases[] = {
        {60, 24000, 305, -1, 19},
        {60, 24000, 305, 12.5, 255},
        {80, 32000, 405, 70, 255},
        {0.5, 200, 8, -1, 19},
    };
    for (const auto& c : cases) {
        env.tester.clearLog();
        // ackDue is converted to an absolute time on the virtual clock; -1 tells the tester that
        // no acknowledge comes.
        env.tester.setSusiAckDue(c.ackDue < 0 ? -1 : env.pump->now() + c.ackDue);
        int reply = 0;
        const double t0 = env.pump->now();
        bk().Warte_auf_Ack(c.seconds, reply);
        EXPECT_EQ(reply, c.reply) << c.seconds;
        // After the sync 9,9 the wait is loaded low byte first, then high byte. For example, 24000
        // = 0x5DC0 sends {1, 0xC0} and then {2, 0x5D}.
        EXPECT_EQ(env.tester.channelCommands(), (Cmds{{9, 9}, {1, c.w & 0xFF}, {2, c.w >> 8}})) << c.seconds;
        EXPECT_EQ(env.tester.txParameter() & 0xFFFF, static_cast<std::uint32_t>(c.w));
        const auto polls = env.tester.received(sim::Family::AckPoll);
        ASSERT_EQ(polls.size(), 1u);
        EXPECT_EQ(polls[0].a, c.n) << c.seconds;
        const double expected = c.ackDue < 0 ? c.seconds : c.ackDue;
        // The wait ends at the acknowledge if one comes, otherwise at the timeout, within 0.2 s.
        EXPECT_NEAR(env.pump->now() - t0, expected, 0.2) << c.seconds;
    }
    EXPECT_TRUE(env.boxes->boxes.empty());
}

TEST_F(Sequences, WarteAufAckStopsAtAFailedStep) {
    // A wrong reply to the high-byte command stops the sequence before any poll is sent.
    env.tester.addKnob({.kind = sim::KnobKind::ForcedReply, .sel = {.family = sim::Family::Command, .command = 2}});
    int reply = 0;
    bk().Warte_auf_Ack(60, reply);
    EXPECT_EQ(prompts(), QStringList{kNoAck});
    EXPECT_TRUE(env.tester.received(sim::Family::AckPoll).empty());

    env.boxes->boxes.clear();
    // A lost poll leaves reply at -1 and shows the unsent box.
    env.tester.addKnob({.kind = sim::KnobKind::LoseMessage, .sel = {.family = sim::Family::AckPoll}});
    bk().Warte_auf_Ack(1, reply);
    EXPECT_EQ(prompts(), QStringList{kNotSent});
    EXPECT_EQ(reply, -1);
}

// ---------------------------------------------------------------------------------------------------
// SUSI helpers

TEST_F(Sequences, SusiCommandSendsTheInstructionInOrderAndGivesTheModulesReply) {
    // Write SUSI CV 900 := 0x5A, then verify it right and wrong.
    const int index = 899;
    // 899 splits into hi 3 and lo 131, so the write sends 0x7F, 131, 0x5A after the sync and a
    // length command of 3.
    const int hi = (index / 256) & 3, lo = index & 255;
    EXPECT_EQ(bk().SUSI_Cmd(0x7C + hi, lo, 0x5A), std::optional<int>(255));
    EXPECT_EQ(env.tester.susiCv(900), 0x5A);
    EXPECT_EQ(env.tester.dataPhases().back().bytes, (Bytes{static_cast<std::uint8_t>(0x7C + hi),
                                                          static_cast<std::uint8_t>(lo), 0x5A}));
    EXPECT_EQ(env.tester.channelCommands(), (Cmds{{9, 9}, {1, 3}}));
    // 0x74+hi verifies rather than writes: the module answers 255 for a match and 0 for a
    // mismatch.
    EXPECT_EQ(bk().SUSI_Cmd(0x74 + hi, lo, 0x5A), std::optional<int>(255));
    EXPECT_EQ(bk().SUSI_Cmd(0x74 + hi, lo, 0x5B), std::optional<int>(0));
    EXPECT_TRUE(env.boxes->boxes.empty());
}

TEST_F(Sequences, SusiCommandGivesNoValueAfterAnyFailedStep) {
    struct Case {
        const char* what;
        sim::KnobKind kind;
        sim::Family family;
        int command, parameter;
        QString box;
    } cases[] = {
        {"sync lost", sim::KnobKind::LoseMessage, sim::Family::Command, 9, 9, kNotSent},
        {"sync wrong reply", sim::KnobKind::ForcedReply, sim::Family::Command, 9, 9, kNoAck},
        {"length wrong reply", sim::KnobKind::ForcedReply, sim::Family::Command, 1, 3, kNoAck},
        {"data echo missing", sim::KnobKind::DataDropEcho, sim::Family::DataPhase, 8, -1, kNotSent},
        {"announcement lost", sim::KnobKind::LoseMessage, sim::Family::Announcement, 8, -1, kNotSent},
    };
    for (const auto& c : cases) {
        env.boxes->boxes.clear();
        env.tester.clearKnobs();
        env.tester.addKnob(
            {.kind = c.kind, .sel = {.family = c.family, .command = c.command, .parameter = c.parameter}});
        EXPECT_FALSE(bk().SUSI_Cmd(0x7C, 0, 1).has_value()) << c.what;
        EXPECT_EQ(prompts(), QStringList{c.box}) << c.what;
        env.pump->advance(1.5);
    }
}

TEST_F(Sequences, SusiPacketAndClock) {
    int reply = 0;
    bk().SUSI_Daten_senden(0xA5, 0x01, reply);
    EXPECT_EQ(reply, 255);
    EXPECT_EQ(env.tester.dataPhases().back().bytes, (Bytes{0xA5, 0x01}));
    // A packet is a sync, a length of 2 and a two-byte data phase.
    EXPECT_EQ(env.tester.channelCommands(), (Cmds{{9, 9}, {1, 2}}));

    env.tester.clearLog();
    bk().SUSI_Takt_setzen(0x34, 0x12);
    EXPECT_EQ(env.tester.susiClock(), 0x1234);
    // 0x34 is the low byte and 0x12 the high byte of the clock 0x1234; command 18 follows once
    // both are loaded.
    EXPECT_EQ(env.tester.channelCommands(), (Cmds{{9, 9}, {1, 0x34}, {2, 0x12}, {18, 0}}));

    // A failed step stops the sequence; the reply is that of the last step run.
    env.tester.clearLog();
    // Forcing 7 as the reply to the length command stops before the data phase, and reply keeps
    // that 7.
    env.tester.addKnob({.kind = sim::KnobKind::ForcedReply,
                        .sel = {.family = sim::Family::Command, .command = 1, .parameter = 2},
                        .arg = 7});
    bk().SUSI_Daten_senden(0xA5, 0x01, reply);
    EXPECT_EQ(reply, 7);
    EXPECT_TRUE(env.tester.dataPhases().empty());
    env.tester.clearLog();
    env.tester.addKnob({.kind = sim::KnobKind::ForcedReply,
                        .sel = {.family = sim::Family::Command, .command = 2, .parameter = 0x12},
                        .arg = 0});
    bk().SUSI_Takt_setzen(0x34, 0x12);
    EXPECT_EQ(env.tester.channelCommands(), (Cmds{{9, 9}, {1, 0x34}, {2, 0x12}}));
    // One box from the packet's forced 7 and one from the clock's forced 0.
    EXPECT_EQ(prompts(), (QStringList{kNoAck, kNoAck}));
}

// ---------------------------------------------------------------------------------------------------
// Bootloader version

TEST_F(Sequences, BootVersionFromTheVersionAndTheProbe) {
    struct Case {
        const char* what;
        sim::Profile profile;
        int probeReply;  // forced reply of the probe's data phase; -1: the tester's own
        int version;
    } cases[] = {
        {"3", sim::Profile::Boot3, -1, 3},
        {"4", sim::Profile::Boot4, -1, 4},
        {"says 4, behaves as 5", sim::Profile::Boot4As5, -1, 5},
        {"5", sim::Profile::Default, -1, 5},
        {"4, probe answered 0x37", sim::Profile::Boot4, 0x37, 5},
        {"5, probe answered 5", sim::Profile::Default, 5, 5},
    };
    for (const auto& c : cases) {
        profile(c.profile);
        env.tester.clearLog();
        env.tester.clearKnobs();
        if (c.probeReply >= 0)
            env.tester.addKnob({.kind = sim::KnobKind::ForcedReply,
                                .sel = {.family = sim::Family::DataPhase, .command = 5},
                                .arg = c.probeReply});
        EXPECT_EQ(bk().BootVersion_lesen(), c.version) << c.what;
        EXPECT_TRUE(env.boxes->boxes.empty()) << c.what;
        // The version command 17,0 comes first, then the sync and a length of 10 for the probe.
        EXPECT_EQ(env.tester.channelCommands(), (Cmds{{17, 0}, {9, 9}, {1, 10}})) << c.what;
    }
    // The probe: 10 down to 1, each XOR key entry 1.
    const int k = keys::BlockKey[1];
    Bytes probe;
    for (int v = 10; v >= 1; --v) probe.push_back(static_cast<std::uint8_t>(v ^ k));
    EXPECT_EQ(env.tester.dataPhases().back().bytes, probe);
}

TEST_F(Sequences, BootVersionIsZeroWhenTheProbeFails) {
    struct Case {
        const char* what;
        sim::KnobKind kind;
        sim::Family family;
        int command, parameter, arg;
        QString box;
    } cases[] = {
        {"sync answered 0", sim::KnobKind::ForcedReply, sim::Family::Command, 9, 9, 0, kNoAck},
        {"sync lost", sim::KnobKind::LoseMessage, sim::Family::Command, 9, 9, 0, kNotSent},
        {"length answered 0", sim::KnobKind::ForcedReply, sim::Family::Command, 1, 10, 0, kNoAck},
        {"probe echo altered", sim::KnobKind::DataAlterEcho, sim::Family::DataPhase, 5, -1, 3, kNotSent},
    };
    for (const auto& c : cases) {
        profile(sim::Profile::Boot4);
        env.boxes->boxes.clear();
        env.tester.clearKnobs();
        env.tester.addKnob({.kind = c.kind,
                            .sel = {.family = c.family, .command = c.command, .parameter = c.parameter},
                            .arg = c.arg});
        EXPECT_EQ(bk().BootVersion_lesen(), 0) << c.what;
        EXPECT_EQ(prompts(), QStringList{c.box}) << c.what;
        env.pump->advance(1.5);
    }
}

TEST_F(Sequences, UnansweredVersionCommandIsNotTakenFromThePreviousExchange) {
    profile(sim::Profile::Boot4);
    int reply = 0;
    // After this exchange the answer buffer holds 9. A lost version command must give 0 rather
    // than taking that stale 9.
    ASSERT_TRUE(prg().LocoNet().TX_Cmd(9, 9, reply));  // leaves 9 in the answer buffer
    env.tester.addKnob(
        {.kind = sim::KnobKind::LoseMessage, .sel = {.family = sim::Family::Command, .command = 17, .parameter = 0}});
    EXPECT_EQ(bk().BootVersion_lesen(), 0);
    EXPECT_EQ(prompts(), QStringList{kNotSent});
    // The probe still ran.
    EXPECT_EQ(env.tester.dataPhases().size(), 1u);
}

// ---------------------------------------------------------------------------------------------------
// Block write

class BlockWrite : public Sequences {
protected:
    // Test data (i*11 + 5) & 0xFF, for example plain[0] = 5, plain[1] = 16 and plain[511] = 250.
    std::array<int, 512> plain{};
    void SetUp() override {
        Sequences::SetUp();
        for (int i = 0; i < 512; ++i) plain[i] = (i * 11 + 5) & 0xFF;
    }
    // Sets the bootloader version directly instead of reading it, so each test chooses its path
    // below or from 5.
    void use(sim::Profile p, int bootVersion) {
        profile(p);
        bk().BootVersion = bootVersion;
        env.tester.clearLog();
    }
    Bytes plainBytes() const { return Bytes(plain.begin(), plain.end()); }
};

TEST_F(BlockWrite, BelowVersion5WritesTheBlockWithoutClose) {
    for (int blk : {56, 57, 58, 59}) {
        use(sim::Profile::Boot4, 4);
        auto data = plain;
        ASSERT_TRUE(bk().Block_schreiben(blk, data)) << blk;
        EXPECT_EQ(env.tester.block(blk), plainBytes()) << blk;
        EXPECT_EQ(env.tester.channelCommands(), (Cmds{{1, 0}, {2, 2}, {3, 0}, {4, 0}, {6, blk}})) << blk;
        // The key index is blk & 3, so blocks 56 to 59 use entries 0 to 3.
        const int k = keys::BlockKey[blk & 3];
        // Block_schreiben XORs the caller's array in place, which is why each pass starts from a
        // fresh copy of plain.
        for (int i = 0; i < 512; ++i) ASSERT_EQ(data[i], plain[i] ^ k) << "caller's array holds the keyed bytes";
        // Offset 511 first.
        EXPECT_EQ(env.tester.dataPhases().back().bytes.front(), plain[511] ^ k);
    }
    EXPECT_TRUE(env.boxes->boxes.empty());
}

TEST_F(BlockWrite, FromVersion5WritesAndClosesTheBlock) {
    for (auto [p, v] : {std::pair{sim::Profile::Default, 5}, std::pair{sim::Profile::Boot4As5, 5}}) {
        use(p, v);
        const int blk = env.tester.cvBlockNumber();
        auto data = plain;
        ASSERT_TRUE(bk().Block_schreiben(blk, data));
        EXPECT_EQ(env.tester.block(blk), plainBytes());
        // From version 5 the write is followed by the close command 9,0xAA, and the tester is left
        // with no close pending.
        EXPECT_EQ(env.tester.channelCommands(), (Cmds{{1, 0}, {2, 2}, {3, 0}, {4, 0}, {6, blk}, {9, 0xAA}}));
        EXPECT_FALSE(env.tester.closePending());
    }
    EXPECT_TRUE(env.boxes->boxes.empty());
}

TEST_F(BlockWrite, EachFailureShowsOneBoxAndStops) {
    const int blk = 58;
    // XOR of all 512 plain bytes. notTheSum differs from it in the lowest bit, so a forced reply
    // of that value cannot match.
    int sum = 0;
    for (int v : plain) sum ^= v;
    const int notTheSum = sum ^ 1;
    struct Case {
        const char* what;
        int version;
        sim::KnobKind kind;
        sim::Family family;
        int command, parameter, arg;
        QString box;
    } cases[] = {
        {"<5 parameter lost", 4, sim::KnobKind::LoseMessage, sim::Family::Command, 1, 0, 0, kNotSent},
        {"<5 parameter wrong reply", 4, sim::KnobKind::ForcedReply, sim::Family::Command, 3, 0, 0, kNoAck},
        {"<5 announcement lost", 4, sim::KnobKind::LoseMessage, sim::Family::Announcement, 5, -1, 0, kNotSent},
        {"<5 data echo missing", 4, sim::KnobKind::DataDropEcho, sim::Family::DataPhase, 5, -1, 100, kNotSent},
        {"<5 data echo altered", 4, sim::KnobKind::DataAlterEcho, sim::Family::DataPhase, 5, -1, 0, kNotSent},
        {"<5 no closing acknowledge", 4, sim::KnobKind::NoCloseAck, sim::Family::DataPhase, 5, -1, 0, kNotSent},
        {"<5 data reply not 5", 4, sim::KnobKind::ForcedReply, sim::Family::DataPhase, 5, -1, 0, kNoAck},
        {"<5 write reply not 6", 4, sim::KnobKind::ForcedReply, sim::Family::Command, 6, blk, 0, kNoAck},
        {"<5 write lost", 4, sim::KnobKind::LoseMessage, sim::Family::Command, 6, blk, 0, kNotSent},
        {">=5 parameter wrong reply", 5, sim::KnobKind::ForcedReply, sim::Family::Command, 4, 0, 0, kNoAck},
        {">=5 data reply not the XOR", 5, sim::KnobKind::ForcedReply, sim::Family::DataPhase, 5, -1, notTheSum,
         kDataError},
        {">=5 extra byte after the acknowledge", 5, sim::KnobKind::ExtraByte, sim::Family::DataPhase, 5, -1, 0,
         kNotSent},
        {">=5 write reply not the block", 5, sim::KnobKind::ForcedReply, sim::Family::Command, 6, blk, 6, kDataError},
        {">=5 write without answer", 5, sim::KnobKind::NoAnswer, sim::Family::Command, 6, blk, 0, kDataError},
        {">=5 write lost", 5, sim::KnobKind::LoseMessage, sim::Family::Command, 6, blk, 0, kNotSent},
        {">=5 close reply not 1", 5, sim::KnobKind::ForcedReply, sim::Family::Command, 9, 0xAA, 0, kDataError},
        {">=5 close lost", 5, sim::KnobKind::LoseMessage, sim::Family::Command, 9, 0xAA, 0, kNotSent},
    };
    for (const auto& c : cases) {
        use(c.version >= 5 ? sim::Profile::Default : sim::Profile::Boot4, c.version);
        env.boxes->boxes.clear();
        env.tester.clearKnobs();
        // Without this reset the unsent rows would reach the sixth failure and end the program
        // part way through the table.
        bk().LN_Fehlerzaehler = 0;  // many unsent cases in one run
        env.tester.addKnob({.kind = c.kind,
                            .sel = {.family = c.family, .command = c.command, .parameter = c.parameter},
                            .arg = c.arg});
        auto data = plain;
        EXPECT_FALSE(bk().Block_schreiben(blk, data)) << c.what;
        EXPECT_EQ(prompts(), QStringList{c.box}) << c.what;
        // Nothing after the failed step.
        const auto cmds = env.tester.channelCommands();
        // For command knobs other than NoAnswer, the last command sent must be the one that
        // failed.
        if (c.family == sim::Family::Command && c.kind != sim::KnobKind::NoAnswer) {
            ASSERT_FALSE(cmds.empty()) << c.what;
            EXPECT_EQ(cmds.back(), std::make_pair(c.command, c.parameter)) << c.what;
        }
        env.pump->advance(1.5);
    }
}

TEST_F(BlockWrite, EmptyBootVersionTakesThePathBelow5) {
    use(sim::Profile::Boot3, 0);
    // With BootVersion empty, the write takes the path below 5: it ends with write command 6,57
    // and sends no close.
    bk().BootVersion.reset();
    auto data = plain;
    ASSERT_TRUE(bk().Block_schreiben(57, data));
    EXPECT_EQ(env.tester.channelCommands().back(), std::make_pair(6, 57));
}

}  // namespace
