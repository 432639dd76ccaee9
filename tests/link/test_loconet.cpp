// The tester, loco and LNCV messages against the simulated tester: the bytes on the wire (from the tester's
// traffic log), what the tester answers and how the senders decode it, its fault knobs and the status message.
#include "app/MainWin.h"
#include "link/LocoNet.h"
#include "support/ProgramFixture.h"

#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Folds every byte into 0xFF by XOR and appends the result. Worked for the track-on bytes E5 07 01
// 49 42 41: 0xFF^0xE5 = 0x1A, then 0x1D, 0x1C, 0x55, 0x17 and 0x56, so the message closes with
// 0x56.
Bytes withChecksum(Bytes b) {
    std::uint8_t c = 0xFF;
    for (auto x : b) c ^= x;
    b.push_back(c);
    return b;
}
// Appends n zero bytes, so the padding of a long message is written as a count rather than spelled
// out.
Bytes zeros(Bytes b, int n) {
    b.insert(b.end(), static_cast<std::size_t>(n), 0);
    return b;
}

class LocoNetTest : public testsupport::ProgramTest {
protected:
    // Each test starts with the port open, so the senders reach the simulated tester and its log
    // fills.
    void SetUp() override { env.openPort(); }
    LocoNet& ln() { return prg().LocoNet(); }
    sim::Tester& tester() { return env.tester; }
    // Seconds on the pump's clock; the time-out checks below compare differences of it.
    double now() { return prg().pump().now(); }
    // The bytes of the last message the tester received.
    Bytes lastReceived() {
        // Walks the log from its newest entry back, so sent bytes are skipped and only the
        // tester's latest received message counts; an empty result means it received nothing.
        for (auto it = tester().log().rbegin(); it != tester().log().rend(); ++it)
            if (it->kind == sim::LogKind::Received) return it->bytes;
        return {};
    }
};

// ---- wire bytes of every family -------------------------------------------------------------------------

