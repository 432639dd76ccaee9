// Framing, echo, the worked bytes, queries, loco and LNCV messages of the simulated tester.
#include "SimFixture.h"

#include "PtyServer.h"
#include "link/ProjectKeys.h"

#include <functional>

using namespace simtest;

namespace {

// Feeds every byte of m at the one time `at` and then takes all output due by then. The result is
// the echo plus any answer due at once; anything scheduled later stays queued in the tester.
Bytes run(sim::Tester& t, const Bytes& m, double at = 50.0) {
    for (auto b : m) t.receive(b, at);
    return t.takeDue(at);
}

// Zero padding that fills the long programming messages: progRead(1) is 16 bytes, then z(14), then
// one final byte, 31 bytes in all; progWrite has 17 + 13 + 1, also 31.
Bytes z(int n) { return Bytes(std::size_t(n), 0); }

}  // namespace

// Pins each fixture builder to literal bytes, so the table below, which spells the same messages
// out by hand, and the builders used elsewhere cannot drift apart.
TEST(TesterWorkedBytes, BuildersMatchTheWorkedMessages) {
    EXPECT_EQ(sw(0x43), (Bytes{0xE5, 0x07, 0x01, 0x49, 0x42, 0x43, 0x54}));
    EXPECT_EQ(progRead(1), cat({{0xED, 0x1F, 0x01, 0x49, 0x42, 0x71, 0x72, 0x01, 0x00, 0x00, 0x70, 0, 0, 0, 0, 0x10},
                                z(14), {0x65}}));
    EXPECT_EQ(progWrite(800, 170, true),
              cat({{0xED, 0x1F, 0x01, 0x49, 0x42, 0x79, 0x71, 0x20, 0x03, 0x2A, 0x70, 0, 0, 0, 0, 0x10, 0x0F}, z(13),
                   {0x69}}));
    EXPECT_EQ(cmd(9, 0xAA), (Bytes{0xE4, 0x0B, 0x04, 0x01, 0x09, 0x2A, 0, 0, 0, 0, 0x36}));
    EXPECT_EQ(ackPoll(305), (Bytes{0xE4, 0x0B, 0x00, 0x04, 0x13, 0x00, 0x31, 0x01, 0x00, 0x00, 0x37}));
    EXPECT_EQ(lncv(0x21, 5820, 3, 0, 0),
              (Bytes{0xED, 0x0F, 0x01, 0x05, 0x00, 0x21, 0x01, 0x3C, 0x16, 0x03, 0x00, 0x00, 0x00, 0x00, 0x10}));
}

