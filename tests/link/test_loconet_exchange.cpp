// The exchange and the receive path against a scripted line: every byte the program writes is recorded, and a
// responder decides what comes back for each complete message (by default its echo), and when.
#include "app/Program.h"
#include "link/LocoNet.h"
#include "platform/Doubles.h"
#include "platform/Pumps.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace {

using Bytes = std::vector<int>;

class ScriptPort : public plat::SerialPort {
public:
    explicit ScriptPort(plat::Pump& pump) : pump_(pump) {
        pump_.addPoller(this, [this](double t) { deliver(t); });
    }
    ~ScriptPort() override { pump_.removePollers(this); }

    bool setCommPort(int n) override { return n >= 1 && !open ? (port_ = n, true) : false; }
    int commPort() const override { return port_; }
    bool setPortOpen(bool o) override { return open = o, true; }
    bool portOpen() const override { return open; }
    bool output(std::uint8_t byte) override {
        if (!open) return false;
        written.push_back(byte);
        frame_.push_back(byte);
        if (frame_.size() == frameLength()) {
            const Bytes msg = frame_;
            frame_.clear();
            frames.push_back(msg);
            Bytes back = responder ? responder(msg) : msg;
            queue(back, delay);
        }
        return true;
    }
    QByteArray input() override {
        QByteArray r = in_;
        in_.clear();
        return r;
    }
    int commEvent() const override { return event; }

    // Bytes to arrive `after` seconds from now.
    void queue(const Bytes& bytes, double after = 0.0) {
        for (int b : bytes) due_.push_back({pump_.now() + after, b});
    }

    bool open = true;
    int event = plat::comEvReceive;
    double delay = 0.0;
    Bytes written;
    std::vector<Bytes> frames;
    std::function<Bytes(const Bytes&)> responder;  // default: the echo alone

private:
    std::size_t frameLength() const {
        const int op = frame_.front();
        if (op >= 0xE0) return frame_.size() >= 2 ? static_cast<std::size_t>(frame_[1]) : 99;
        if (op >= 0xC0) return 6;
        if (op >= 0xA0) return 4;
        return 2;
    }
    void deliver(double t) {
        while (!due_.empty() && due_.front().first <= t) {
            in_.append(static_cast<char>(due_.front().second));
            due_.pop_front();
        }
        if (!in_.isEmpty() && onComm) onComm();
    }

    plat::Pump& pump_;
    int port_ = 1;
    Bytes frame_;
    QByteArray in_;
    std::deque<std::pair<double, int>> due_;
};

int checksum(const Bytes& b) {
    int c = 0xFF;
    for (int x : b) c ^= x;
    return c;
}
Bytes framed(Bytes b) {
    b.push_back(checksum(b));
    return b;
}
Bytes concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// 14-byte answers as the tester frames them.
Bytes progAnswer(int status, int value) {
    return framed({0xE7, 0x0E, 0x7C, 0, status, 0, 0, 0, (value & 0x80) ? 2 : 0, 0, value & 0x7F, 0, 0});
}
Bytes slotAnswer(int slot, int dirf, int snd) {
    return framed({0xE7, 0x0E, slot, 0, 3, 0, dirf, 0, 0, 0, snd, 0, 0});
}
Bytes queryAnswer(int b7, int b8) { return framed({0xE7, 0x0E, 0x01, 0x49, 0x42, 6, 0, b7, b8, 0, 0, 0, 0}); }
Bytes longAck(int code) { return framed({0xB4, 0x6D, code}); }

class LocoNetExchange : public ::testing::Test {
protected:
    LocoNetExchange() {
        PlatformServices s;
        auto p = std::make_unique<plat::VirtualPump>();
        pump = p.get();
        auto sp = std::make_unique<ScriptPort>(*p);
        port = sp.get();
        s.pump = std::move(p);
        s.serial = std::move(sp);
        s.boxes = std::make_unique<plat::ScriptedMessageBoxes>();
        s.dialogs = std::make_unique<plat::ScriptedFileDialogs>();
        s.exit = std::make_unique<plat::TestExit>();
        s.programDir = "/nonexistent";
        prg = std::make_unique<Program>(std::move(s));
    }
    LocoNet& ln() { return prg->LocoNet(); }
    // Answer every message with its echo followed by `answer`.
    void answerWith(const Bytes& answer) {
        port->responder = [answer](const Bytes& m) { return concat(m, answer); };
    }
    // Loads a 7-byte switch message for SendLN(5, ...).
    void loadSwitch(int code) {
        ln().eraseTxBuf();
        const int b[] = {0xE5, 0x07, 0x01, 0x49, 0x42, code};
        for (int i = 0; i < 6; ++i) ln().LN_TxBuf[i] = b[i];
    }

