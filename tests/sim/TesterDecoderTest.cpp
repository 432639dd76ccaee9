// Programming track, bootloader, data phases, SUSI and the acknowledge poll of the simulated tester.
#include "SimFixture.h"

#include "link/ProjectKeys.h"

using namespace simtest;

namespace {

// Keyed 512-byte transfer of a plain block, in transfer order (element 511 first).
Bytes keyedTransfer(const Bytes& plain, int block) {
    Bytes out;
    // Element 511 goes first, and every byte is XORed with BlockKey[block & 3], so blocks 1 and 5
    // share a key.
    for (int i = 511; i >= 0; --i) out.push_back(plain[std::size_t(i)] ^ keys::BlockKey[block & 3]);
    return out;
}

}  // namespace

TEST_F(TesterTest, HighCvsFollowTheCv31Cv32Page) {
    // The default image holds CV31 = CV32 = 0: CV261 then reads a page of its own, not the type id.
    EXPECT_EQ(answer(progRead(261)), progAnswer(0, 0));
    // With CV31 = 0 and CV32 = 255, CV261..264 read back 11, 22, 33 and 44.
    EXPECT_EQ(answer(progWrite(31, 0)), progAnswer(0, 0));
    EXPECT_EQ(answer(progWrite(32, 255)), progAnswer(0, 255));
    const int ids[] = {11, 22, 33, 44};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(answer(progRead(261 + i)), progAnswer(0, ids[i]));

    // Under that page, CV300 lands in the CV block at index 299 (CV n at index n - 1).
    EXPECT_EQ(answer(progWrite(300, 77)), progAnswer(0, 77));
    EXPECT_EQ(t.cvBlock()[299], 77);
    // Page 7 is a separate store. CV300 reads 0 there, and the 5 written under it never reaches
    // cvBlock()[299], which still gives 77 once page 255 is back.
    answer(progWrite(32, 7));
    EXPECT_EQ(answer(progRead(300)), progAnswer(0, 0));
    answer(progWrite(300, 5));
    answer(progWrite(32, 255));
    EXPECT_EQ(answer(progRead(300)), progAnswer(0, 77));
    answer(progWrite(32, 7));
    EXPECT_EQ(answer(progRead(300)), progAnswer(0, 5));
    EXPECT_EQ(t.cvBlock()[299], 77);
}