// Every row of the worked-bytes table: the bytes the program sends and what follows the echo.
TEST(TesterWorkedBytes, AnswersAsInTheTable) {
    // 117 & 3 is 1, so the block-read row expects block 117 XOR-ed with keys::BlockKey[1].
    const auto key1 = keys::BlockKey[117 & 3];
    // setup runs on the fresh tester before sending. expected is computed after the run, so it can
    // read tester state such as a block. check then inspects what the message changed.
    struct Case {
        const char* name;
        std::function<void(sim::Tester&)> setup;
        Bytes sent;
        std::function<Bytes(const sim::Tester&)> expected;
        std::function<bool(const sim::Tester&)> check;
    };
    auto none = [](sim::Tester&) {};
    auto noCheck = [](const sim::Tester&) { return true; };
    // Wraps a constant into the expected-callback shape; fixed({}) means only the echo comes back.
    auto fixed = [](Bytes b) { return [b](const sim::Tester&) { return b; }; };
    const Case cases[] = {
        {"mode 0", none, {0xE5, 0x07, 0x01, 0x49, 0x42, 0x43, 0x54}, fixed({}),
         [](const sim::Tester& t) { return t.mode() == 0; }},
        {"track on", none, {0xE5, 0x07, 0x01, 0x49, 0x42, 0x41, 0x56}, fixed({}),
         [](const sim::Tester& t) { return t.track(); }},
        {"read CV 1 = 6", [](sim::Tester& t) { t.setCv(1, 6); },
         cat({{0xED, 0x1F, 0x01, 0x49, 0x42, 0x71, 0x72, 0x01, 0x00, 0x00, 0x70, 0, 0, 0, 0, 0x10}, z(14), {0x65}}),
         fixed({0xE7, 0x0E, 0x7C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x6C}), noCheck},
        {"read CV 1 = 133", [](sim::Tester& t) { t.setCv(1, 133); },
         cat({{0xED, 0x1F, 0x01, 0x49, 0x42, 0x71, 0x72, 0x01, 0x00, 0x00, 0x70, 0, 0, 0, 0, 0x10}, z(14), {0x65}}),
         fixed({0xE7, 0x0E, 0x7C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x05, 0x00, 0x00, 0x6D}), noCheck},
        {"write CV800 := 170 mode 1", none,
         cat({{0xED, 0x1F, 0x01, 0x49, 0x42, 0x79, 0x71, 0x20, 0x03, 0x2A, 0x70, 0, 0, 0, 0, 0x10, 0x0F}, z(13),
              {0x69}}),
         fixed(frame({0xE7, 0x0E, 0x7C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x2A, 0x00, 0x00})),
         [](const sim::Tester& t) { return t.cv(800) == 170 && t.bootloaderActive(); }},
        {"(9, 9)", none, {0xE4, 0x0B, 0x00, 0x01, 0x09, 0x09, 0x00, 0x00, 0x00, 0x00, 0x11},
         fixed({0xB4, 0x64, 0x09, 0x26}), noCheck},
        {"(9, 0xAA) closing", [](sim::Tester& t) { t.setBootloaderActive(true), t.setClosePending(true); },
         {0xE4, 0x0B, 0x04, 0x01, 0x09, 0x2A, 0x00, 0x00, 0x00, 0x00, 0x36}, fixed({0xB4, 0x64, 0x01, 0x2E}),
         [](const sim::Tester& t) { return !t.closePending(); }},
        {"announcement (5, 512)", none, {0xE4, 0x0B, 0x00, 0x02, 0x05, 0x00, 0x00, 0x02, 0x00, 0x00, 0x15}, fixed({}),
         [](const sim::Tester& t) { return t.dataPhases().size() == 1 && t.dataPhases()[0].announced == 512; }},
        {"block read 117", [](sim::Tester& t) { t.setBootloaderActive(true); },
         {0xE4, 0x0B, 0x00, 0x03, 0x0B, 0x75, 0x00, 0x02, 0x00, 0x00, 0x6F},
         [key1](const sim::Tester& t) {
             // A copy of the tester's own block 117, XOR-ed byte by byte with key1, followed by
             // the four-byte acknowledge.
             Bytes b = t.block(117);
             for (auto& x : b) x ^= key1;
             return cat({b, {0xB4, 0x64, 0x0B, 0x24}});
         },
         noCheck},
        {"ack poll 305, nothing pending", none, {0xE4, 0x0B, 0x00, 0x04, 0x13, 0x00, 0x31, 0x01, 0x00, 0x00, 0x37},
         fixed({0xB4, 0x64, 0x13, 0x3C}), noCheck},
        {"ack poll 305, acknowledge due", [](sim::Tester& t) { t.setSusiAckDue(0); },
         {0xE4, 0x0B, 0x00, 0x04, 0x13, 0x00, 0x31, 0x01, 0x00, 0x00, 0x37}, fixed({0xB4, 0x64, 0xFF, 0xD0}),
         [](const sim::Tester& t) { return !t.susiAckPending(); }},
        {"LNCV 3 of 5820", [](sim::Tester& t) { t.setLncv(5820, 3, 456); },
         {0xED, 0x0F, 0x01, 0x05, 0x00, 0x21, 0x01, 0x3C, 0x16, 0x03, 0x00, 0x00, 0x00, 0x00, 0x10},
         fixed({0xED, 0x0F, 0x01, 0x05, 0x00, 0x21, 0x11, 0x3C, 0x16, 0x03, 0x00, 0x48, 0x01, 0x00, 0x49}), noCheck},
    };
    // A new Tester per row, so one row's setup, knobs or slots cannot leak into the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Tester t;
        c.setup(t);
        const Bytes out = run(t, c.sent);
        // The output must be exactly the sent bytes echoed, followed by the answer. An empty
        // expected answer means the tester echoed and stayed silent.
        EXPECT_EQ(out, cat({c.sent, c.expected(t)}));
        EXPECT_TRUE(c.check(t));
    }
}