    plat::VirtualPump* pump = nullptr;
    ScriptPort* port = nullptr;
    std::unique_ptr<Program> prg;
};

// ---- framing and echo -----------------------------------------------------------------------------------

TEST_F(LocoNetExchange, FramesWithChecksumOneByteAtATimeAndComparesOnlyBytesBeforeTheLastDataByte) {
    // (altered echo byte, expected result) for a 7-byte message, len 5.
    const struct {
        int k;
        bool ok;
    } cases[] = {{-1, true}, {0, false}, {2, false}, {4, false}, {5, true}, {6, true}};
    for (const auto& c : cases) {
        port->responder = [k = c.k](Bytes m) {
            if (k >= 0) m[k] ^= 0x01;
            return m;
        };
        port->written.clear();
        loadSwitch(0x41);
        EXPECT_EQ(ln().SendLN(5, 0, 3), c.ok) << "altered byte " << c.k;
        EXPECT_EQ(port->written, (Bytes{0xE5, 0x07, 0x01, 0x49, 0x42, 0x41, 0x56}));
        EXPECT_EQ(ln().LN_TxBuf[6], 0x56);
        EXPECT_EQ(ln().LN_RxCount, 7);
    }
}

TEST_F(LocoNetExchange, AnswerIsCopiedAfterTheEchoAndOnlyItsOwnLengthIsOverwritten) {
    ln().LN_Answer.fill(0x55);
    const Bytes ack = longAck(0x7F);
    answerWith(concat(ack, {5, 6}));
    loadSwitch(0x41);
    EXPECT_TRUE(ln().SendLN(5, 4, 3));
    EXPECT_EQ(ln().LN_Answer[0], 0xB4);
    EXPECT_EQ(ln().LN_Answer[3], ack[3]);
    EXPECT_EQ(ln().LN_Answer[4], 0x55);  // beyond anslen: untouched

    // anslen 0: returns after the echo; the answer buffer stays as it was.
    answerWith({9, 9, 9, 9});
    loadSwitch(0x40);
    EXPECT_TRUE(ln().SendLN(5, 0, 3));
    EXPECT_EQ(ln().LN_Answer[0], 0xB4);
}

TEST_F(LocoNetExchange, WrongEchoStillCollectsTheAnswerButFails) {
    port->responder = [](Bytes m) {
        m[1] ^= 0x10;
        return concat(m, longAck(0x07));
    };
    loadSwitch(0x41);
    EXPECT_FALSE(ln().SendLN(5, 4, 3));
    EXPECT_EQ(ln().LN_Answer[2], 7);
}

// ---- time-outs on the virtual clock ---------------------------------------------------------------------

TEST_F(LocoNetExchange, TimeOutsWithoutATester) {
    port->responder = [](const Bytes&) { return Bytes{}; };
    ln().LN_Answer.fill(0x33);

    loadSwitch(0x41);
    double t0 = pump->now();
    EXPECT_FALSE(ln().SendLN(5, 0, 3));
    EXPECT_NEAR(pump->now() - t0, 3.0, 0.01);

    // The answer wait runs after a missing echo too: about twice the time-out.
    loadSwitch(0x41);
    t0 = pump->now();
    EXPECT_FALSE(ln().SendLN(5, 14, 3));
    EXPECT_NEAR(pump->now() - t0, 6.0, 0.01);

    // SendLN_Ack: 1 s for the echo, then the time-out for the first answer byte.
    int anslen = 1;
    t0 = pump->now();
    EXPECT_FALSE(ln().SendLN_Ack(anslen, 3));
    EXPECT_NEAR(pump->now() - t0, 4.0, 0.01);
    EXPECT_EQ(anslen, 1);
    EXPECT_EQ(ln().LN_Answer[0], 0x33);
}

