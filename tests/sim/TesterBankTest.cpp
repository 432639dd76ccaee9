// The simulated tester's decoders: several by name, one on the track, each keeping its memory while off.
#include "SimFixture.h"

#include "PtyServer.h"

#include <set>

using namespace simtest;

namespace {

std::vector<std::string> decoderEvents(const sim::Tester& t) {
    std::vector<std::string> out;
    for (auto& e : t.log())
        if (e.kind == sim::LogKind::Event && (e.text.starts_with("decoder ") || e.text.starts_with("tester ")))
            out.push_back(e.text);
    return out;
}

}  // namespace

// What the program wrote into one decoder (CVs of the block, the high CVs, a flash block) is neither seen
// nor changed by another decoder on the track, and is there again when its decoder comes back.
TEST_F(TesterTest, ADecoderKeepsItsMemoryOffTheTrack) {
    EXPECT_EQ(answer(progWrite(3, 77)), progAnswer(0, 77));
    EXPECT_EQ(answer(progWrite(600, 5)), progAnswer(0, 5));
    ASSERT_TRUE(t.setBlock(3, Bytes(512, 0x5A)));
    const Bytes flashA = t.flash();

    ASSERT_TRUE(t.addDecoder("B", sim::Profile::Default));
    EXPECT_EQ(t.decoderOnTrack(), "B");
    EXPECT_EQ(answer(progRead(3)), progAnswer(0, 2)) << "the profile's CV3, not A's";
    EXPECT_EQ(answer(progRead(600)), progAnswer(0, 0));
    EXPECT_NE(t.block(3), Bytes(512, 0x5A));
    EXPECT_EQ(answer(progWrite(3, 99)), progAnswer(0, 99));
    ASSERT_TRUE(t.setBlock(3, Bytes(512, 0xA5)));
    ASSERT_NE(t.flashOf("A"), nullptr);
    EXPECT_EQ(*t.flashOf("A"), flashA);

    ASSERT_TRUE(t.takeDecoderOff());
    EXPECT_EQ(t.decoderOnTrack(), "");
    EXPECT_FALSE(t.decoderPresent());
    EXPECT_EQ(answer(progRead(3))[4], 4) << "the track is empty";
    EXPECT_FALSE(t.takeDecoderOff());

    ASSERT_TRUE(t.putDecoderBack("A"));
    EXPECT_EQ(t.flash(), flashA);
    EXPECT_EQ(answer(progRead(3)), progAnswer(0, 77));
    EXPECT_EQ(answer(progRead(600)), progAnswer(0, 5));
    ASSERT_TRUE(t.putDecoderBack("B"));
    EXPECT_EQ(answer(progRead(3)), progAnswer(0, 99));
    EXPECT_EQ(t.block(3), Bytes(512, 0xA5));
}