// The count a test over the pseudo-terminal asks at its end: right messages leave it, each wrong one adds.
TEST_F(TesterTest, TheCountCommandTellsTheMessagesWithAWrongChecksum) {
    // PtyServer::command runs the text command against the fixture's tester t directly and returns
    // its reply line.
    const auto count = [this] { return sim::PtyServer::command(t, "count wrong-checksums"); };
    EXPECT_EQ(count(), "wrong-checksums 0");
    // A correct message leaves the count at 0.
    send(cmd(1, 0x55));
    EXPECT_EQ(count(), "wrong-checksums 0");
    for (int n = 1; n <= 2; ++n) {
        Bytes m = cmd(1, 0x55);
        // Flipping the lowest bit of the last byte spoils the checksum without changing the
        // length, so the count goes 1, then 2.
        m.back() ^= 0x01;
        send(m);
        EXPECT_EQ(count(), "wrong-checksums " + std::to_string(n));
    }
    // Without its subject the command only returns the usage text.
    EXPECT_EQ(sim::PtyServer::command(t, "count"), "usage: count wrong-checksums");
}

// The corrupted message is still echoed byte for byte, but txParameter stays 0, no channel command
// is recorded, and the log text names the wrong checksum.
TEST_F(TesterTest, WrongChecksumIsEchoedButHasNoEffect) {
    Bytes m = cmd(1, 0x55);
    m.back() ^= 0x01;
    EXPECT_EQ(send(m), m);
    EXPECT_EQ(t.txParameter(), 0u);
    EXPECT_NE(lastReceived()->text.find("wrong checksum"), std::string::npos);
    EXPECT_TRUE(t.channelCommands().empty());
}

TEST_F(TesterTest, UnknownMessagesAreEchoedWithoutAnswer) {
    // Each frame here is echoed as sent and logged as "unknown", with nothing after the echo.
    const Bytes unknown[] = {frame({0xE5, 0x07, 0x01, 0x49, 0x42, 0x42}), frame({0x81}),
                             frame({0xE5, 0x07, 0x09, 0x01, 0x00, 0x20}), channel(5, 1, 1, 0, 0, 0, 0),
                             channel(3, 0x0C, 1, 0, 2, 0, 0), frame({0xD4, 0x21, 1, 8, 1})};
    for (const auto& m : unknown) {
        SCOPED_TRACE(::testing::PrintToString(m));
        EXPECT_EQ(send(m), m);
        EXPECT_EQ(lastReceived()->text, "unknown");
    }
}

TEST_F(TesterTest, IncompleteAndStrayBytesAreDropped) {
    // A new opcode drops the unfinished message.
    feed({0xE4, 0x0B, 0x00});
    // The opcode of cmd(1, 7) ends the three pending bytes, which are logged as "incomplete", and
    // the full command is still served.
    EXPECT_EQ(answer(cmd(1, 7)), ack(1));
    EXPECT_EQ(t.txParameter(), 7u);
    bool sawIncomplete = false;
    for (auto& e : t.log()) sawIncomplete |= e.text == "incomplete" && e.bytes == Bytes{0xE4, 0x0B, 0x00};
    EXPECT_TRUE(sawIncomplete);

    // So does a pause of 1 s; the rest then arrives as stray bytes.
    const Bytes m = cmd(1, 9);
    // The first 4 of cmd's 11 bytes, then a gap of 1.01 s, just over the 1 s limit. The remaining
    // 7 bytes have no opcode before them and each is logged as "stray", hence 7.
    feed(Bytes(m.begin(), m.begin() + 4));
    now += 1.01;
    feed(Bytes(m.begin() + 4, m.end()));
    EXPECT_TRUE(t.takeDue(now).empty());
    // Still 7 from the earlier command, so the split cmd(1, 9) had no effect.
    EXPECT_EQ(t.txParameter(), 7u);
    int strays = 0;
    for (auto& e : t.log()) strays += e.text == "stray";
    EXPECT_EQ(strays, 7);

    // A length below 3 cannot be a message.
    feed({0xE4, 0x01, 0x00});
    // A length byte of 1 is under 3, so nothing is answered, and cmd(2, 1) right after is parsed
    // from its own opcode.
    EXPECT_TRUE(t.takeDue(now).empty());
    EXPECT_EQ(answer(cmd(2, 1)), ack(2));
}

TEST_F(TesterTest, QueriesAnswerVersionAndIdentification) {
    t.setVersion(0x21, 0x0C);
    t.setIdentification({0x01, 0xA2, 0x03, 0xF4, 0x05});
    // The version set as (0x21, 0x0C) appears in the answer as 0x0C then 0x21.
    EXPECT_EQ(answer(query(6)), frame({0xE7, 0x0E, 0x01, 0x49, 0x42, 0x06, 0, 0x0C, 0x21, 0, 0, 0, 0}));
    // The identification bytes are copied in order, followed by one zero.
    EXPECT_EQ(answer(query(7)), frame({0xE7, 0x0E, 0x01, 0x49, 0x42, 0x07, 0, 0x01, 0xA2, 0x03, 0xF4, 0x05, 0}));
}