TEST_F(LocoNetExchange, SlowPartsOfAnExchangeAreMeasuredFromTheirOwnStart) {
    // Echo at 2.5 s and the answer 2.5 s later: each wait is within its 3 s.
    port->responder = [this](const Bytes& m) {
        port->queue(m, 2.5);
        port->queue(longAck(0x04), 5.0);
        return Bytes{};
    };
    loadSwitch(0x41);
    EXPECT_TRUE(ln().SendLN(5, 4, 3));
    EXPECT_EQ(ln().LN_Answer[2], 4);

    // Echo beyond the time-out fails even when it comes later.
    port->responder = [this](const Bytes& m) {
        port->queue(m, 3.2);
        return Bytes{};
    };
    loadSwitch(0x41);
    EXPECT_FALSE(ln().SendLN(5, 0, 3));
}

TEST_F(LocoNetExchange, SendLNAckTakesTheAnswerLengthFromItsFirstByte) {
    const struct {
        Bytes answer;
        int anslen;
    } cases[] = {
        {longAck(0x7F), 4},
        {framed({0xED, 0x0F, 1, 5, 0, 0x21, 0, 1, 2, 3, 4, 5, 6, 0}), 15},
    };
    for (const auto& c : cases) {
        answerWith(concat(c.answer, {0xAA, 0xAA}));  // trailing bytes are not part of the answer
        ln().LN_Answer.fill(0x11);
        ln().eraseTxBuf();
        ln().LN_TxBuf[0] = 0xED;
        ln().LN_TxBuf[1] = 0x0F;
        int anslen = 1;
        EXPECT_TRUE(ln().SendLN_Ack(anslen, 3));
        EXPECT_EQ(anslen, c.anslen);
        for (int j = 0; j < c.anslen; ++j) EXPECT_EQ(ln().LN_Answer[j], c.answer[j]) << j;
        EXPECT_EQ(ln().LN_Answer[c.anslen], 0x11);
    }
    // No answer awaited: back right after the echo, within the 1 s echo time-out.
    answerWith(longAck(1));
    int none = 0;
    ln().LN_Answer.fill(0x11);
    const double t0 = pump->now();
    EXPECT_TRUE(ln().SendLN_Ack(none, 3));
    EXPECT_LT(pump->now() - t0, 1.0);
    EXPECT_EQ(none, 0);
    EXPECT_EQ(ln().LN_Answer[0], 0x11);
}

// ---- port and nesting -----------------------------------------------------------------------------------

TEST_F(LocoNetExchange, ClosedPortFailsAtOnce) {
    port->open = false;
    loadSwitch(0x41);
    const double t0 = pump->now();
    EXPECT_FALSE(ln().SendLN(5, 14, 3));
    int anslen = 1;
    EXPECT_FALSE(ln().SendLN_Ack(anslen, 3));
    int v = 5, st = 0;
    EXPECT_FALSE(ln().read_cv_tx(1, v, st));
    EXPECT_LT(pump->now() - t0, 0.01);
    EXPECT_TRUE(port->written.empty());
}

