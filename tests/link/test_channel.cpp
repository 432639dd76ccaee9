// The tester's command/data channel against the simulated tester on the virtual clock.
#include "link/LocoNet.h"
#include "link/ProjectKeys.h"
#include "support/IdentifiedDecoder.h"

#include <QFile>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The appended byte makes the XOR of the whole message, checksum included, come out as 0xFF. For
// example, for {0x01, 0x02} c is 0xFF ^ 0x01 ^ 0x02 = 0xFC, and 0x01 ^ 0x02 ^ 0xFC = 0xFF.
Bytes withChecksum(Bytes m) {
    std::uint8_t c = 0xFF;
    for (auto b : m) c ^= b;
    m.push_back(c);
    return m;
}

// Before each test the fixture connects the simulated tester and switches its bootloader on, so
// block reads and data phases get answers unless a test turns that off.
class Channel : public testsupport::ProgramTest {
protected:
    void SetUp() override {
        testsupport::connectTester(env);
        env.tester.setBootloaderActive(true);
    }
    LocoNet& ln() { return prg().LocoNet(); }
    // Returns the newest message of the given family, or an empty vector when none arrived, so a
    // missing message fails the comparison instead of indexing an empty log.
    Bytes lastMessage(sim::Family f) {
        auto r = env.tester.received(f);
        return r.empty() ? Bytes{} : r.back().bytes;
    }
    // Fills the file with the repeatable pattern (i * 31 + 7) & 0xFF so that byte order and
    // offsets can be checked, and returns the file's full path.
    QString writeData(const QString& name, int size) {
        QByteArray b(size, '\0');
        for (int i = 0; i < size; ++i) b[i] = static_cast<char>((i * 31 + 7) & 0xFF);
        env.writeFile(name, b);
        return env.file(name);
    }
};

// The seven inputs have bit 7 set at k = 0, 2, 4 and 6, which gives PXCT bits 1 + 4 + 16 + 64 =
// 0x55. Each byte then keeps only its low seven bits.
TEST_F(Channel, PxctMovesBit7OfBytes3To9IntoItsBitsAndClearsThem) {
    const std::array<int, 7> in = {0x81, 0x02, 0x83, 0x04, 0x85, 0x06, 0xFF};
    for (int k = 0; k < 7; ++k) ln().LN_TxBuf[3 + k] = in[k];
    // Bytes 2 and 10 are preset to markers so that any write outside bytes 3 to 9 would show.
    ln().LN_TxBuf[2] = 0x33;
    ln().LN_TxBuf[10] = 0x99;
    EXPECT_EQ(ln().TX_PXCT(), 0x55);
    for (int k = 0; k < 7; ++k) EXPECT_EQ(ln().LN_TxBuf[3 + k], in[k] & 0x7F) << k;
    EXPECT_EQ(ln().LN_TxBuf[2], 0x33);   // the caller stores PX
    EXPECT_EQ(ln().LN_TxBuf[10], 0x99);  // beyond byte 9 untouched
}