TEST_F(LocoNetTest, EveryMessageFamilyGoesOutWithItsBytesAndIsEchoed) {
    // Shared outputs for all senders; the lambdas capture them by reference, so values set in one
    // case can still be seen in later ones.
    int v = 0, st = 0, slot = 0, f1 = 0, f2 = 0, ack = 0, flags = 0;
    const Bytes prog = {0xED, 0x1F, 0x01, 0x49, 0x42};
    const Bytes query = {0xED, 0x0F, 0x01, 0x49, 0x42};
    // Each case names a sender, calls it and gives the bytes the tester must have received,
    // checksum excluded; withChecksum adds it at comparison time.
    const struct {
        const char* what;
        std::function<bool()> send;
        Bytes bytes;  // before the checksum
    } cases[] = {
        {"track on", [&] { return ln().Gleis_Schalten(1); }, {0xE5, 0x07, 0x01, 0x49, 0x42, 0x41}},
        {"track off", [&] { return ln().Gleis_Schalten(0); }, {0xE5, 0x07, 0x01, 0x49, 0x42, 0x40}},
        {"mode 2", [&] { return ln().Modus_Schalten(2); }, {0xE5, 0x07, 0x01, 0x49, 0x42, 0x45}},
        {"stop/go", [&] { return ln().StopGo_senden(); }, {0xE5, 0x07, 0x01, 0x49, 0x42, 0x46}},
        {"read CV 1", [&] { return ln().read_cv_tx(1, v, st); },
         zeros({0xED, 0x1F, 0x01, 0x49, 0x42, 0x71, 0x72, 0x01, 0x00, 0x00, 0x70, 0, 0, 0, 0, 0x10}, 14)},
        {"read CV 1024", [&] { return ln().read_cv_tx(1024, v, st); },
         zeros({0xED, 0x1F, 0x01, 0x49, 0x42, 0x71, 0x72, 0x00, 0x04, 0x00, 0x70, 0, 0, 0, 0, 0x10}, 14)},
        {"read CV 200", [&] { return ln().read_cv_tx(200, v, st); },
         zeros({0xED, 0x1F, 0x01, 0x49, 0x42, 0x73, 0x72, 0x48, 0x00, 0x00, 0x70, 0, 0, 0, 0, 0x10}, 14)},
        {"write CV 29 := 255",
         [&] {
             // write_cv_tx takes the value by reference, so it is reset before every call. The CV
             // number goes out low byte first (29 as 1D 00, 800 as 20 03) and the value's low
             // seven bits in the next byte (170 as 0x2A).
             v = 255;
             return ln().write_cv_tx(29, v, 0, st);
         },
         zeros({0xED, 0x1F, 0x01, 0x49, 0x42, 0x79, 0x71, 0x1D, 0x00, 0x7F, 0x70, 0, 0, 0, 0, 0x10, 0x00}, 13)},
        {"write CV 800 := 170 mode 1",
         [&] {
             v = 170;
             return ln().write_cv_tx(800, v, 1, st);
         },
         zeros({0xED, 0x1F, 0x01, 0x49, 0x42, 0x79, 0x71, 0x20, 0x03, 0x2A, 0x70, 0, 0, 0, 0, 0x10, 0x0F}, 13)},
        {"loco 3", [&] { return ln().Lok_Slot_anfordern(slot, 3); }, {0xBF, 0x00, 0x03}},
        {"loco 1000", [&] { return ln().Lok_Slot_anfordern(slot, 1000); }, {0xBF, 0x07, 0x68}},
        {"speed", [&] { return ln().Lok_Speed_senden(2, 50); }, {0xA0, 0x02, 0x32}},
        {"dirf", [&] { return ln().Lok_DirF_senden(2, 1, 1, 0, 0, 0, 1); }, {0xA1, 0x02, 0x38}},
        {"snd", [&] { return ln().Lok_Snd_senden(2, 1, 0, 1, 1); }, {0xA2, 0x02, 0x0D}},
        {"F9-F12", [&] { return ln().Lok_F9F12_senden(2, 0, 1, 0, 1); }, {0xA3, 0x02, 0x0A}},
        {"function group", [&] { return ln().Lok_FX_senden(2, 8, 0x41); }, {0xD4, 0x20, 0x02, 0x08, 0x41}},
        {"version", [&] { return ln().TX_Version_lesen(); }, zeros({0xED, 0x0F, 0x01, 0x49, 0x42, 0x06}, 8)},
        {"identification", [&] { return ln().TX_Info_lesen(); }, zeros({0xED, 0x0F, 0x01, 0x49, 0x42, 0x07}, 8)},
        {"loco data format read", [&] { return ln().LokDatenFormat_lesen(0x1A5, f1, f2, ack); },
         {0xED, 0x0F, 0x01, 0x49, 0x42, 0x0D, 0x01, 0x25, 0x01, 0, 0, 0, 0, 0}},
        {"loco data format write",
         [&] {
             // The data formats are in-out arguments; 0x85 goes out as 0x05 with 0x04 set in the
             // byte before the address, carrying its bit 7.
             f1 = 0x85;
             f2 = 0x03;
             return ln().LokDatenFormat_schreiben(2, f1, f2, ack);
         },
         {0xED, 0x0F, 0x01, 0x49, 0x42, 0x0C, 0x04, 0x02, 0x00, 0x05, 0x03, 0, 0, 0}},
        {"LNCV read",
         [&] {
             // LNCV 5820 is 0x16BC: it goes out as 3C 16 with bit 0 of the preceding byte set for
             // the stripped bit 7 of 0xBC. The 0x1234 case has no bit 7 to carry, so that byte
             // stays 0x00.
             v = 0;
             flags = 0;
             return ln().LNCV_Anfrage(5820, 3, v, flags);
         },
         {0xED, 0x0F, 0x01, 0x05, 0x00, 0x21, 0x01, 0x3C, 0x16, 0x03, 0x00, 0x00, 0x00, 0x00}},
        {"LNCV read, other article",
         [&] {
             v = 0;
             flags = 0;
             return ln().LNCV_Anfrage(0x1234, 3, v, flags);
         },
         {0xED, 0x0F, 0x01, 0x05, 0x00, 0x21, 0x00, 0x34, 0x12, 0x03, 0x00, 0x00, 0x00, 0x00}},
        {"LNCV start",
         [&] {
             // Flags 0x80 turns the flag byte into 0x41 and puts the value 1 at the value
             // position. Flags 0x40 below instead ends up in the last data byte.
             v = 1;
             flags = 0x80;
             return ln().LNCV_Anfrage(5820, 0, v, flags);
         },
         {0xED, 0x0F, 0x01, 0x05, 0x00, 0x21, 0x41, 0x3C, 0x16, 0x00, 0x00, 0x01, 0x00, 0x00}},
        {"LNCV end",
         [&] {
             v = 0;
             flags = 0x40;
             return ln().LNCV_Anfrage(5820, 0, v, flags);
         },
         {0xED, 0x0F, 0x01, 0x05, 0x00, 0x21, 0x01, 0x3C, 0x16, 0x00, 0x00, 0x00, 0x00, 0x40}},
        {"LNCV write 200", [&] { return ln().LNCV_schreiben(5820, 0x103, 200, ack); },
         {0xED, 0x0F, 0x01, 0x05, 0x00, 0x20, 0x11, 0x3C, 0x16, 0x03, 0x01, 0x48, 0x00, 0x00}},
    };
    // Every sender must report success and leave exactly its own framed bytes as the newest
    // received message.
    for (const auto& c : cases) {
        EXPECT_TRUE(c.send()) << c.what;
        const Bytes got = lastReceived();
        EXPECT_EQ(got, withChecksum(c.bytes)) << c.what;
    }
    // Besides matching bytes, the tester's own checksum check must accept every message it
    // received during the whole run.
    for (const auto& e : tester().log()) {
        if (e.kind == sim::LogKind::Received) {
            EXPECT_TRUE(e.checksumOk) << sim::toText(e);
        }
    }
}