// A handler without its job guard, raised while an exchange waits: in a release build every kind of
// exchange is refused (and counted) without touching the running one; a debug build stops at once.
TEST_F(LocoNetExchange, ExchangeStartedDuringAWaitIsRefusedWithoutTouchingTheRunningOne) {
    const struct {
        const char* name;
        std::function<bool(LocoNet&)> start;
    } nested[] = {
        {"CV read", [](LocoNet& l) { int v = 0, st = 0; return l.read_cv_tx(99, v, st); }},
        {"track switch", [](LocoNet& l) { return l.Gleis_Schalten(1); }},
        {"bare exchange", [](LocoNet& l) { return l.SendLN(5, 0, 3); }},
        {"LNCV read", [](LocoNet& l) { int v = 0, f = 0; return l.LNCV_Anfrage(6341, 1, v, f); }},
        {"channel command", [](LocoNet& l) { int r = 0; return l.TX_Cmd(9, 9, r) || r != -1; }},
        {"ack poll", [](LocoNet& l) { int r = 0; return l.TX_AckAbfrage(1, r) || r != -1; }},
        {"data phase", [](LocoNet& l) { const int d[] = {1, 2}; int r = 0; return l.TX_SendDat(5, d, 2, r); }},
        {"block read", [](LocoNet& l) { BlockArray b{}; int r = 0; return l.TX_ReadBlock(0x0B, b, 3, r); }},
    };
    // The running exchange: a CV read that the tester answers late, so it waits and pumps; a pumped
    // event starts the nested one.
    const auto run = [this](const std::function<bool(LocoNet&)>& start) {
        port->frames.clear();
        port->responder = [this](const Bytes& m) {
            port->queue(concat(m, progAnswer(0, 42)), 0.5);
            return Bytes{};
        };
        const int refusedBefore = ln().refusedExchanges();
        bool fired = false;
        bool nestedResult = true;
        pump->addPoller(&fired, [&](double) {
            if (fired) return;
            fired = true;
            nestedResult = start(ln());
        });
        int value = 0;
        int status = -1;
        EXPECT_TRUE(ln().read_cv_tx(8, value, status));
        pump->removePollers(&fired);
        EXPECT_TRUE(fired);
        EXPECT_FALSE(nestedResult);
        EXPECT_EQ(ln().refusedExchanges(), refusedBefore + 1);
        ASSERT_EQ(port->frames.size(), 1u);
        EXPECT_EQ(port->frames[0][7], 8);
        EXPECT_EQ(value, 42);
        EXPECT_EQ(status, 0);
        // After the first exchange the link works again.
        port->responder = nullptr;
        EXPECT_TRUE(ln().Gleis_Schalten(1));
        EXPECT_EQ(ln().refusedExchanges(), refusedBefore + 1);
    };
    for (const auto& n : nested) {
        SCOPED_TRACE(n.name);
        EXPECT_DEBUG_DEATH(run(n.start), "exchange started while another one waits");
    }
}

// ---- receive path ---------------------------------------------------------------------------------------

TEST_F(LocoNetExchange, StatusWatcherActsOnlyOnTheExactSequence) {
    std::vector<std::pair<int, int>> seen;
    ln().onStatus = [&](int t, int v) { seen.emplace_back(t, v); };
    const struct {
        Bytes stream;
        std::vector<std::pair<int, int>> expect;
    } cases[] = {
        {{0xE5, 0x07, 0x09, 0x01, 0x00, 0x20, 0x35}, {{0, 0x20}}},
        {{0xE5, 0x07, 0x09, 0x01, 0x01, 0x41, 0x55}, {{1, 0x41}}},
        // The echo of a tester command starts a candidate that does not match.
        {{0xE5, 0x07, 0x01, 0x49, 0x42, 0x41, 0x56}, {}},
        // A 0xE5 inside a candidate does not restart it ...
        {{0xE5, 0xE5, 0x07, 0x09, 0x01, 0x00, 0x08}, {}},
        // ... but one as its fifth byte starts the next candidate.
        {{0xE5, 0x00, 0x00, 0x00, 0x00, 0xE5, 0x07, 0x09, 0x01, 0x00, 0x08}, {{0, 0x08}}},
        // In the middle of other traffic.
        {{0xE7, 0x0E, 0xE5, 0x07, 0x09, 0x01, 0x00, 0x20, 0x35, 0x01, 0x02}, {{0, 0x20}}},
    };
    for (const auto& c : cases) {
        seen.clear();
        ln().LN_RxCount = 0;
        ln().LN_StatusCollect = false;
        for (int b : c.stream) ln().receiveByte(b);
        EXPECT_EQ(seen, c.expect);
        EXPECT_EQ(ln().LN_RxCount, static_cast<int>(c.stream.size()));  // status bytes count like others
    }
}

TEST_F(LocoNetExchange, ReceiveEventHandlesOnlyDataAndAppendsInOrder) {
    const int events[] = {1001, 1004, 3, 6, 0};
    for (int e : events) {
        port->event = e;
        port->queue({0xE5, 0x07, 0x09, 0x01, 0x00, 0x20});
        pump->pumpOnce();
        EXPECT_EQ(ln().LN_RxCount, 0) << e;
        port->input();  // drop what the ignored event left unread
    }
    int shown = 0;
    ln().onStatus = [&](int, int) { ++shown; };
    port->event = plat::comEvReceive;
    port->queue({0xE5, 0x07, 0x09, 0x01, 0x00, 0x20});
    pump->pumpOnce();
    EXPECT_EQ(ln().LN_RxCount, 6);
    EXPECT_EQ(ln().LN_RxBuf[5], 0x20);
    EXPECT_EQ(shown, 1);
}