TEST_F(TesterTest, ProgrammingRangesAndStatuses) {
    struct Case {
        const char* name;
        void (*setup)(sim::Tester&);
        int cv;
        bool write;
        int value;
        int status;
        int answered;  // value field of the answer
    };
    auto none = [](sim::Tester&) {};
    // The answer's value field repeats the written value even when the status refuses it: CV 1025
    // := 1 answers status 2 with value 1. CVs 0 and 1025 and an invalid application give 2, an
    // absent decoder gives 4, and the knob gives its 3.
    const Case cases[] = {
        {"CV 200 := 133", none, 200, true, 133, 0, 133},
        {"CV 513", none, 513, true, 9, 0, 9},
        {"CV 1024", none, 1024, true, 255, 0, 255},
        {"CV 0", none, 0, false, 0, 2, 0},
        {"CV 1025", none, 1025, true, 1, 2, 1},
        {"decoder absent, write", [](sim::Tester& t) { t.setDecoderPresent(false); }, 5, true, 200, 4, 200},
        {"decoder absent, read", [](sim::Tester& t) { t.setDecoderPresent(false); }, 5, false, 0, 4, 0},
        {"application invalid", [](sim::Tester& t) { t.setForceApplicationInvalid(true); }, 5, true, 3, 2, 3},
        {"short circuit knob",
         [](sim::Tester& t) {
             t.addKnob(
                 {.kind = sim::KnobKind::ProgStatus, .sel = {.family = sim::Family::Programming, .cv = 5}, .arg = 3});
         }, 5,
         true, 3, 3, 3},
        {"bootloader active, application valid", [](sim::Tester& t) { t.setBootloaderActive(true); }, 5, true, 3, 0, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Tester t;
        c.setup(t);
        // Read first, so that a write refused with a status other than 0 can be shown to leave the
        // CV as it was.
        const int before = t.cv(c.cv);
        const Bytes m = c.write ? progWrite(c.cv, c.value) : progRead(c.cv);
        // Each case runs on its own Tester at time 1.0, and the output is the 31-byte echo
        // followed by the answer.
        for (auto b : m) t.receive(b, 1.0);
        EXPECT_EQ(t.takeDue(1.0), cat({m, progAnswer(c.status, c.answered)}));
        if (c.write) {
            EXPECT_EQ(t.cv(c.cv), c.status == 0 ? c.value : before);
        }
    }
    // CV 513..1024 is a store of its own, not the CV block.
    sim::Tester t;
    // CV513 := 42 reads back from its own store, while CV1 keeps the profile's 3.
    for (auto b : progWrite(513, 42)) t.receive(b, 1.0);
    EXPECT_EQ(t.cv(513), 42);
    EXPECT_EQ(t.cv(1), 3);
}

TEST_F(TesterTest, Cv800EntersTheBootloaderOnlyInMode1) {
    // Without the mode-1 byte, the write to CV800 leaves the bootloader off.
    answer(progWrite(800, 170));
    EXPECT_FALSE(t.bootloaderActive());
    // The knob gives status 3 to the program-write family. The test expects it to hold back only
    // the first mode-1 write, so the repeated write enters the bootloader.
    t.addKnob({.kind = sim::KnobKind::ProgStatus, .sel = {.family = sim::Family::ProgWrite}, .arg = 3});
    answer(progWrite(800, 170, true));
    EXPECT_FALSE(t.bootloaderActive());
    answer(progWrite(800, 170, true));
    EXPECT_TRUE(t.bootloaderActive());
}

TEST_F(TesterTest, ResetFollowsTheApplication) {
    enterBootloader();
    // Command 15 with 0 leaves the bootloader and command 20 with 85 enters it; each acknowledges
    // with its own number.
    EXPECT_EQ(reply(15, 0), 15);
    EXPECT_FALSE(t.bootloaderActive());
    EXPECT_EQ(reply(20, 85), 20);
    EXPECT_TRUE(t.bootloaderActive());
    // Switching the track to its present state is no change and no reset.
    answer(sw(0x40));
    EXPECT_TRUE(t.bootloaderActive());
    // 0x41 differs from the track's present state, so the switch resets the decoder and the valid
    // application runs.
    answer(sw(0x41));
    EXPECT_FALSE(t.bootloaderActive());

    // An interrupted update: block 0 erased. The next reset leaves the decoder in its bootloader, the
    // programming track has no answer, and the rescue search from mode 1 finds it.
    enterBootloader();
    // Command 10 with 0 erases block 0, after which the application no longer counts as valid.
    EXPECT_EQ(reply(10, 0), 10);
    EXPECT_FALSE(t.applicationValid());
    // 0x40 is now a change again, so this reset finds no valid application and the decoder stays
    // in its bootloader.
    answer(sw(0x40));
    EXPECT_TRUE(t.bootloaderActive());
    EXPECT_EQ(answer(progRead(1)), progAnswer(2, 0));
    answer(sw(0x44));
    EXPECT_EQ(reply(9, 9), 9);
    // With parameters 1 and 84, unlike 0 and 85 above, commands 15 and 20 answer 0.
    EXPECT_EQ(reply(15, 1), 0);
    EXPECT_EQ(reply(20, 84), 0);
}

TEST_F(TesterTest, BootloaderReachabilityByModeAndPolarity) {
    struct Case {
        int polarity, mode;
        bool active, present;
        int sync;
    };
    // In these cases an active, present decoder is reached with polarity 3 in modes 0 to 2, with
    // polarity 1 only in mode 1, and with polarity 2 only in mode 2. An absent one is not reached.
    const Case cases[] = {
        {3, 0, true, true, 9},  {3, 1, true, true, 9},   {3, 2, true, true, 9},   {1, 1, true, true, 9},
        {1, 2, true, true, 0},  {2, 1, true, true, 0},   {2, 2, true, true, 9},   {3, 1, false, true, 0},
        {3, 0, false, true, 9},  // the tester itself answers in mode 0
        {3, 1, true, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "polarity " << c.polarity << " mode " << c.mode << " active " << c.active
                                          << " present " << c.present);
        sim::Tester t;
        t.setPolarity(c.polarity);
        t.setMode(c.mode);
        t.setBootloaderActive(c.active);
        t.setDecoderPresent(c.present);
        for (auto b : cmd(9, 9)) t.receive(b, 1.0);
        const Bytes out = t.takeDue(1.0);
        ASSERT_EQ(out.size(), 15u);
        // cmd(9, 9) frames to 11 bytes, so the acknowledge fills 11..14 and out[13] is its r: 9
        // when reached, 0 when not.
        EXPECT_EQ(out[13], c.sync);
    }
}

TEST_F(TesterTest, CommandsNeedAReachableBootloader) {
    // In mode 0 without an active bootloader only the tester's own commands answer.
    EXPECT_EQ(reply(9, 0x33), 0x33);
    for (auto [c, p] : {std::pair{10, 5}, {6, 5}, {16, 5}, {17, 0}}) EXPECT_EQ(reply(c, p), 0) << c;
    EXPECT_EQ(answer(blockRead(5)), Bytes{});
    enterBootloader();
    EXPECT_EQ(reply(17, 0), 5);
    EXPECT_EQ(reply(17, 1), 0);                  // unknown parameter
    EXPECT_EQ(reply(7, 0), 0);                   // unknown command
    EXPECT_EQ(reply(10, 128), 0);                // outside 64 KB
    EXPECT_EQ(reply(6, 3), 0);                   // no buffer
    EXPECT_EQ(answer(blockRead(128)), Bytes{});  // outside the flash
    // Commands 1 and 2 load a low byte and a high byte, 0x12 and 0x34. Command 18 takes them as
    // the SUSI clock 0x3412, and command 4 puts 0xFE in the top byte of the transmit parameter,
    // giving 0xFE003412.
    EXPECT_EQ(reply(1, 0x12), 1);
    EXPECT_EQ(reply(2, 0x34), 2);
    EXPECT_EQ(reply(18, 0), 18);
    EXPECT_EQ(t.susiClock(), 0x3412);
    EXPECT_EQ(reply(4, 0xFE), 4);
    EXPECT_EQ(t.txParameter(), 0xFE003412u);

    sim::Tester small(sim::Profile::Flash32);
    small.setBootloaderActive(true);
    for (auto b : cmd(10, 64)) small.receive(b, 1.0);
    // The acknowledge's other bytes are fixed, so equal check bytes mean equal r: this profile
    // refuses block 64 with 0.
    EXPECT_EQ(small.takeDue(1.0).back(), ack(0).back());
    EXPECT_EQ(small.cvBlockNumber(), 57);
    // CV261 reads 0 through the page, while index 260 of the CV block holds 21.
    EXPECT_EQ(small.cv(261), 0);  // CV31/CV32 point elsewhere by default
    EXPECT_EQ(small.cvBlock()[260], 21);
}

TEST_F(TesterTest, SearchKnobs) {
    t.setBootloaderActive(true);
    t.setReachableFromSync(3);
    int replies[4];
    // The switches alternate between 0x45 and 0x44. The first two replies are 0, and the
    // bootloader answers only from the third sync on.
    for (int i = 0; i < 4; ++i) {
        answer(sw(i % 2 ? 0x44 : 0x45));
        replies[i] = reply(9, 9);
    }
    EXPECT_EQ(replies[0], 0);
    EXPECT_EQ(replies[1], 0);
    EXPECT_EQ(replies[2], 9);
    EXPECT_EQ(replies[3], 9);

    // With no reach at all, command 9 answers 0. After 0x43 the tester answers 9 itself, yet
    // command 17 still gets 0.
    t.setNeverReachable(true);
    EXPECT_EQ(reply(9, 9), 0);
    answer(sw(0x43));
    EXPECT_EQ(reply(9, 9), 9);  // the tester itself
    EXPECT_EQ(reply(17, 0), 0);
}

TEST_F(TesterTest, BlockWriteRoundTrip) {
    enterBootloader();
    Bytes plain(512);
    for (int i = 0; i < 512; ++i) plain[std::size_t(i)] = std::uint8_t(i * 3 + 1);
    std::uint8_t x = 0;
    // x is the XOR of the plain data. 512 is even, so the key byte cancels out of the XOR of the
    // keyed transfer, and x is also the XOR of the bytes sent.
    for (auto b : plain) x ^= b;

    EXPECT_EQ(reply(10, 5), 10);
    // Command 10 erases block 5 to 0xFF before the data phase fills it.
    EXPECT_EQ(t.block(5), Bytes(512, 0xFF));
    EXPECT_EQ(phaseReply(5, keyedTransfer(plain, 5)), x);
    // Command 6 acknowledges the block number and only marks the close as pending. The first
    // command 9 after it answers 1, the next answers 0xAA again, and only then does block 5 hold
    // the plain data.
    EXPECT_EQ(reply(6, 5), 5);
    EXPECT_TRUE(t.closePending());
    EXPECT_EQ(reply(9, 0xAA), 1);
    EXPECT_EQ(reply(9, 0xAA), 0xAA);
    EXPECT_EQ(t.block(5), plain);
    EXPECT_EQ(reply(6, 5), 0);  // the buffer was consumed

    // The read returns the 512 keyed bytes in plain order, not reversed, keyed with BlockKey[1]
    // because 5 & 3 = 1. ack(11) follows, for 516 bytes in all.
    Bytes read = answer(blockRead(5));
    ASSERT_EQ(read.size(), 516u);
    for (int j = 0; j < 512; ++j) EXPECT_EQ(read[std::size_t(j)], plain[std::size_t(j)] ^ keys::BlockKey[1]) << j;
    EXPECT_EQ(Bytes(read.end() - 4, read.end()), ack(11));
    EXPECT_EQ(t.blockWrites(), std::vector<int>{5});
}

// command 17, probe reply, reply of (6, b), then (9, 0xAA), by profile.
TEST(TesterBootloaderVersions, BehaviourByVersion) {
    struct Case {
        sim::Profile profile;
        int version, probe, block, close;
    };
    const Case cases[] = {
        {sim::Profile::Boot3, 3, 5, 6, 0xAA},
        {sim::Profile::Boot4, 4, 5, 6, 0xAA},
        {sim::Profile::Boot4As5, 4, 11, 7, 1},
        {sim::Profile::Default, 5, 11, 7, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        // A local fixture with an empty TestBody gives each case a fresh Tester together with the
        // fixture's helpers.
        struct F : TesterTest {
            void TestBody() override {}
        } f;
        f.t.loadProfile(c.profile);
        f.enterBootloader();
        EXPECT_EQ(f.reply(17, 0), c.version);
        EXPECT_EQ(f.reply(9, 9), 9);
        Bytes probe;
        // The probe is ten bytes, 10 down to 1, keyed with BlockKey[1]. Versions 3 and 4 answer it
        // with 5, the others with 11.
        for (int i = 10; i >= 1; --i) probe.push_back(std::uint8_t(i ^ keys::BlockKey[1]));
        EXPECT_EQ(f.phaseReply(5, probe), c.probe);
        Bytes plain(512, 0x11);
        plain[0] = 0x22;
        // 511 bytes of 0x11 XOR to 0x11, and with 0x22 that makes 0x33; block 7's key cancels over
        // 512 bytes. Profiles that answered the probe with 5 answer 5 here as well.
        const int data = f.phaseReply(5, keyedTransfer(plain, 7));
        EXPECT_EQ(data, c.probe == 5 ? 5 : 0x33);
        // Versions 3 and 4 answer command 6 with 6 and the close with 0xAA; the others answer with
        // 7 and 1. Block 7 holds the plain data in all four.
        EXPECT_EQ(f.reply(6, 7), c.block);
        EXPECT_EQ(f.reply(9, 0xAA), c.close);
        EXPECT_EQ(f.t.block(7), plain);
    }
}

TEST_F(TesterTest, ChecksumTestOverTheFlash) {
    enterBootloader();
    std::uint8_t even = 0, odd = 0;
    // Even and odd addresses of blocks 0 to 116 (117 * 512 bytes) are XORed separately.
    for (int a = 0; a < 117 * 512; a += 2) even ^= t.flash()[std::size_t(a)], odd ^= t.flash()[std::size_t(a) + 1];
    // The even sum goes in through command 1 and the odd one through command 4. Command 16 with
    // 116 answers 255 while both match, and 0 once the odd sum is off by one.
    reply(1, even);
    reply(4, odd);
    EXPECT_EQ(reply(16, 116), 255);
    reply(4, odd ^ 1);
    EXPECT_EQ(reply(16, 116), 0);
}

TEST_F(TesterTest, DataPhaseEchoesEveryByteAndClosesOnce) {
    enterBootloader();
    // Bytes that look like opcodes are data inside a phase.
    const Bytes data = {0xE4, 0x0B, 0x00, 0xB4, 0x80, 0x7F, 0x01, 0x02, 0x03, 0x04};
    std::uint8_t x = 0;
    for (auto b : data) x ^= b;
    // The reply is the XOR of the data, and nothing more is sent afterwards, even 5 s later.
    EXPECT_EQ(phaseReply(5, data), x);
    EXPECT_TRUE(after(5.0).empty());
    EXPECT_EQ(t.dataPhases().back().bytes, data);

    // Count 0 opens no phase; an unknown data command answers 0.
    EXPECT_TRUE(answer(announce(5, 0)).empty());
    // Command 9 answering 9 shows that the count-0 announcement opened no phase.
    EXPECT_EQ(reply(9, 9), 9);
    EXPECT_EQ(phaseReply(7, {1, 2}), 0);
    // Not reachable: data command 5 answers 0.
    t.setBootloaderActive(false);
    EXPECT_EQ(phaseReply(5, {1, 2}), 0);
}

TEST_F(TesterTest, DataPhaseEndsAfterOneSecondWithoutAByte) {
    answer(announce(5, 512));
    for (std::uint8_t b : {1, 2, 3}) t.receive(b, now);
    EXPECT_EQ(t.takeDue(now), (Bytes{1, 2, 3}));
    // The next timer falls within a second of the last byte, with 1 ms of slack. When it passes
    // nothing is sent, and command 9 is parsed as a command again.
    EXPECT_LT(t.nextEvent(), now + 1.001);
    EXPECT_TRUE(after(1.0).empty());
    EXPECT_EQ(reply(9, 9), 9);
    // The cut-off phase is still logged, with its 3 bytes.
    EXPECT_EQ(t.dataPhases().back().bytes.size(), 3u);
}

TEST_F(TesterTest, SusiInstructions) {
    struct Step {
        int a, b, c, reply;
    };
    // CV 901: index 900 = 3 * 256 + 0x84.
    const Step steps[] = {
        {0x7F, 0x84, 0x5A, 255},  // write byte
        {0x77, 0x84, 0x5A, 255},  // verify byte
        {0x77, 0x84, 0x5B, 0},
        {0x7B, 0x84, 0xE9, 255},  // verify bit 1 is 1
        {0x7B, 0x84, 0xE8, 0},    // verify bit 0 is 1
        {0x7B, 0x84, 0xE0, 255},  // verify bit 0 is 0
        {0x7B, 0x84, 0xF8, 255},  // write bit 0 := 1
        {0x7B, 0x84, 0xF1, 255},  // write bit 1 := 0
        {0x77, 0x84, 0x59, 255},
        {0x7B, 0x84, 0x08, 0},    // not 111w dnnn
        {0x73, 0x84, 0x5A, 0},    // kk 00
        {0x5F, 0x84, 0x5A, 0},    // not 0111 kkhh
        {0x7F, 0x81, 0x01, 0},    // CV 898 is not held
        {0x7F, 0x80, 0x02, 255},  // CV 897 := 2
        {0x7F, 0xFC, 0x02, 255},  // CV 1021 := 2 (bank B)
        {0x77, 0x84, 0x00, 255},  // bank B's CV 901 is 0
        {0x7F, 0xFC, 0x06, 0},    // bank 6 does not exist
        {0x77, 0xFC, 0x02, 255},
        {0x7B, 0xFC, 0xFA, 0},    // bit write giving bank 6
    };
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        const auto& s = steps[i];
        // Each step is its own three-byte data phase on command 8; 255 means done or matched, and
        // 0 means refused.
        EXPECT_EQ(phaseReply(8, {std::uint8_t(s.a), std::uint8_t(s.b), std::uint8_t(s.c)}), s.reply);
    }
    // Bank 0's CV901 goes to 0x5A. Bit 0 := 1 then makes 0x5B and bit 1 := 0 makes 0x59, which the
    // later verify step confirms.
    EXPECT_EQ(t.susiCvInBank(0, 901), 0x59);
    // Once CV897 and CV1021 are set to 2, the module number and the bank both read 2.
    EXPECT_EQ(t.susiModuleNumber(), 2);
    EXPECT_EQ(t.susiBank(), 2);

    // 0x88 is 4 past 0x84, so it names CV905. Once that CV is unreadable, both verify and write
    // answer 0.
    t.setSusiUnreadable(905, true);
    EXPECT_EQ(phaseReply(8, {0x77, 0x88, 0x00}), 0);
    EXPECT_EQ(phaseReply(8, {0x7F, 0x88, 0x01}), 0);
    // Without a SUSI module even the 0xA5 0xA5 packet is refused.
    t.setSusiPresent(false);
    EXPECT_EQ(phaseReply(8, {0x77, 0x84, 0x00}), 0);
    EXPECT_EQ(phaseReply(8, {0xA5, 0xA5}), 0);
}

TEST_F(TesterTest, SoundUpload) {
    t.setSusiEraseTime(3.0);
    EXPECT_EQ(phaseReply(8, {0xA0, 0xA0}), 255);  // outside programming mode: no erase
    EXPECT_FALSE(t.susiErased());
    // 0xA5 0xA5 enters programming mode. The next 0xA0 0xA0 erases and sets the acknowledge due 3
    // s later.
    EXPECT_EQ(phaseReply(8, {0xA5, 0xA5}), 255);
    EXPECT_EQ(phaseReply(8, {0xA0, 0xA0}), 255);
    EXPECT_TRUE(t.susiErased());
    EXPECT_DOUBLE_EQ(t.susiAckDue(), now + 3.0);
    // These three packets set the length to 3, and 0xA4 then marks the next phase as sound data.
    for (auto p : {Bytes{0xA1, 3}, Bytes{0xA2, 0}, Bytes{0xA3, 0}}) EXPECT_EQ(phaseReply(8, p), 255);
    EXPECT_EQ(t.susiLength(), 3u);
    EXPECT_EQ(phaseReply(8, {0xA4}), 255);
    EXPECT_TRUE(t.susiSoundExpected());
    EXPECT_EQ(phaseReply(8, {0x7F, 0x84, 0x5A}), 255);  // sound data, not an instruction
    EXPECT_EQ(t.susiSound(), (Bytes{0x7F, 0x84, 0x5A}));
    // Once the sound is taken, programming mode ends and CV901 is left untouched.
    EXPECT_FALSE(t.susiProgrammingMode());
    EXPECT_EQ(t.susiCv(901), 0);

    // A length that does not match is refused; the bytes are kept all the same.
    phaseReply(8, {0xA5, 0xA5});
    phaseReply(8, {0xA0, 0xA0});
    phaseReply(8, {0xA1, 5});
    phaseReply(8, {0xA4});
    EXPECT_EQ(phaseReply(8, {1, 2, 3, 4}), 0);
    EXPECT_EQ(t.susiSound(), (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(t.susiPackets().size(), 9u);
}

TEST_F(TesterTest, AckPollWaitsForThePendingAcknowledge) {
    // w is loaded as 0x90 and then 0x01, and 400 steps of 2.5 ms make the poll's 1 s wait.
    reply(1, 400 & 0xFF);  // w = 400: 1 s
    reply(2, 400 >> 8);
    // The erase acknowledge falls due 0.5 s after the erase, inside the 1 s wait.
    t.setSusiEraseTime(0.5);
    phaseReply(8, {0xA5, 0xA5});
    phaseReply(8, {0xA0, 0xA0});
    EXPECT_TRUE(answer(ackPoll(10)).empty());
    EXPECT_TRUE(after(0.499).empty());
    // The poll gives ack(255) at the due time, between 0.499 and 0.501 s, without waiting for its
    // full second.
    EXPECT_EQ(after(0.002), ack(255));
    EXPECT_FALSE(t.susiAckPending());
    // Consumed: the next poll runs out after w * 2.5 ms.
    EXPECT_TRUE(answer(ackPoll(10)).empty());
    EXPECT_TRUE(after(0.999).empty());
    EXPECT_EQ(after(0.002), ack(19));

    // An acknowledge due beyond the wait: 19 when the wait runs out, and it stays pending.
    t.setSusiAckDue(now + 2.0);
    answer(ackPoll(10));
    EXPECT_TRUE(after(0.999).empty());
    EXPECT_EQ(after(0.002), ack(19));
    EXPECT_TRUE(t.susiAckPending());

    // No module: 19 after the wait.
    t.setSusiPresent(false);
    t.setSusiAckDue(0);
    // With no module, the poll runs out with 19, just as when no acknowledge is due.
    answer(ackPoll(10));
    EXPECT_TRUE(after(0.999).empty());
    EXPECT_EQ(after(0.002), ack(19));
}

TEST_F(TesterTest, AckPollWaitOf60Seconds) {
    reply(1, 0xC0);
    // 0x5DC0 = 24000, and 24000 * 2.5 ms = 60 s, so nothing comes before 59.99 s and 19 arrives by
    // 60.01 s.
    reply(2, 0x5D);  // 24000
    answer(ackPoll(305));
    EXPECT_TRUE(after(59.99).empty());
    EXPECT_EQ(after(0.02), ack(19));
}

TEST_F(TesterTest, UpdateFileLoadsTheFlash) {
    Bytes image(117 * 512);
    for (std::size_t a = 0; a < image.size(); ++a) image[a] = std::uint8_t(a * 5 + 3);
    auto make = [&](const std::string& key, const std::string& count, const Bytes& data, std::size_t base) {
        std::string head = "~" + key + "~~ArtNr:12345~~Version:12~~Datum:01.01.2024~~dec.hex~###" + count + "###";
        Bytes f(head.begin(), head.end());
        // Each data byte is XORed with IduKey at (base + i) % 16, where base is the image address
        // of the file's first data byte.
        for (std::size_t i = 0; i < data.size(); ++i) f.push_back(data[i] ^ keys::IduKey[(base + i) % 16]);
        return f;
    };
    Bytes withExtra = image;
    withExtra.push_back(0x99);
    const Bytes cvBefore = t.cvBlock();
    std::string err;
    // A count that does not match, the file cut by one byte, and a bare "~x" are all refused;
    // block 0 shows the flash unchanged.
    EXPECT_FALSE(t.loadUpdateFile(make("Morventa2UpdateFile", "57", withExtra, 0), &err));
    Bytes truncated = make("Morventa2UpdateFile", "117", withExtra, 0);
    truncated.pop_back();
    EXPECT_FALSE(t.loadUpdateFile(truncated, &err));
    EXPECT_FALSE(t.loadUpdateFile(Bytes{'~', 'x'}, &err));
    EXPECT_NE(t.block(0), Bytes(image.begin(), image.begin() + 512));

    // Once accepted, the first 117 blocks hold the image and the CV block stays as it was.
    ASSERT_TRUE(t.loadUpdateFile(make("Morventa2UpdateFile", "117", withExtra, 0), &err)) << err;
    EXPECT_EQ(Bytes(t.flash().begin(), t.flash().begin() + long(image.size())), image);
    EXPECT_EQ(t.cvBlock(), cvBefore);

    Bytes boot(1025 + 513);
    for (std::size_t i = 0; i < boot.size(); ++i) boot[i] = std::uint8_t(i);
    // Keyed by image address: the two ranges start at 123 * 512 and 64000.
    Bytes f = make("Morventa2UpdateBootFile", "123", Bytes(boot.begin(), boot.begin() + 1025), 123 * 512);
    const Bytes second = make("x", "0", Bytes(boot.begin() + 1025, boot.end()), 64000);
    // The second range's header is dropped, and only its last 513 keyed bytes are appended.
    f.insert(f.end(), second.end() - 513, second.end());
    ASSERT_TRUE(t.loadUpdateFile(f, &err)) << err;
    // The first range starts at 123 * 512 = 62976, and its 1025 bytes reach 64000, where the
    // second begins. flash[64001] is the second range's byte 1, boot[1026], which wraps to 2.
    EXPECT_EQ(t.flash()[123 * 512], 0);
    EXPECT_EQ(t.flash()[123 * 512 + 1000], std::uint8_t(1000));
    EXPECT_EQ(t.flash()[64001], std::uint8_t(1026));  // the second range overwrites 64000 on
}

// The names korvalin-tester and scripts/run take, each to the decoder it stands for.
TEST(TesterProfiles, ByNameToTheirDecoder) {
    struct Case {
        const char* name;
        sim::Profile profile;
        int cvBlock, cv261;
    } cases[] = {
        {"default", sim::Profile::Default, 117, 11},  {"32k", sim::Profile::Flash32, 57, 21},
        {"boot3", sim::Profile::Boot3, 117, 11},      {"boot4", sim::Profile::Boot4, 117, 11},
        {"boot4as5", sim::Profile::Boot4As5, 117, 11}, {"nodrive", sim::Profile::NoDrive, 117, 31},
        {"large", sim::Profile::LargeScale, 117, 41},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Profile p = sim::Profile::Default;
        ASSERT_TRUE(sim::profileByName(c.name, p));
        EXPECT_EQ(p, c.profile);
        sim::Tester t(p);
        // Each profile brings its own CV block number and its own CV261 at index 260.
        EXPECT_EQ(t.cvBlockNumber(), c.cvBlock);
        EXPECT_EQ(t.cvBlock()[260], c.cv261);
    }
    sim::Profile p = sim::Profile::Flash32;
    // Names match exactly: "Large" and the empty name are refused and leave p as it was.
    EXPECT_FALSE(sim::profileByName("Large", p));
    EXPECT_FALSE(sim::profileByName("", p));
    EXPECT_EQ(p, sim::Profile::Flash32);
}