// Each case clears the log and the knobs before sending, so only its own message and knob count.
// The expected bytes follow the packing above: in (9, 0xAA), byte 5 is 0xAA & 0x7F = 0x2A and its
// bit 7 (k = 2) sets PXCT 0x04. In announce 0x80FF, byte 6 is 0xFF and byte 7 is 0x80, which set
// PXCT 0x08 | 0x10 = 0x18.
TEST_F(Channel, ChannelMessagesGoOutWithPackedBit7AndChecksum) {
    int reply = 0;
    struct Case {
        const char* what;
        std::function<void()> send;
        sim::Family family;
        Bytes bytes;  // without checksum
    } cases[] = {
        {"(9, 0xAA)", [&] { ln().TX_Cmd(9, 0xAA, reply); }, sim::Family::Command,
         {0xE4, 0x0B, 0x04, 0x01, 0x09, 0x2A, 0, 0, 0, 0}},
        {"(20, 85)", [&] { ln().TX_Cmd(20, 85, reply); }, sim::Family::Command,
         {0xE4, 0x0B, 0x00, 0x01, 0x14, 0x55, 0, 0, 0, 0}},
        {"(6, 200)", [&] { ln().TX_Cmd(6, 200, reply); }, sim::Family::Command,
         {0xE4, 0x0B, 0x04, 0x01, 0x06, 0x48, 0, 0, 0, 0}},
        {"ack poll 305", [&] { ln().TX_AckAbfrage(305, reply); },
         sim::Family::AckPoll, {0xE4, 0x0B, 0x00, 0x04, 0x13, 0x00, 0x31, 0x01, 0, 0}},
        {"block read 117", [&] { BlockArray d{}; ln().TX_ReadBlock(0x0B, d, 117, reply); }, sim::Family::BlockRead,
         {0xE4, 0x0B, 0x00, 0x03, 0x0B, 0x75, 0x00, 0x02, 0, 0}},
        {"block read 200", [&] { BlockArray d{}; ln().TX_ReadBlock(0x0B, d, 200, reply); }, sim::Family::BlockRead,
         {0xE4, 0x0B, 0x04, 0x03, 0x0B, 0x48, 0x00, 0x02, 0, 0}},
        {"announce 512", [&] { std::vector<int> d(512); ln().TX_SendDat(5, d, 512, reply); },
         sim::Family::Announcement, {0xE4, 0x0B, 0x00, 0x02, 0x05, 0x00, 0x00, 0x02, 0, 0}},
        {"announce 70000 from a file",
         [&] {
             // The large announcement drops the echo of the first data byte, so the transfer stops
             // right after the announcement has been logged.
             env.tester.addKnob(
                 {.kind = sim::KnobKind::DataDropEcho, .sel = {.family = sim::Family::DataPhase, .command = 8}});
             ln().TX57SendDat(8, writeData("big.bin", 70000), 70000, reply);
         },
         sim::Family::Announcement, {0xE4, 0x0B, 0x00, 0x02, 0x08, 0x00, 0x70, 0x11, 0x01, 0x00}},
        {"announce 0x80FF",
         [&] {
             env.tester.addKnob(
                 {.kind = sim::KnobKind::DataDropEcho, .sel = {.family = sim::Family::DataPhase, .command = 5}});
             std::vector<int> d(0x80FF);
             ln().TX_SendDat(5, d, 0x80FF, reply);
         },
         sim::Family::Announcement, {0xE4, 0x0B, 0x18, 0x02, 0x05, 0x00, 0x7F, 0x00, 0, 0}},
    };
    for (auto& c : cases) {
        env.tester.clearLog();
        env.tester.clearKnobs();
        c.send();
        env.pump->advance(1.5);  // a phase ended early leaves the tester time to give up on it
        EXPECT_EQ(lastMessage(c.family), withChecksum(c.bytes)) << c.what;
    }
    // Neither a message send nor an aborted data phase brings up a message box.
    EXPECT_TRUE(env.boxes->boxes.empty());
}

TEST_F(Channel, CommandHandsBackTheAcknowledgesReplyValue) {
    int reply = 0;
    EXPECT_TRUE(ln().TX_Cmd(9, 9, reply));
    EXPECT_EQ(reply, 9);
    EXPECT_TRUE(ln().TX_Cmd(9, 0xC8, reply));  // a reply with bit 7 comes back whole
    EXPECT_EQ(reply, 0xC8);
    // Command 1 is answered with 1, while the tester takes the sent parameter 0x5D as the low byte
    // of its own parameter.
    EXPECT_TRUE(ln().TX_Cmd(1, 0x5D, reply));
    EXPECT_EQ(reply, 1);
    EXPECT_EQ(env.tester.txParameter() & 0xFF, 0x5Du);
}

