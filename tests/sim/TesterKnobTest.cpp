// Fault knobs, the status message, pacing and hooks of the simulated tester.
#include "SimFixture.h"

#include "PtyServer.h"

#include <algorithm>

using namespace simtest;
using sim::Family;
using sim::Knob;
using sim::KnobKind;

TEST_F(TesterTest, MessageKnobs) {
    struct Case {
        const char* name;
        Knob knob;
        Bytes now;          // output at once
        Bytes later;        // output 2 s later
        std::uint32_t param;  // TX_Parameter afterwards
    };
    const Bytes m = cmd(1, 0x21);
    Bytes altered = m;
    altered[3] ^= 0x40;
    const sim::Selector cmdSel{.family = Family::Command};
    const Case cases[] = {
        {"lose message", {.kind = KnobKind::LoseMessage, .sel = cmdSel}, {}, {}, 0},
        {"drop echo", {.kind = KnobKind::DropEcho, .sel = cmdSel}, ack(1), {}, 0x21},
        {"alter echo", {.kind = KnobKind::AlterEcho, .sel = cmdSel, .arg = 3, .flip = 0x40}, cat({altered, ack(1)}), {},
         0x21},
        {"no answer", {.kind = KnobKind::NoAnswer, .sel = cmdSel}, m, {}, 0x21},
        {"delay echo", {.kind = KnobKind::DelayEcho, .sel = cmdSel, .delay = 1.5}, {}, cat({m, ack(1)}), 0x21},
        {"delay answer", {.kind = KnobKind::DelayAnswer, .sel = cmdSel, .delay = 1.5}, m, ack(1), 0x21},
        {"forced reply",
         {.kind = KnobKind::ForcedReply, .sel = {.family = Family::Command, .command = 1, .parameter = 0x21}, .arg = 0},
         cat({m, ack(0)}), {}, 0x21},
        {"extra byte", {.kind = KnobKind::ExtraByte, .sel = cmdSel, .arg = 0x55}, cat({m, ack(1), {0x55}}), {}, 0x21},
        {"other family", {.kind = KnobKind::LoseMessage, .sel = {.family = Family::Programming}}, cat({m, ack(1)}), {},
         0x21},
        {"other parameter",
         {.kind = KnobKind::LoseMessage, .sel = {.family = Family::Command, .command = 1, .parameter = 0x22}},
         cat({m, ack(1)}), {}, 0x21},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Tester t;
        t.addKnob(c.knob);
        for (auto b : m) t.receive(b, 10.0);
        EXPECT_EQ(t.takeDue(10.0), c.now);
        EXPECT_EQ(t.takeDue(12.0), c.later);
        EXPECT_EQ(t.txParameter(), c.param);
        // Once: the next message is served normally.
        for (auto b : cmd(2, 0)) t.receive(b, 13.0);
        EXPECT_EQ(t.takeDue(13.0), cat({cmd(2, 0), ack(2)}));
    }
}

TEST_F(TesterTest, KnobSelectsTheNthOrEveryOccurrence) {
    const int nth = t.addKnob({.kind = KnobKind::ForcedReply,
                                .sel = {.family = Family::Command, .command = 9, .parameter = 9, .nth = 2},
                                .arg = 0});
    EXPECT_EQ(reply(9, 9), 9);
    EXPECT_EQ(reply(9, 1), 1);
    EXPECT_EQ(reply(9, 9), 0);
    EXPECT_EQ(reply(9, 9), 9);
    EXPECT_FALSE(t.knobPending(nth));

    const int every = t.addKnob({.kind = KnobKind::ForcedReply,
                                  .sel = {.family = Family::Command, .command = 9, .nth = 2, .every = true},
                                  .arg = 17});
    EXPECT_EQ(reply(9, 9), 9);
    EXPECT_EQ(reply(9, 3), 17);
    EXPECT_EQ(reply(9, 9), 17);
    t.clearKnob(every);
    EXPECT_EQ(reply(9, 9), 9);

    t.addKnob({.kind = KnobKind::ProgStatus,
               .sel = {.family = Family::Programming, .cv = 7, .nth = 1, .every = true},
               .arg = 4});
    EXPECT_EQ(answer(progRead(7))[4], 4);
    EXPECT_EQ(answer(progRead(8))[4], 0);
    EXPECT_EQ(answer(progWrite(7, 1))[4], 4);
    t.clearKnobs();
    EXPECT_EQ(answer(progRead(7))[4], 0);
}