TEST_F(TesterTest, LocoSlotsKeepTheirState) {
    // Address bytes 0x07, 0x68 give 7·128 + 104 = 1000, matching slot(1).address below. A first
    // request gets slot 1 with all-zero state.
    EXPECT_EQ(answer(frame({0xBF, 0x07, 0x68})), frame({0xE7, 0x0E, 1, 0, 0x68, 0, 0, 0, 0, 0x07, 0, 0, 0}));
    EXPECT_TRUE(answer(frame({0xA0, 1, 0x20})).empty());
    EXPECT_TRUE(answer(frame({0xA1, 1, 0x38})).empty());
    EXPECT_TRUE(answer(frame({0xA2, 1, 0x05})).empty());
    EXPECT_TRUE(answer(frame({0xA3, 1, 0x0A})).empty());
    EXPECT_TRUE(answer(frame({0xD4, 0x20, 1, 8, 0x7F})).empty());
    EXPECT_TRUE(answer(frame({0xD4, 0x20, 1, 5, 0x70})).empty());
    // The same address gets its slot back; another address the next free one.
    EXPECT_EQ(answer(frame({0xBF, 0x07, 0x68})), frame({0xE7, 0x0E, 1, 0, 0x68, 0x20, 0x38, 0, 0, 0x07, 0x05, 0, 0}));
    EXPECT_EQ(answer(frame({0xBF, 0x00, 0x03})), frame({0xE7, 0x0E, 2, 0, 0x03, 0, 0, 0, 0, 0, 0, 0, 0}));
    // The values the slot answer does not carry, A3's 0x0A and the two D4 groups, are checked
    // through slot(1).
    const auto s = t.slot(1);
    EXPECT_EQ(s.address, 1000);
    EXPECT_EQ(s.f9f12, 0x0A);
    EXPECT_EQ(s.group8, 0x7F);
    EXPECT_EQ(s.group5, 0x70);
    // Slot numbers from the wire are checked.
    EXPECT_TRUE(answer(frame({0xA0, 0, 0x10})).empty());
    EXPECT_TRUE(answer(frame({0xA0, 120, 0x10})).empty());
    // Nine served loco messages plus the two rejected ones make 11, so rejected messages are still
    // recorded.
    EXPECT_EQ(t.locoMessages().size(), 11u);
}

TEST_F(TesterTest, LocoSlotsRunOutWithoutAnswer) {
    // Addresses 1 to 119 each take a slot, in order, and each gets a 14-byte answer.
    for (int a = 1; a <= 119; ++a) ASSERT_EQ(answer(frame({0xBF, std::uint8_t(a >> 7), std::uint8_t(a & 0x7F)})).size(), 14u);
    // Address 128 finds no free slot and gets no answer.
    EXPECT_TRUE(answer(frame({0xBF, 0x01, 0x00})).empty());
    // Address 5 already holds slot 5 from the loop, so byte 2 of its answer is 5.
    EXPECT_EQ(answer(frame({0xBF, 0x00, 0x05}))[2], 5);
}

TEST_F(TesterTest, LocoDataFormatReadWriteAndCode) {
    // Address 1000 = 0x03E8 appears as 0xE8, 0x03 in the read answer.
    EXPECT_EQ(answer(locoFormat(0x0D, 1000)),
              packed15({0xED, 0x0F, 0x01, 0x49, 0x42, 0x0D, 0, 0xE8, 0x03, 0, 0, 0, 0, 0}));
    EXPECT_EQ(answer(locoFormat(0x0C, 1000, 0x85, 0x02)), ack6D(0x7F));
    EXPECT_EQ(t.locoDataFormat(1000), (std::pair<int, int>{0x85, 0x02}));
    EXPECT_EQ(answer(locoFormat(0x0D, 1000)),
              packed15({0xED, 0x0F, 0x01, 0x49, 0x42, 0x0D, 0, 0xE8, 0x03, 0x85, 0x02, 0, 0, 0}));
    // A ReplyCode knob on reads turns the data answer into ack6D with the knob's code.
    t.addKnob({.kind = sim::KnobKind::ReplyCode, .sel = {.family = sim::Family::LocoFormatRead}, .arg = 0x33});
    EXPECT_EQ(answer(locoFormat(0x0D, 1000)), ack6D(0x33));
}