// A command whose answer never came must not report the previous exchange's reply.
TEST_F(Channel, MissingAnswerGivesReplyMinusOneNotThePreviousReply) {
    struct Case {
        const char* what;
        sim::KnobKind kind;
        bool ack;  // TX_AckAbfrage instead of TX_Cmd
        bool result;
    } cases[] = {
        {"command, echo without answer", sim::KnobKind::NoAnswer, false, true},
        {"command lost", sim::KnobKind::LoseMessage, false, false},
        {"command, echo dropped", sim::KnobKind::DropEcho, false, false},
        {"ack poll, echo without answer", sim::KnobKind::NoAnswer, true, true},
        {"ack poll lost", sim::KnobKind::LoseMessage, true, false},
    };
    for (const auto& c : cases) {
        int reply = 0;
        // Each case first gets a good exchange with reply 9, so a stale reply would show up as 9
        // rather than -1.
        ASSERT_TRUE(ln().TX_Cmd(9, 9, reply));
        ASSERT_EQ(reply, 9);
        const double t0 = env.pump->now();
        if (c.ack) {
            env.tester.addKnob({.kind = c.kind, .sel = {.family = sim::Family::AckPoll}});
            // With n = 3 each wait may last 3 + 2 = 5 s, and there are two waits, which sets the
            // 10.1 s bound.
            EXPECT_EQ(ln().TX_AckAbfrage(3, reply), c.result) << c.what;
            EXPECT_LE(env.pump->now() - t0, 2 * 5.0 + 0.1) << c.what;  // n + 2 s per wait
        } else {
            env.tester.addKnob({.kind = c.kind, .sel = {.family = sim::Family::Command, .command = 9, .parameter = 7}});
            EXPECT_EQ(ln().TX_Cmd(9, 7, reply), c.result) << c.what;
            EXPECT_LE(env.pump->now() - t0, 6.1) << c.what;
        }
        // Even where the call returns true, because the echo came back but no answer did, reply
        // must be -1.
        EXPECT_EQ(reply, -1) << c.what;
        env.tester.clearKnobs();
    }
}

TEST_F(Channel, AckPollWaitsUpToNPlus2Seconds) {
    // The tester answers 19 once its own wait (w x 2.5 ms) has run out.
    env.tester.setTxParameter(1600);  // 4 s
    int reply = 0;
    const double t0 = env.pump->now();
    EXPECT_TRUE(ln().TX_AckAbfrage(3, reply));  // allows 5 s
    EXPECT_EQ(reply, 19);
    EXPECT_NEAR(env.pump->now() - t0, 4.0, 0.1);

    // 2400 × 2.5 ms = 6 s passes the 5 s limit, so the call still returns true but reports reply
    // -1.
    env.tester.setTxParameter(2400);  // 6 s: beyond n + 2
    EXPECT_TRUE(ln().TX_AckAbfrage(3, reply));
    EXPECT_EQ(reply, -1);
}

// Several block numbers are read back, and each must give the plain 512 bytes given to setBlock.
// The reply must equal the 0x0B passed as the first argument.
TEST_F(Channel, ReadBlockRemovesTheKeyEntryOfEachBlockNumber) {
    for (int blk : {116, 117, 118, 119, 60}) {
        std::vector<std::uint8_t> plain(512);
        for (int i = 0; i < 512; ++i) plain[i] = static_cast<std::uint8_t>((i * 5 + blk) & 0xFF);
        ASSERT_TRUE(env.tester.setBlock(blk, plain)) << blk;
        BlockArray data{};
        data[0] = 4711;
        int reply = 0;
        ASSERT_TRUE(ln().TX_ReadBlock(0x0B, data, blk, reply)) << blk;
        EXPECT_EQ(reply, 11) << blk;
        EXPECT_EQ(data[0], 4711) << "element 0 is not written";
        // Block byte i - 1 lands in element i, so the data fills elements 1 to 512 only.
        for (int i = 1; i <= 512; ++i) ASSERT_EQ(data[i], plain[i - 1]) << "block " << blk << " element " << i;
    }
}

TEST_F(Channel, ReadBlockWithoutItsDataFailsAndLeavesDataAndReplyAlone) {
    for (auto kind : {sim::KnobKind::NoAnswer, sim::KnobKind::LoseMessage, sim::KnobKind::AlterEcho}) {
        // The arg is read only by AlterEcho. It alters the echo of byte 4 of the block read
        // message.
        env.tester.addKnob({.kind = kind, .sel = {.family = sim::Family::BlockRead}, .arg = 4});  // AlterEcho: byte 4
        BlockArray data{};
        data.fill(77);
        int reply = 55;
        // A failed read must leave the prefilled 77s and the reply 55 untouched.
        EXPECT_FALSE(ln().TX_ReadBlock(0x0B, data, 117, reply)) << static_cast<int>(kind);
        EXPECT_EQ(reply, 55);
        for (int v : data) ASSERT_EQ(v, 77);
        env.tester.clearKnobs();
    }
    // The bootloader not answering a block read counts the same.
    env.tester.setBootloaderActive(false);
    BlockArray data{};
    int reply = 0;
    EXPECT_FALSE(ln().TX_ReadBlock(0x0B, data, 117, reply));
}