TEST_F(TesterTest, AnnouncementEchoDecidesWhetherAPhaseOpens) {
    // Byte 4 is compared by the program: no phase, the data bytes are parsed (here: stray).
    t.addKnob({.kind = KnobKind::AlterEcho, .sel = {.family = Family::Announcement}, .arg = 4});
    send(announce(8, 2));
    EXPECT_TRUE(send({0x01, 0x02}).empty());
    EXPECT_TRUE(t.dataPhases().empty());
    // The last data byte and the checksum are not compared: the phase opens.
    for (int k : {9, 10}) {
        SCOPED_TRACE(k);
        t.addKnob({.kind = KnobKind::AlterEcho, .sel = {.family = Family::Announcement}, .arg = k});
        send(announce(8, 2));
        EXPECT_EQ(send({0xA5, 0xA5}), cat({{0xA5, 0xA5}, ack(255)}));
    }
    t.addKnob({.kind = KnobKind::DropEcho, .sel = {.family = Family::Announcement}});
    EXPECT_TRUE(send(announce(8, 2)).empty());
    EXPECT_EQ(t.dataPhases().size(), 2u);
}

TEST_F(TesterTest, DataPhaseKnobs) {
    struct Case {
        const char* name;
        sim::Knob knob;
        Bytes out;   // at once, for the data bytes 1 2 3
        Bytes rest;  // later, after a (9, 9) that follows
    };
    const sim::Selector phase8{.family = Family::DataPhase, .command = 8};
    const Bytes sync = cat({cmd(9, 9), ack(9)});
    // Bytes after an early end are parsed again: 2 and 3 are then stray, not echoed.
    const Case cases[] = {
        {"drop echo of byte 1", {.kind = KnobKind::DataDropEcho, .sel = phase8, .arg = 1}, {1}, sync},
        {"alter echo of byte 0", {.kind = KnobKind::DataAlterEcho, .sel = phase8, .arg = 0, .flip = 0x80}, {0x81},
         sync},
        {"delay echo of byte 2 by 1 s", {.kind = KnobKind::DataDelayEcho, .sel = phase8, .arg = 2, .delay = 1.0},
         {1, 2}, cat({{3}, sync})},
        {"delay echo of byte 2 by 0.5 s", {.kind = KnobKind::DataDelayEcho, .sel = phase8, .arg = 2, .delay = 0.5},
         {1, 2}, cat({{3}, ack(0), sync})},
        {"no closing acknowledge", {.kind = KnobKind::NoCloseAck, .sel = phase8}, {1, 2, 3}, sync},
        {"forced reply", {.kind = KnobKind::ForcedReply, .sel = phase8, .arg = 17}, cat({{1, 2, 3}, ack(17)}), sync},
        {"extra byte", {.kind = KnobKind::ExtraByte, .sel = phase8, .arg = 0x42}, cat({{1, 2, 3}, ack(0), {0x42}}),
         sync},
        {"other data command", {.kind = KnobKind::NoCloseAck, .sel = {.family = Family::DataPhase, .command = 5}},
         cat({{1, 2, 3}, ack(0)}), sync},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Tester t;
        t.addKnob(c.knob);
        const Bytes a = announce(8, 3);
        for (auto b : a) t.receive(b, 10.0);
        EXPECT_EQ(t.takeDue(10.0), a);
        Bytes out;
        for (std::uint8_t b : {1, 2, 3}) {
            t.receive(b, 10.0);
            auto d = t.takeDue(10.0);
            out.insert(out.end(), d.begin(), d.end());
        }
        EXPECT_EQ(out, c.out);
        for (auto b : cmd(9, 9)) t.receive(b, 10.1);
        EXPECT_EQ(t.takeDue(12.0), c.rest);
    }
}

// The pipe's knob that cuts a block write after its erase: every block's data is refused until "knob clear",
// and the data never reaches the bootloader's buffer.
TEST_F(TesterTest, RefuseBlockDataFromThePipe) {
    enterBootloader();
    Bytes data(512);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = std::uint8_t(i * 7);
    std::uint8_t sum = 0;
    for (auto b : data) sum ^= b;
    ASSERT_NE(sum, 77);
    EXPECT_EQ(sim::PtyServer::command(t, "knob refuse-block-data"), "ok");
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(phaseReply(5, data), 77);
    }
    EXPECT_EQ(phaseReply(8, {0x77, 0x84, 0x00}), 255) << "other data phases answered as without the knob";
    EXPECT_EQ(sim::PtyServer::command(t, "knob clear"), "ok");
    EXPECT_EQ(phaseReply(5, data), sum);
    EXPECT_EQ(t.dataBuffer(), data);
}

TEST_F(TesterTest, LineLostSilencesEverything) {
    t.setLineLost(true);
    EXPECT_TRUE(send(cmd(1, 5)).empty());
    EXPECT_EQ(t.txParameter(), 0u);
    t.sendStatus(0, 0x20);
    EXPECT_TRUE(after(1).empty());
    t.setLineLost(false);
    EXPECT_EQ(reply(1, 5), 1);
}

TEST_F(TesterTest, DecoderAbsent) {
    t.setDecoderPresent(false);
    t.setBootloaderActive(true);
    answer(sw(0x44));
    EXPECT_EQ(reply(9, 9), 0);
    EXPECT_EQ(reply(15, 0), 0);
    EXPECT_EQ(phaseReply(8, {0x77, 0x84, 0x00}), 0);
    EXPECT_EQ(answer(progRead(1))[4], 4);
}