TEST_F(TesterTest, LncvModules) {
    struct Step {
        Bytes sent;
        Bytes answer;
    };
    // The steps run in order on one tester, so each depends on the state left by the ones before
    // it.
    const Step steps[] = {
        {lncv(0x21, 5820, 0, 0, 0x80), packed15({0xED, 0x0F, 0x01, 0x05, 0x00, 0x21, 0, 0xBC, 0x16, 0, 0, 1, 0, 0})},
        {lncv(0x21, 5820, 3, 0, 0), ack6D(0x01)},  // the module lacks LNCV 3
        {lncv(0x20, 5820, 3, 456, 0), ack6D(0x7F)},
        {lncv(0x21, 5820, 3, 0, 0), packed15({0xED, 0x0F, 0x01, 0x05, 0x00, 0x21, 0, 0xBC, 0x16, 3, 0, 0xC8, 1, 0})},
        {lncv(0x21, 5820, 0, 0, 0x40), {}},  // end: none awaited
        {lncv(0x21, 1234, 0, 0, 0x80), {}},  // no module with that article
        {lncv(0x20, 1234, 1, 5, 0), {}},
    };
    bool startedSeen = false;
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(answer(steps[i].sent), steps[i].answer);
        // Sampled right after the start step, because the end step (0x40) clears it again, as
        // checked below.
        if (i == 0) startedSeen = t.lncvProgramming(5820);
    }
    EXPECT_TRUE(startedSeen);
    EXPECT_FALSE(t.lncvProgramming(5820));
    // The value 456 was written in step 3; step 4 read it back as 0xC8, 0x01 (456 = 0x01C8).
    EXPECT_EQ(t.lncv(5820, 3), 456);
    // -1 stands for an LNCV of a module the tester does not have.
    EXPECT_EQ(t.lncv(1234, 1), -1);

    t.addLncvModule(1234);
    t.setLncv(1234, 7, 0xFFFF);
    // Once module 1234 exists, the value 0xFFFF reads back as 0xFF, 0xFF.
    EXPECT_EQ(answer(lncv(0x21, 1234, 7, 0, 0)),
              packed15({0xED, 0x0F, 0x01, 0x05, 0x00, 0x21, 0, 0xD2, 0x04, 7, 0, 0xFF, 0xFF, 0}));
}

// None of these switch commands is answered; their effect shows only in tester state. The two 0x46
// bring stopGoCount to 2.
TEST_F(TesterTest, SwitchCommands) {
    EXPECT_TRUE(answer(sw(0x45)).empty());
    EXPECT_EQ(t.mode(), 2);
    EXPECT_TRUE(answer(sw(0x46)).empty());
    EXPECT_TRUE(answer(sw(0x46)).empty());
    EXPECT_EQ(t.stopGoCount(), 2);
    EXPECT_TRUE(answer(sw(0x41)).empty());
    EXPECT_TRUE(t.track());
    EXPECT_TRUE(answer(sw(0x40)).empty());
    EXPECT_FALSE(t.track());
}

TEST_F(TesterTest, LogRecordsWhatWasSent) {
    send(cmd(9, 9));
    send(progWrite(800, 170, true));
    send(progRead(261));
    phase(5, {1, 2, 3});
    EXPECT_EQ(t.channelCommands(), (std::vector<std::pair<int, int>>{{9, 9}}));
    // Each access records CV, value and write flag, plus 0x0F for the write sent with true; the
    // read records value 0 and 0.
    EXPECT_EQ(t.progAccesses(), (std::vector<sim::ProgAccess>{{800, 170, true, 0x0F}, {261, 0, false, 0}}));
    ASSERT_EQ(t.dataPhases().size(), 1u);
    EXPECT_EQ(t.dataPhases()[0].command, 5);
    EXPECT_EQ(t.dataPhases()[0].bytes, (Bytes{1, 2, 3}));

    // The loop keeps the last received command entry.
    const sim::LogEntry* rx = nullptr;
    for (auto& e : t.log())
        if (e.kind == sim::LogKind::Received && e.family == sim::Family::Command) rx = &e;
    ASSERT_NE(rx, nullptr);
    // The entry prints the fixture's clock with six decimals, direction, hex bytes, then the
    // decoded command.
    EXPECT_EQ(sim::toText(*rx), "100.000000 RX   E4 0B 00 01 09 09 00 00 00 00 11  TX_Kommando (9, 9)");
    bool decoded = false;
    // The programming write is also logged in decoded form, with CV, value and the 0x0F.
    for (auto& e : t.log()) decoded |= e.text == "programming write CV800 = 170 b16 0x0F";
    EXPECT_TRUE(decoded);
}