TEST_F(Channel, SendDatSendsTheLastElementFirstAndReturnsTheAcknowledgesReply) {
    std::vector<int> data(512);
    for (int i = 0; i < 512; ++i) data[i] = (i * 3 + 1) & 0xFF;
    int reply = 0;
    ASSERT_TRUE(ln().TX_SendDat(5, data, 512, reply));
    int x = 0;
    for (int v : data) x ^= v;
    // Bootloader 5 answers with the XOR of all the bytes it received, so the reply checks that all
    // 512 arrived.
    EXPECT_EQ(reply, x);  // bootloader 5: the XOR of the bytes
    const auto phases = env.tester.dataPhases();
    ASSERT_EQ(phases.size(), 1u);
    EXPECT_EQ(phases[0].command, 5);
    EXPECT_EQ(phases[0].announced, 512u);
    ASSERT_EQ(phases[0].bytes.size(), 512u);
    // The tester sees the data reversed: its byte i is element 511 - i.
    for (int i = 0; i < 512; ++i) ASSERT_EQ(phases[0].bytes[i], data[511 - i]) << i;

    // Only `count` elements go out, the top one first.
    ASSERT_TRUE(ln().TX_SendDat(8, std::vector<int>{0x11, 0x22, 0x33, 0x44}, 3, reply));
    // With count 3, elements 2, 1 and 0 go out in that order, and element 3 is never sent.
    EXPECT_EQ(env.tester.dataPhases().back().bytes, (Bytes{0x33, 0x22, 0x11}));
}

TEST_F(Channel, SendDatRefusesACountBeyondItsDataWithoutSending) {
    std::vector<int> data(10, 1);
    int reply = 42;
    // A count of -1, like any count above the data size, is refused.
    for (int count : {11, 512, -1}) {
        EXPECT_FALSE(ln().TX_SendDat(5, data, count, reply)) << count;
        EXPECT_EQ(reply, 42);
    }
    // A refused count never sends an announcement.
    EXPECT_TRUE(env.tester.received(sim::Family::Announcement).empty());
}

// The four failures of the data phase and their texts; TX_SendDat fails in the same cases.
TEST_F(Channel, DataPhaseFailuresEndTheTransferWithTheirText) {
    const int size = 600;
    const QString file = writeData("data.bin", size);
    struct Case {
        const char* what;
        sim::KnobKind kind;
        int arg;
        double delay;
        QString text;
        long bytesSeen;  // data bytes the tester received; -1: no phase
    } cases[] = {
        {"success", sim::KnobKind::ForcedReply, 77, 0, LocoNet::TX57_OK, size},
        {"echo of an announcement byte altered", sim::KnobKind::AlterEcho, 4, 0,
         "LN Message konnte nicht gesendet werden", -1},
        {"announcement lost", sim::KnobKind::LoseMessage, 0, 0, "LN Message konnte nicht gesendet werden", -1},
        {"echo of byte 0 missing", sim::KnobKind::DataDropEcho, 0, 0, "Daten konnten nicht gesendet werden", 1},
        {"echo of byte 300 missing", sim::KnobKind::DataDropEcho, 300, 0, "Daten konnten nicht gesendet werden", 301},
        {"echo of byte 599 late", sim::KnobKind::DataDelayEcho, 599, 1.2, "Daten konnten nicht gesendet werden", 600},
        {"echo of byte 5 a little late", sim::KnobKind::DataDelayEcho, 5, 0.9, LocoNet::TX57_OK, size},
        {"echo of byte 7 altered", sim::KnobKind::DataAlterEcho, 7, 0, "Flasche Datenrückantwort", 8},
        {"echo of the last byte altered", sim::KnobKind::DataAlterEcho, 599, 0, "Flasche Datenrückantwort", 600},
        {"no closing acknowledge", sim::KnobKind::NoCloseAck, 0, 0, "Ack nicht vollständig", size},
        {"extra byte after the acknowledge", sim::KnobKind::ExtraByte, 0x42, 0, "Ack nicht vollständig", size},
    };
    for (const auto& c : cases) {
        env.tester.clearLog();
        // The announcement failures must hit the Announcement message. The others act on the data
        // phase of command 8.
        const bool onAnnouncement = c.kind == sim::KnobKind::LoseMessage || c.kind == sim::KnobKind::AlterEcho;
        const sim::Family family = onAnnouncement ? sim::Family::Announcement : sim::Family::DataPhase;
        sim::Knob k{.kind = c.kind, .sel = {.family = family, .command = 8}, .arg = c.arg, .delay = c.delay};
        env.tester.addKnob(k);
        // This knob makes a successful transfer reply 77. Reply starts at -5 so that only success
        // changes it.
        env.tester.addKnob(
            {.kind = sim::KnobKind::ForcedReply, .sel = {.family = sim::Family::DataPhase, .command = 8}, .arg = 77});
        int reply = -5;
        const QString text = ln().TX57SendDat(8, file, size, reply);
        EXPECT_EQ(text, c.text) << c.what;
        EXPECT_EQ(reply, c.text == LocoNet::TX57_OK ? 77 : -5) << c.what;
        const auto phases = env.tester.dataPhases();
        if (c.bytesSeen < 0) {
            EXPECT_TRUE(phases.empty()) << c.what;
        } else {
            ASSERT_EQ(phases.size(), 1u) << c.what;
            EXPECT_EQ(static_cast<long>(phases[0].bytes.size()), c.bytesSeen) << c.what;
        }
        env.tester.clearKnobs();
        // Waiting 1.5 s lets the tester give up on a phase that was cut short before the next
        // transfer starts.
        env.pump->advance(1.5);
        // The same knob through TX_SendDat: a Boolean result.
        std::vector<int> data(size, 0x5A);
        // The same knob is aimed at command 5, the command TX_SendDat uses here, so both paths
        // face the same failure.
        k.sel.command = 5;
        env.tester.addKnob(k);
        EXPECT_EQ(ln().TX_SendDat(5, data, size, reply), c.text == LocoNet::TX57_OK) << c.what;
        env.tester.clearKnobs();
        env.pump->advance(1.5);
    }
}