// Checksums traced by hand. For read CV 1 the bytes ED 1F 01 49 42 71 72 01 00 00 70 ... 10 fold
// from 0xFF to 0x65, and the zero padding leaves that unchanged. For mode 0 the first five bytes
// fold to 0x17, so 0x54 means the data byte is 0x43.
TEST_F(LocoNetTest, WorkedChecksums) {
    int v = 0, st = 0;
    ln().read_cv_tx(1, v, st);
    EXPECT_EQ(lastReceived().back(), 0x65);
    v = 170;
    ln().write_cv_tx(800, v, 1, st);
    EXPECT_EQ(lastReceived().back(), 0x69);
    ln().Modus_Schalten(0);
    EXPECT_EQ(lastReceived().back(), 0x54);
}

// The port's receive event belongs to the link alone: a wrapper put around it (the update benchmark
// times the program from it) still sees every byte after the main window was built.
TEST_F(LocoNetTest, TheMainWindowLeavesThePortsReceiveEventToTheLink) {
    int raised = 0;
    // Keeps the handler the link installed, so the wrapper can count calls and still pass every
    // byte on.
    auto inner = env.port->onComm;
    ASSERT_TRUE(inner);
    env.port->onComm = [&raised, inner] {
        ++raised;
        inner();
    };
    // Building the main window must not replace the port's receive handler; otherwise raised would
    // stay 0 after the exchange.
    prg().MainWin();
    int reply = 0;
    ASSERT_TRUE(ln().TX_Cmd(20, 85, reply));
    EXPECT_GT(raised, 0);
}

// ---- answers --------------------------------------------------------------------------------------------

TEST_F(LocoNetTest, ProgrammingTrackValuesAndStatuses) {
    // The value preset in the tester must come back with status 0 through the programming-track
    // read.
    ASSERT_TRUE(tester().setCv(5, 133));
    int v = 0, st = -1;
    EXPECT_TRUE(ln().read_cv_tx(5, v, st));
    EXPECT_EQ(v, 133);
    EXPECT_EQ(st, 0);

    v = 200;
    EXPECT_TRUE(ln().write_cv_tx(600, v, 0, st));
    EXPECT_EQ(st, 0);
    EXPECT_EQ(v, 200);  // the value the answer carries
    EXPECT_EQ(tester().cv(600), 200);

    // Statuses are handed on unchanged with a true result.
    for (int status : {2, 3, 4}) {
        // Each knob makes the tester answer one programming message with the given status; the
        // sender still returns true.
        tester().addKnob(
            {.kind = sim::KnobKind::ProgStatus, .sel = {.family = sim::Family::Programming}, .arg = status});
        EXPECT_TRUE(ln().read_cv_tx(5, v, st));
        EXPECT_EQ(st, status);
    }
    // With no decoder present the tester answers with status 4, the same code as the last knob.
    tester().setDecoderPresent(false);
    EXPECT_TRUE(ln().read_cv_tx(5, v, st));
    EXPECT_EQ(st, 4);
}