TEST_F(TesterTest, StatusMessage) {
    t.sendStatus(0, 0x20);
    EXPECT_EQ(t.takeDue(now), (Bytes{0xE5, 0x07, 0x09, 0x01, 0x00, 0x20, 0x35}));
    t.setSockets(0x41);
    t.sendStatus(1, t.sockets());
    EXPECT_EQ(t.takeDue(now), (Bytes{0xE5, 0x07, 0x09, 0x01, 0x01, 0x41, 0x55}));

    // Not inside a message being received, nor inside a data phase: after its acknowledge.
    const Bytes m = cmd(9, 9);
    feed(Bytes(m.begin(), m.begin() + 5));
    t.sendStatus(0, 0x08);
    EXPECT_TRUE(t.takeDue(now).empty());
    feed(Bytes(m.begin() + 5, m.end()));
    EXPECT_EQ(t.takeDue(now), cat({m, ack(9), {0xE5, 0x07, 0x09, 0x01, 0x00, 0x08, 0x1D}}));

    send(announce(7, 2));
    t.sendStatus(0, 0x20);
    EXPECT_EQ(send({0x10}), Bytes{0x10});
    EXPECT_EQ(send({0x11}), cat({{0x11}, ack(0), {0xE5, 0x07, 0x09, 0x01, 0x00, 0x20, 0x35}}));

    // At a chosen position: here right after the first byte of the acknowledge.
    t.sendStatusAt(t.outputCount() + m.size() + 1, 0, 0x20);
    EXPECT_EQ(send(m), cat({m, {0xB4}, {0xE5, 0x07, 0x09, 0x01, 0x00, 0x20, 0x35}, {0x64, 0x09, 0x26}}));
}

// Changed with the inbound line clock: a message fed in one go used to count as arrived one byte time after
// it was read, whatever its length, and its echo started then. Now every byte takes its byte time inbound too.
TEST_F(TesterTest, PacingSpacesBytesAtTheLineRateBothWays) {
    const double bt = sim::ByteTime;
    t.setPacing(true);
    enterBootloader();
    const Bytes m = blockRead(117);
    ASSERT_EQ(m.size(), 11u);
    feed(m);  // all eleven bytes read at `now`
    // The checksum has arrived 11 byte times after the first byte started; the echo starts then, so its
    // first byte is through one byte time later.
    EXPECT_TRUE(t.takeDue(now + 12 * bt - 1e-9).empty());
    EXPECT_EQ(t.takeDue(now + 12 * bt + 1e-9), Bytes{m[0]});
    // Echo, 512 data bytes and the acknowledge back to back: 527 bytes from the echo's start.
    const double done = now + (11 + 527) * bt;
    EXPECT_EQ(t.takeDue(done - bt / 2).size(), 525u);
    EXPECT_EQ(t.takeDue(done + 1e-9).size(), 1u);
    // The log keeps the line clock's times, and what really happened beside them.
    const sim::LogEntry* rx = lastReceived();
    ASSERT_NE(rx, nullptr);
    EXPECT_NEAR(rx->time, now + 11 * bt, 1e-9);
    EXPECT_DOUBLE_EQ(rx->read, now);
    const auto& log = t.log();
    const auto echo = std::find_if(log.begin(), log.end(), [](auto& e) { return e.text == "echo"; });
    ASSERT_NE(echo, log.end());
    EXPECT_NEAR(echo->time, now + 12 * bt, 1e-9);
    EXPECT_DOUBLE_EQ(echo->written, now + 12 * bt + 1e-9);
    EXPECT_NE(sim::toText(*echo).find("(written "), std::string::npos);

    // A data byte costs two byte times: in, then its echo out.
    now = done + 1;
    send(announce(7, 2));
    after(0.5);
    t.receive(0x33, now);
    EXPECT_TRUE(t.takeDue(now + 2 * bt - 1e-9).empty());
    EXPECT_EQ(t.takeDue(now + 2 * bt + 1e-9), Bytes{0x33});
    // A byte read while the previous one is still on the line arrives after it.
    t.receive(0x34, now + bt / 2);
    EXPECT_EQ(t.takeDue(now + 3 * bt - 1e-9), Bytes{});
    EXPECT_EQ(t.takeDue(now + 3 * bt + 1e-9), Bytes{0x34});
}

TEST_F(TesterTest, HookRunsBeforeTheAnswer) {
    int calls = 0;
    t.addHook({Family::ProgRead, -1, -1, 7}, [&](const sim::LogEntry& e) {
        ++calls;
        EXPECT_EQ(e.a, 7);
        t.setCv(7, 99);
    });
    EXPECT_EQ(answer(progRead(8))[10], 162 & 0x7F);  // the hook did not run
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(answer(progRead(7))[10], 99);
    EXPECT_EQ(calls, 1);
}