// Putting a decoder back is its power-up: a valid application runs, an erased one leaves it in its
// bootloader, and what the bootloader held for a write is gone.
TEST(TesterBank, PuttingADecoderBackPowersItUp) {
    struct Case {
        const char* name;
        void (*before)(sim::Tester&);
        bool bootloader;
        const char* logged;  // the bootloader's change, if any
    };
    const Case cases[] = {
        {"application valid, bootloader was active", [](sim::Tester& t) { t.setBootloaderActive(true); }, false,
         "bootloader left"},
        {"application erased", [](sim::Tester& t) { t.setBlock(0, Bytes(512, 0xFF)); }, true, "bootloader entered"},
        {"application erased, bootloader was active",
         [](sim::Tester& t) {
             t.setBlock(0, Bytes(512, 0xFF));
             t.setBootloaderActive(true);
             t.setClosePending(true);
             t.setDataBuffer({1, 2, 3});
         },
         true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Tester t;
        c.before(t);
        ASSERT_TRUE(t.addDecoder("B", sim::Profile::Flash32));
        t.clearLog();
        ASSERT_TRUE(t.putDecoderBack("A"));
        EXPECT_EQ(t.bootloaderActive(), c.bootloader);
        EXPECT_EQ(t.bootloaderReachable(), c.bootloader);
        EXPECT_FALSE(t.closePending());
        EXPECT_TRUE(t.dataBuffer().empty());
        int changes = 0;
        for (auto& e : t.log()) changes += e.text.starts_with("bootloader ");
        EXPECT_EQ(changes, c.logged ? 1 : 0);
        if (c.logged) {
            EXPECT_EQ(t.log().back().text, c.logged);
        }
    }
}

// The serial number a decoder is made with stands in its CV block (CV265 low byte .. CV268), as the
// program reads it over the programming track; decoders made without one get one of their own.
TEST_F(TesterTest, EachDecoderHasItsOwnSerialNumber) {
    ASSERT_TRUE(t.addDecoder("B", sim::Profile::Default));
    ASSERT_TRUE(t.addDecoder("C", sim::Profile::Flash32, 0x01020304));
    ASSERT_TRUE(t.addDecoder("D", sim::Profile::LargeScale));
    std::set<std::uint32_t> seen;
    for (const auto& d : t.decoders()) {
        SCOPED_TRACE(d.name);
        if (t.decoderOnTrack() != d.name) {
            ASSERT_TRUE(t.putDecoderBack(d.name));
        }
        answer(progWrite(31, 0));
        answer(progWrite(32, 255));
        std::uint32_t serial = 0;
        for (int cv = 268; cv >= 265; --cv) {
            const Bytes a = answer(progRead(cv));
            ASSERT_EQ(a.size(), 14u);
            serial = serial << 8 | std::uint32_t(a[10] | (a[8] & 0x02 ? 0x80 : 0));
        }
        EXPECT_EQ(serial, d.serial);
        EXPECT_EQ(serial, t.serialNumber());
        seen.insert(serial);
        if (d.name == "A") {
            EXPECT_EQ(serial, sim::Tester::FirstSerial);
        } else if (d.name == "C") {
            EXPECT_EQ(serial, 0x01020304u);
        }
    }
    EXPECT_EQ(seen.size(), 4u);

    // A new profile keeps the decoder's own serial number.
    ASSERT_TRUE(t.putDecoderBack("C"));
    t.loadProfile(sim::Profile::Default);
    EXPECT_EQ(t.serialNumber(), 0x01020304u);
}

TEST(TesterBank, RefusesATakenNameAndAnUnknownDecoder) {
    sim::Tester t;
    ASSERT_TRUE(t.addDecoder("B", sim::Profile::Default));
    std::string error;
    EXPECT_FALSE(t.addDecoder("A", sim::Profile::Flash32, {}, &error));
    EXPECT_EQ(error, "decoder A exists");
    EXPECT_FALSE(t.addDecoder("", sim::Profile::Default, {}, &error));
    EXPECT_FALSE(t.putDecoderBack("B", &error));
    EXPECT_EQ(error, "decoder B is on the track");
    EXPECT_FALSE(t.putDecoderBack("Z", &error));
    EXPECT_EQ(error, "no decoder Z");
    EXPECT_EQ(t.decoderOnTrack(), "B");
    EXPECT_EQ(t.flashBlocks(), 128) << "B untouched";
    EXPECT_EQ(t.decoders().size(), 2u);
}

// The log names the decoder at every change and in its reset; a tester restarted with an empty track
// powers no decoder up.
TEST(TesterBank, TheLogNamesTheDecoderOnTheTrack) {
    sim::Tester t;
    EXPECT_EQ(decoderEvents(t),
              (std::vector<std::string>{"decoder A (default, serial 124076833 (07654321)) on the track",
                                        "decoder A reset"}));
    t.clearLog();
    ASSERT_TRUE(t.addDecoder("B", sim::Profile::Flash32));
    ASSERT_TRUE(t.takeDecoderOff());
    t.restart();
    ASSERT_TRUE(t.putDecoderBack("A"));
    ASSERT_TRUE(t.putDecoderBack("B"));
    EXPECT_EQ(decoderEvents(t), (std::vector<std::string>{
                                    "decoder A taken off the track",
                                    "decoder B (32k, serial 124076834 (07654322)) put on the track",
                                    "decoder B reset",
                                    "decoder B taken off the track",
                                    "tester restarted",
                                    "decoder A (default, serial 124076833 (07654321)) put back on the track",
                                    "decoder A reset",
                                    "decoder A taken off the track",
                                    "decoder B (32k, serial 124076834 (07654322)) put back on the track",
                                    "decoder B reset",
                                }));
}

// The command lines of the tester's pipe, in order on one tester: the answer and the decoder on the track.
TEST(TesterBank, PipeCommands) {
    struct Step {
        const char* line;
        const char* answer;
        const char* onTrack;
    };
    const std::string usage =
        "usage: decoder on NAME [PROFILE [SERIAL]] | decoder off | decoder back NAME | decoder list";
    const Step steps[] = {
        {"decoder on B 32k", "ok", "B"},
        {"decoder on C large 0x10203040", "ok", "C"},
        {"decoder on D default 7", "ok", "D"},
        {"decoder on B", "decoder B exists", "D"},
        {"decoder on E fast", "unknown profile fast (default, 32k, boot3, boot4, boot4as5, nodrive, large)", "D"},
        {"decoder on E default 4294967296", "bad serial number 4294967296 (0 to 4294967295)", "D"},
        {"decoder on E default -1", "bad serial number -1 (0 to 4294967295)", "D"},
        {"decoder on E default 12x", "bad serial number 12x (0 to 4294967295)", "D"},
        {"decoder on E default 1 more", usage.c_str(), "D"},
        {"decoder on", usage.c_str(), "D"},
        {"decoder off A", usage.c_str(), "D"},
        {"decoder", usage.c_str(), "D"},
        {"decoder off", "ok", ""},
        {"decoder off", "no decoder on the track", ""},
        {"decoder list",
         "A default serial 124076833 (07654321) off; B 32k serial 124076834 (07654322) off; "
         "C large serial 270544960 (10203040) off; D default serial 7 (00000007) off",
         ""},
        {"decoder back Z", "no decoder Z", ""},
        {"decoder back", usage.c_str(), ""},
        {"decoder back A", "ok", "A"},
        {"decoder back A", "decoder A is on the track", "A"},
        {"decoder list",
         "A default serial 124076833 (07654321) on the track; B 32k serial 124076834 (07654322) off; "
         "C large serial 270544960 (10203040) off; D default serial 7 (00000007) off",
         "A"},
    };
    sim::Tester t;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.line);
        EXPECT_EQ(sim::PtyServer::command(t, s.line), s.answer);
        EXPECT_EQ(t.decoderOnTrack(), s.onTrack);
    }
}

// The contact knob keeps acting on the decoder on the track; a decoder put on makes contact.
TEST(TesterBank, ContactKnobAndTheBank) {
    sim::Tester t;
    EXPECT_EQ(sim::PtyServer::command(t, "knob decoder-absent"), "ok");
    EXPECT_FALSE(t.decoderPresent());
    EXPECT_EQ(t.decoderOnTrack(), "A");
    EXPECT_EQ(sim::PtyServer::command(t, "knob decoder-present"), "ok");
    EXPECT_TRUE(t.decoderPresent());
    EXPECT_EQ(sim::PtyServer::command(t, "knob decoder-absent"), "ok");
    EXPECT_EQ(sim::PtyServer::command(t, "decoder on B"), "ok");
    EXPECT_TRUE(t.decoderPresent());
    EXPECT_EQ(sim::PtyServer::command(t, "decoder off"), "ok");
    EXPECT_EQ(sim::PtyServer::command(t, "knob decoder-present"), "ok");
    EXPECT_FALSE(t.decoderPresent()) << "no decoder on the track to make contact";
}