TEST_F(LocoNetTest, LocoRequestShowsDirectionAndFunctionsOfTheSlot) {
    int dir = -1, dirf = -1, snd = -1;
    // Display hooks record what the loco request reports; before the first request they hold -1.
    ln().Richtung_anzeigen = [&](int d) { dir = d; };
    ln().Funktionen_anzeigen = [&](int a, int b) { dirf = a, snd = b; };
    int slot = 0;
    // Address 1000 goes out as 07 68 (1000 >> 7 and 1000 & 0x7F), and the slot number the tester
    // allocated comes back.
    ASSERT_TRUE(ln().Lok_Slot_anfordern(slot, 1000));
    EXPECT_EQ(tester().slotOf(1000), slot);
    EXPECT_EQ(dir, 0);
    EXPECT_EQ(ln().Lok_Richtung, 0);

    EXPECT_TRUE(ln().Lok_Speed_senden(slot, 77));
    EXPECT_TRUE(ln().Lok_DirF_senden(slot, 1, 1, 0, 0, 0, 1));
    EXPECT_TRUE(ln().Lok_Snd_senden(slot, 1, 0, 0, 1));
    EXPECT_TRUE(ln().Lok_FX_senden(slot, 9, 0x7F));
    EXPECT_EQ(tester().slot(slot).speed, 77);
    EXPECT_EQ(tester().slot(slot).group9, 0x7F);

    // A second request for the same address must return the same slot. The direction and function
    // bytes sent in between come back in the slot answer and reach the hooks.
    int again = 0;
    ASSERT_TRUE(ln().Lok_Slot_anfordern(again, 1000));
    EXPECT_EQ(again, slot);
    EXPECT_EQ(ln().Lok_Richtung, 1);
    EXPECT_EQ(dir, 1);
    EXPECT_EQ(dirf, 0x38);
    EXPECT_EQ(snd, 0x09);
}

TEST_F(LocoNetTest, QueriesBuildTheirTexts) {
    tester().setVersion(0x21, 0x0C);
    // The identification text is the five bytes as upper-case hex, two digits each.
    tester().setIdentification({0x4B, 0x56, 0x01, 0x00, 0x2A});
    EXPECT_TRUE(ln().TX_Version_lesen());
    EXPECT_EQ(ln().TX_Version, "2.1012");
    EXPECT_TRUE(ln().TX_Info_lesen());
    EXPECT_EQ(ln().TX_Info, "4B5601002A");
}

TEST_F(LocoNetTest, LocoDataFormatRoundTripAndAcknowledgeCode) {
    // ack starts at -5, so a result of 0x7F proves the acknowledge was written.
    int f1 = 0x85, f2 = 0x03, ack = -5;
    EXPECT_TRUE(ln().LokDatenFormat_schreiben(300, f1, f2, ack));
    EXPECT_EQ(ack, 0x7F);
    EXPECT_EQ(tester().locoDataFormat(300), std::make_pair(0x85, 0x03));

    f1 = f2 = 0;
    EXPECT_TRUE(ln().LokDatenFormat_lesen(300, f1, f2, ack));
    EXPECT_EQ(f1, 0x85);  // bit 7 restored
    EXPECT_EQ(f2, 0x03);
    EXPECT_EQ(ack, 0);

    // A reply-code knob makes the tester refuse the format read with 0x23: that code reaches ack,
    // and f1 keeps what the caller put in.
    tester().addKnob({.kind = sim::KnobKind::ReplyCode, .sel = {.family = sim::Family::LocoFormatRead}, .arg = 0x23});
    f1 = 0x11;
    EXPECT_TRUE(ln().LokDatenFormat_lesen(300, f1, f2, ack));
    EXPECT_EQ(ack, 0x23);
    EXPECT_EQ(f1, 0x11);
}

// ---- LNCV -----------------------------------------------------------------------------------------------