TEST_F(Channel, FileTransferSendsTheFileInFileOrder) {
    const QString file = writeData("sound.bin", 1000);
    int reply = 0;
    EXPECT_EQ(ln().TX57SendDat(8, file, 700, reply), LocoNet::TX57_OK);
    const auto phases = env.tester.dataPhases();
    ASSERT_EQ(phases.size(), 1u);
    EXPECT_EQ(phases[0].announced, 700u);
    // Unlike TX_SendDat, the file goes out in file order. Only the first 700 of its 1000 bytes are
    // sent, and that count is also the announced one.
    const QByteArray want = env.readFile("sound.bin").left(700);
    ASSERT_EQ(phases[0].bytes.size(), 700u);
    for (int i = 0; i < 700; ++i) ASSERT_EQ(phases[0].bytes[i], static_cast<std::uint8_t>(want[i])) << i;
}

TEST_F(Channel, FileTransferOfAMissingOrShortFileFailsBeforeAnnouncing) {
    const QString shortFile = writeData("short.bin", 99);
    int reply = 3;
    // A missing file, a file shorter than the count, and a negative count all fail before any
    // announcement. The reply stays 3, and the missing file is not created.
    EXPECT_EQ(ln().TX57SendDat(8, env.file("missing.bin"), 10, reply), "LN Message konnte nicht gesendet werden");
    EXPECT_EQ(ln().TX57SendDat(8, shortFile, 100, reply), "LN Message konnte nicht gesendet werden");
    EXPECT_EQ(ln().TX57SendDat(8, shortFile, -1, reply), "LN Message konnte nicht gesendet werden");
    EXPECT_EQ(reply, 3);
    EXPECT_TRUE(env.tester.received(sim::Family::Announcement).empty());
    EXPECT_FALSE(QFile::exists(env.file("missing.bin")));
    // The exact length is enough.
    EXPECT_EQ(ln().TX57SendDat(8, shortFile, 99, reply), LocoNet::TX57_OK);
}

TEST_F(Channel, StatusMessageInsideTheClosingAcknowledgeBreaksTheExactCount) {
    std::vector<int> data(20, 0x10);
    int reply = 0;
    ASSERT_TRUE(ln().TX_Cmd(9, 9, reply));
    // The announcement takes 11 bytes: 10 plus its checksum. The data takes 20 bytes, so an offset
    // of 33 places the status message 2 bytes into the closing acknowledge.
    env.tester.sendStatusAt(env.tester.outputCount() + 11 + 20 + 2, 0, 0x20);  // inside the acknowledge
    EXPECT_FALSE(ln().TX_SendDat(5, data, 20, reply));
}

}  // namespace