TEST_F(LocoNetExchange, ReceiveCountStopsAt1024AndTheLastEntryTakesTheNewestByte) {
    for (int i = 0; i < 1025; ++i) ln().receiveByte(i & 0x7F);
    EXPECT_EQ(ln().LN_RxCount, 1024);
    EXPECT_EQ(ln().LN_RxBuf[1023], 1023 & 0x7F);
    EXPECT_EQ(ln().LN_RxBuf[1024], 1024 & 0x7F);
    ln().receiveByte(0x66);
    EXPECT_EQ(ln().LN_RxCount, 1024);
    EXPECT_EQ(ln().LN_RxBuf[1024], 0x66);
}

TEST_F(LocoNetExchange, AStatusMessageBetweenMessagesIsShownAndKeptOutOfEchoAndAnswer) {
    const Bytes status = {0xE5, 0x07, 0x09, 0x01, 0x00, 0x20, 0x35};
    const Bytes ack = longAck(0x09);
    struct Case {
        const char* where;
        std::function<Bytes(const Bytes&)> stream;
    } cases[] = {
        {"between echo and answer", [&](const Bytes& m) { return concat(concat(m, status), ack); }},
        {"before the echo", [&](const Bytes& m) { return concat(concat(status, m), ack); }},
        {"two of them", [&](const Bytes& m) { return concat(concat(concat(m, status), status), ack); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        int shown = 0;
        ln().onStatus = [&](int t, int v) { shown += (t == 0 && v == 0x20); };
        port->responder = c.stream;
        loadSwitch(0x41);
        EXPECT_TRUE(ln().SendLN(5, 4, 3));
        EXPECT_GE(shown, 1);
        EXPECT_EQ(ln().LN_RxCount, 7 + 4);
        EXPECT_TRUE(ln().answerArrived());
        EXPECT_EQ(ln().LN_Answer[0], 0xB4);
        EXPECT_EQ(ln().LN_Answer[2], 9);
    }
}

// An answer whose checksum does not close it is no answer; bytes of a status message that cut into a
// message are still seen by the watcher, and the garbled answer they make is refused.
TEST_F(LocoNetExchange, AGarbledAnswerIsNoAnswer) {
    ln().LN_Answer.fill(0x11);
    int shown = 0;
    ln().onStatus = [&](int t, int v) { shown += (t == 0 && v == 0x20); };
    struct Case {
        const char* what;
        Bytes answer;
    } cases[] = {
        {"one bit flipped", [] { Bytes a = longAck(0x09); a[2] ^= 0x40; return a; }()},
        {"status inside the answer", concat({0xB4, 0x41}, {0xE5, 0x07, 0x09, 0x01, 0x00, 0x20, 0x35})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        answerWith(c.answer);
        loadSwitch(0x41);
        EXPECT_TRUE(ln().SendLN(5, 4, 3));  // the echo came
        EXPECT_FALSE(ln().answerArrived());
        EXPECT_EQ(ln().LN_Answer[0], 0x11) << "the last good answer stays";
    }
    EXPECT_EQ(shown, 1);
}

// ---- senders without their answer -----------------------------------------------------------------------

TEST_F(LocoNetExchange, SendersDoNotPassThePreviousAnswerOffAsFresh) {
    // First a complete exchange of each kind fills LN_Answer; then the tester echoes but never answers.
    int value = 0, status = 0;
    answerWith(progAnswer(0, 133));
    ASSERT_TRUE(ln().read_cv_tx(1, value, status));
    ASSERT_EQ(value, 133);

    port->responder = nullptr;  // echo only
    value = 7;
    status = 0;
    EXPECT_TRUE(ln().read_cv_tx(1, value, status));  // the echo came: the message did go out
    EXPECT_EQ(value, 7);
    EXPECT_EQ(status, 2);  // "keine Antwort"

    value = 9;
    status = 0;
    EXPECT_TRUE(ln().write_cv_tx(1, value, 0, status));
    EXPECT_EQ(value, 9);
    EXPECT_EQ(status, 2);

    // Loco request: the slot and the displays stay.
    answerWith(slotAnswer(5, 0x30, 0x0F));
    int slot = 0;
    ASSERT_TRUE(ln().Lok_Slot_anfordern(slot, 3));
    ASSERT_EQ(slot, 5);
    int shownDir = -1, shownDirf = -1, shownSnd = -1;
    ln().Richtung_anzeigen = [&](int d) { shownDir = d; };
    ln().Funktionen_anzeigen = [&](int d, int s) { shownDirf = d, shownSnd = s; };
    port->responder = nullptr;
    slot = 11;
    EXPECT_TRUE(ln().Lok_Slot_anfordern(slot, 4));
    EXPECT_EQ(slot, 11);
    EXPECT_EQ(ln().Lok_Richtung, 1);
    EXPECT_EQ(shownDir, -1);
    EXPECT_EQ(shownDirf, -1);
    EXPECT_EQ(shownSnd, -1);

    // Version and identification: the texts stay; the result is the echo's.
    answerWith(queryAnswer(0x34, 0x12));
    ASSERT_TRUE(ln().TX_Version_lesen());
    ASSERT_EQ(ln().TX_Version, "1.234");
    port->responder = nullptr;
    const QString info = ln().TX_Info;
    EXPECT_TRUE(ln().TX_Version_lesen());
    EXPECT_TRUE(ln().TX_Info_lesen());
    EXPECT_EQ(ln().TX_Version, "1.234");
    EXPECT_EQ(ln().TX_Info, info);

    // No echo and no answer: the result is False and the outputs still keep their values.
    port->responder = [](const Bytes&) { return Bytes{}; };
    value = 7;
    status = 0;
    EXPECT_FALSE(ln().read_cv_tx(1, value, status));
    EXPECT_EQ(value, 7);
    EXPECT_EQ(status, 2);
    EXPECT_FALSE(ln().TX_Version_lesen());
    EXPECT_EQ(ln().TX_Version, "1.234");
}

TEST_F(LocoNetExchange, LncvAndLocoDataFormatWithoutAnswerReportMinusOne) {
    // A 15-byte reply first, so a stale decode would show its value.
    answerWith(framed({0xED, 0x0F, 1, 5, 0, 0x21, 0x10, 0x3C, 0x16, 3, 0, 0x48, 0x01, 0}));
    int value = 0, flags = 0;
    ASSERT_TRUE(ln().LNCV_Anfrage(5820, 3, value, flags));
    ASSERT_EQ(value, 456);

    port->responder = nullptr;
    value = 17;
    flags = 0;
    EXPECT_TRUE(ln().LNCV_Anfrage(5820, 3, value, flags));  // the echo came
    EXPECT_EQ(value, 17);  // not the previous reply's 456, and not overwritten
    EXPECT_EQ(flags, -1);

    int ack = 127;
    EXPECT_TRUE(ln().LNCV_schreiben(5820, 3, 5, ack));
    EXPECT_EQ(ack, -1);

    int f1 = 0x11, f2 = 0x22;
    ack = 0;
    ln().LokDatenFormat_lesen(2, f1, f2, ack);
    EXPECT_EQ(f1, 0x11);
    EXPECT_EQ(f2, 0x22);
    EXPECT_EQ(ack, -1);

    // The end request awaits nothing: its outputs stay, and the old reply is not decoded a second time.
    answerWith(framed({0xED, 0x0F, 1, 5, 0, 0x21, 0x10, 0x3C, 0x16, 3, 0, 0x48, 0x01, 0}));
    ASSERT_TRUE(ln().LNCV_Anfrage(5820, 3, value, flags));
    port->responder = nullptr;
    value = 1;
    flags = 0x40;
    EXPECT_TRUE(ln().LNCV_Anfrage(5820, 0, value, flags));
    EXPECT_EQ(value, 1);
    EXPECT_EQ(flags, 0x40);
    EXPECT_EQ(ln().LN_Answer[11], 0xC8);
}

}  // namespace