TEST_F(LocoNetTest, LncvProgrammingWithTheModulePresent) {
    // LNCV 3 of article 5820 holds 456 (0x1C8), more than seven bits, so its read exercises the
    // bit-7 restore.
    tester().setLncv(5820, 3, 456);
    int v = 1, flags = 0x80;
    // The start request (flags 0x80) turns programming on in the tester and returns LNCV 0 with
    // flags cleared to 0.
    EXPECT_TRUE(ln().LNCV_Anfrage(5820, 0, v, flags));
    EXPECT_EQ(flags, 0);
    EXPECT_EQ(v, tester().lncv(5820, 0));
    EXPECT_TRUE(tester().lncvProgramming(5820));

    v = 0;
    flags = 0;
    EXPECT_TRUE(ln().LNCV_Anfrage(5820, 3, v, flags));
    EXPECT_EQ(v, 456);
    EXPECT_EQ(flags, 0);

    // An LNCV the module lacks: its acknowledge code, the value stays.
    v = 9;
    flags = 0;
    EXPECT_TRUE(ln().LNCV_Anfrage(5820, 77, v, flags));
    EXPECT_EQ(flags, 1);
    EXPECT_EQ(v, 9);

    int ack = 0;
    const double t0 = now();
    // The write gets the long acknowledge 0x7F well inside half a second, without waiting for a
    // time-out.
    EXPECT_TRUE(ln().LNCV_schreiben(5820, 3, 0xBEEF, ack));
    EXPECT_EQ(ack, 0x7F);
    EXPECT_EQ(tester().lncv(5820, 3), 0xBEEF);
    EXPECT_LT(now() - t0, 0.5);
    v = 0;
    flags = 0;
    EXPECT_TRUE(ln().LNCV_Anfrage(5820, 3, v, flags));
    EXPECT_EQ(v, 0xBEEF);  // all 16 bits, bit 7 of both bytes restored

    // The end request awaits no answer: back within the 1 s echo wait.
    v = 0;
    flags = 0x40;
    const double t1 = now();
    EXPECT_TRUE(ln().LNCV_Anfrage(5820, 0, v, flags));
    EXPECT_LT(now() - t1, 1.0);
    EXPECT_FALSE(tester().lncvProgramming(5820));
}

TEST_F(LocoNetTest, LncvWithTheModuleAbsentOrAnsweringWithACode) {
    // With the module gone the tester only echoes. The read waits 1 s for the echo plus 3 s for
    // the answer, so it comes back at 3 s after an echo on the virtual clock, with flags -1.
    tester().removeLncvModule(5820);
    int v = 1, flags = 0x80;
    double t0 = now();
    EXPECT_TRUE(ln().LNCV_Anfrage(5820, 0, v, flags));  // echoed, never answered
    EXPECT_NEAR(now() - t0, 3.0, 0.05);
    EXPECT_EQ(v, 1);  // unchanged: the window shows the 1 it passed
    EXPECT_EQ(flags, -1);

    int ack = 127;
    t0 = now();
    // The write waits 5 s in all, then reports ack -1 rather than the caller's 127.
    EXPECT_TRUE(ln().LNCV_schreiben(5820, 3, 5, ack));
    EXPECT_NEAR(now() - t0, 5.0, 0.05);
    EXPECT_EQ(ack, -1);

    tester().addLncvModule(5820);
    // The module answers, but with the code 0x7F in place of a value: flags takes the code and v
    // keeps 33.
    tester().addKnob({.kind = sim::KnobKind::ReplyCode, .sel = {.family = sim::Family::Lncv}, .arg = 0x7F});
    v = 33;
    flags = 0;
    EXPECT_TRUE(ln().LNCV_Anfrage(5820, 0, v, flags));
    EXPECT_EQ(flags, 0x7F);
    EXPECT_EQ(v, 33);
}

// ---- faults ---------------------------------------------------------------------------------------------

TEST_F(LocoNetTest, EchoIsComparedUpToButNotIncludingTheLastDataByte) {
    // (message, altered echo byte, expected result); the 31-byte read has its last data byte at 29.
    const struct {
        // prog picks the 31-byte CV read or the 7-byte track switch; k is the echo byte altered;
        // ok is the expected result. Switch bytes 0–4 are compared, and 5 (last data) and 6
        // (checksum) are not.
        bool prog;
        int k;
        bool ok;
    } cases[] = {{false, 0, false}, {false, 4, false}, {false, 5, true}, {false, 6, true},
                 {true, 7, false},  {true, 28, false}, {true, 29, true}, {true, 30, true}};
    tester().setCv(8, 97);
    for (const auto& c : cases) {
        // Flips bit 0x10 of echo byte k once for the chosen message family.
        tester().addKnob({.kind = sim::KnobKind::AlterEcho,
                          .sel = {.family = c.prog ? sim::Family::ProgRead : sim::Family::Switch},
                          .arg = c.k,
                          .flip = 0x10});
        int v = 0, st = -1;
        const bool ok = c.prog ? ln().read_cv_tx(8, v, st) : ln().Gleis_Schalten(1);
        EXPECT_EQ(ok, c.ok) << (c.prog ? "read, byte " : "switch, byte ") << c.k;
        if (c.prog) {
            EXPECT_EQ(v, 97) << c.k;  // the answer is decoded whatever the echo
            EXPECT_EQ(st, 0) << c.k;
        }
    }
}

TEST_F(LocoNetTest, LostMessagesAndAnswersTimeOut) {
    tester().setCv(8, 97);
    int v = 0, st = 0;
    ASSERT_TRUE(ln().read_cv_tx(8, v, st));

    // Echo but no answer: sent (True), status "keine Antwort", not the previous value with status 0.
    tester().addKnob({.kind = sim::KnobKind::NoAnswer, .sel = {.family = sim::Family::ProgRead}});
    // -7 proves the value is not overwritten when the answer is missing; status 2 reports the
    // missing answer.
    v = -7;
    double t0 = now();
    EXPECT_TRUE(ln().read_cv_tx(8, v, st));
    EXPECT_NEAR(now() - t0, 3.0, 0.05);
    EXPECT_EQ(v, -7);
    EXPECT_EQ(st, 2);

    // Nothing comes back: the echo wait and then the answer wait run out.
    tester().setLineLost(true);
    // With the line lost, each family shows its wait. The CV read waits 3 s for the echo and 3 s
    // for the answer (6 s), the LNCV read 1 s plus 3 s, and the switch only its 3 s echo wait.
    t0 = now();
    EXPECT_FALSE(ln().read_cv_tx(8, v, st));
    EXPECT_NEAR(now() - t0, 6.0, 0.05);
    int flags = 0;
    t0 = now();
    EXPECT_FALSE(ln().LNCV_Anfrage(5820, 3, v, flags));
    EXPECT_NEAR(now() - t0, 4.0, 0.05);
    t0 = now();
    EXPECT_FALSE(ln().Gleis_Schalten(1));
    EXPECT_NEAR(now() - t0, 3.0, 0.05);
}

TEST_F(LocoNetTest, ClosedPortFailsWithoutWaiting) {
    // With the port closed the senders fail at once: the virtual clock barely moves and the tester
    // receives nothing.
    prg().serial().setPortOpen(false);
    const double t0 = now();
    int v = 0, st = 0;
    EXPECT_FALSE(ln().read_cv_tx(1, v, st));
    EXPECT_FALSE(ln().Gleis_Schalten(1));
    EXPECT_LT(now() - t0, 0.01);
    EXPECT_TRUE(lastReceived().empty());
}

// ---- status message -------------------------------------------------------------------------------------

TEST_F(LocoNetTest, StatusMessageFromTheTesterReachesTheDisplayHook) {
    std::vector<std::pair<int, int>> seen;
    ln().onStatus = [&](int t, int v) { seen.emplace_back(t, v); };

    // A status message the tester sends unprompted reaches onStatus after one pump plus 10 ms of
    // virtual time.
    tester().sendStatus(1, 0x41);
    prg().pump().pumpOnce();
    env.pump->advance(0.01);
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{1, 0x41}}));

    // In the middle of a programming answer: shown, and counted among the received bytes.
    seen.clear();
    tester().setCv(8, 97);
    // Schedules the status to start 34 bytes into what the tester sends next: after the 31-byte
    // echo and 3 answer bytes, so it lands inside the programming answer.
    tester().sendStatusAt(tester().outputCount() + 31 + 3, 0, 0x20);
    int v = 0, st = 0;
    ln().read_cv_tx(8, v, st);
    env.pump->advance(0.01);
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{0, 0x20}}));
    // The status bytes are stored in the receive buffer at offsets 34 and 35 like any others.
    EXPECT_EQ(ln().LN_RxBuf[31 + 3], 0xE5);
    EXPECT_EQ(ln().LN_RxBuf[31 + 4], 0x07);
}

}  // namespace
