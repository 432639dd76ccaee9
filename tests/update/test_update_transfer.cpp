// The transfer of a loaded image into the simulated decoder: erases and writes in their order, the
// block-62 special of old bootloaders, the check sum exchange, the progress, and the failures.
#include "test_update_support.h"

using namespace updtest;

namespace {

struct Case {
    int kb;
    int bootVersion;
    bool behaves5;
    int storedVersion;  // what BootVersion_lesen reports
};

std::string caseName(const ::testing::TestParamInfo<Case>& i) {
    return std::to_string(i.param.kb) + "k_v" + std::to_string(i.param.bootVersion) +
           (i.param.bootVersion == 4 && i.param.behaves5 ? "as5" : "");
}

class Transfer : public UpdateTest, public ::testing::WithParamInterface<Case> {};

// The channel commands of one whole update, as the decoder's bootloader must see them.
std::vector<std::pair<int, int>> expectedCommands(const idu::Image& img, int blocks, int version) {
    // The bootloader answers its version and probe before anything is erased.
    std::vector<std::pair<int, int>> c = {{17, 0}, {9, 9}, {1, 10}};
    for (int b = 0; b < blocks; ++b) c.push_back({10, b});
    const auto write = [&](int b) {
        c.insert(c.end(), {{1, 0}, {2, 2}, {3, 0}, {4, 0}, {6, b}});
        if (version >= 5) c.push_back({9, 0xAA});
    };
    const bool old = blocks == 117 && version < 4;
    if (old) write(62);
    c.push_back({9, 9});
    for (int b = 1; b < blocks; ++b) {
        if (old && b == 62) continue;
        if (std::all_of(img.begin() + b * 512, img.begin() + b * 512 + 512, [](int v) { return v == 255; })) continue;
        write(b);
    }
    if (old) write(62);
    write(0);
    int x0 = 0, x1 = 0;
    for (int a = 0; a < blocks * 512; a += 2) x0 ^= img[a], x1 ^= img[a + 1];
    c.insert(c.end(), {{9, 9}, {1, x0}, {4, x1}, {16, blocks - 1}});
    return c;
}

TEST_P(Transfer, WritesTheImageInOrderAndConfirmsTheCheckSum) {
    const Case& p = GetParam();
    const int blocks = blocksFor(p.kb);
    prepare(p.kb, p.bootVersion, p.behaves5);
    const idu::Image img = image(p.kb);
    placeIdu(p.kb, img);
    loadIdu(p.kb);
    const idu::Image want = expectedFlash(img, p.kb);
    tester().clearLog();

    // The progress and the wait window as each block is programmed.
    std::map<int, QString> progress;
    for (int b = 1; b < blocks; ++b)
        tester().addHook({.family = sim::Family::Command, .command = 6, .parameter = b},
                         [this, &progress, b](const sim::LogEntry&) {
                             progress[b] = prg().WaitWin().WaitLbl.Caption();
                             EXPECT_TRUE(prg().WaitWin().Visible());
                             EXPECT_EQ(prg().WaitWin().Caption(), "Update laden");
                             EXPECT_TRUE(prg().MainWin().TimerWait.Enabled());
                         });

    ASSERT_TRUE(upd().send_update_data("Update laden"));
    EXPECT_TRUE(prompts().isEmpty()) << prompts().join(" | ").toStdString();
    EXPECT_EQ(prg().BootKom().bootVersion(), p.storedVersion);
    EXPECT_EQ(tester().channelCommands(), expectedCommands(want, blocks, p.storedVersion));

    EXPECT_TRUE(flashEquals(want, blocks));
    EXPECT_TRUE(tester().applicationValid());
    EXPECT_EQ(cvImage()[7], typeFor(p.kb).version);  // the new version, from the image
    EXPECT_FALSE(prg().WaitWin().Visible());
    EXPECT_FALSE(prg().MainWin().TimerWait.Enabled());

    for (const auto& [b, text] : progress) {
        if (b == 62 && blocks == 117 && p.storedVersion < 4) continue;  // its first write is the marker
        EXPECT_EQ(text, QString::number(plat::RoundHalfEven(b * 100.0 / blocks)) + "%") << b;
    }
    if (blocks == 57) {
        EXPECT_EQ(progress.at(1), "2%");
        EXPECT_EQ(progress.at(56), "98%");
    }
    // Old bootloaders on 64 KB: block 62 marked with 2, 246, 0 before anything else.
    if (blocks == 117 && p.storedVersion < 4) {
        const auto phases = tester().dataPhases();
        ASSERT_GE(phases.size(), 2u);
        const auto& first = phases[1];  // after the probe
        ASSERT_EQ(first.bytes.size(), 512u);
        std::vector<int> plain(512);
        for (int i = 0; i < 512; ++i) plain[i] = first.bytes[511 - i] ^ keys::BlockKey[62 & 3];
        EXPECT_EQ(plain[0], 2);
        EXPECT_EQ(plain[1], 246);
        EXPECT_EQ(plain[2], 0);
        EXPECT_TRUE(std::all_of(plain.begin() + 3, plain.end(), [](int v) { return v == 255; }));
    }
}

INSTANTIATE_TEST_SUITE_P(Bootloaders, Transfer,
                         ::testing::Values(Case{32, 3, false, 3}, Case{64, 3, false, 3}, Case{32, 4, false, 4},
                                           Case{64, 4, false, 4}, Case{64, 4, true, 5}, Case{32, 5, true, 5},
                                           Case{64, 5, true, 5}),
                         caseName);

class TransferFails : public UpdateTest {
protected:
    void SetUp() override {
        UpdateTest::SetUp();
        prepare(64, 5, true);
        img = image(64);
        placeIdu(64, img);
        loadIdu(64);
        tester().clearLog();
    }
    idu::Image img;
};

// A check sum the decoder rejects is a failed update; a reply it does not know stays a success.
TEST_F(TransferFails, CheckSumReplies) {
    struct R {
        sim::KnobKind kind;
        int reply;
        bool ok;
        QStringList boxes;
    };
    for (const R& r : {R{sim::KnobKind::ForcedReply, 0, false, {"Checksumme falsch!", kBrokenAgain}},
                       R{sim::KnobKind::ForcedReply, 17, true, {}},
                       R{sim::KnobKind::NoAnswer, 0, false, {"Kein Ack erhalten!", kBrokenAgain}},
                       R{sim::KnobKind::LoseMessage, 0, false, {"LocoNet Cmd wurde nicht übertragen!", kBrokenAgain}}}) {
        SCOPED_TRACE(r.reply);
        env.boxes->boxes.clear();
        tester().setBootloaderActive(true);
        tester().addKnob({.kind = r.kind, .sel = {.family = sim::Family::Command, .command = 16}, .arg = r.reply});
        EXPECT_EQ(upd().send_update_data("Update laden"), r.ok);
        EXPECT_EQ(prompts(), r.boxes);
        if (!r.boxes.isEmpty() && r.boxes[0] == "Checksumme falsch!") {
            EXPECT_EQ(env.boxes->boxes[0].style, plat::vbOKOnly);
            EXPECT_EQ(env.boxes->boxes[0].title, "Decoder-Update");
        }
        EXPECT_FALSE(prg().WaitWin().Visible());
        tester().clearKnobs();
    }
}

TEST_F(TransferFails, StepFailuresStopTheTransfer) {
    struct F {
        const char* what;
        sim::Knob knob;
        QString box;
        bool blockZeroWritten;
    };
    const std::vector<F> cases = {
        {"erase lost",
         {.kind = sim::KnobKind::LoseMessage, .sel = {.family = sim::Family::Command, .command = 10, .parameter = 3}},
         "LocoNet Cmd wurde nicht übertragen!",
         false},
        {"sync refused",
         {.kind = sim::KnobKind::ForcedReply,
          .sel = {.family = sim::Family::Command, .command = 9, .parameter = 9, .nth = 2},
          .arg = 0},
         "Kein Ack erhalten!",
         false},
        {"block 40 garbled",
         {.kind = sim::KnobKind::ForcedReply,
          .sel = {.family = sim::Family::DataPhase, .command = 5, .nth = 4},
          .arg = 0},
         "Fehler bei der Übertragung der Daten zum Decoder",
         false},
        {"check sum load refused",
         {.kind = sim::KnobKind::ForcedReply,
          .sel = {.family = sim::Family::Command, .command = 1, .nth = 11},
          .arg = 0},
         "Kein Ack erhalten!",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        env.boxes->boxes.clear();
        tester().loadProfile(sim::Profile::Default);
        tester().setBootloaderActive(true);
        tester().clearLog();
        tester().addKnob(c.knob);
        EXPECT_FALSE(upd().send_update_data("Update laden"));
        EXPECT_EQ(prompts().value(0), c.box);
        EXPECT_EQ(prompts(), (QStringList{c.box, kBrokenAgain})) << "the erased firmware in words";
        EXPECT_EQ(tester().blockWriteCount(0), c.blockZeroWritten ? 1 : 0);
        // Block 0 stays erased after an interrupted transfer: the decoder waits in its bootloader.
        EXPECT_EQ(tester().applicationValid(), c.blockZeroWritten);
        EXPECT_FALSE(prg().WaitWin().Visible());
        tester().clearKnobs();
    }
}

TEST_F(TransferFails, ImpossibleBlockCountSendsNothing) {
    for (int n : {0, -3, 129}) {
        env.boxes->boxes.clear();
        dec().BlockAnzahl = n;
        EXPECT_FALSE(upd().send_update_data("Update laden"));
        EXPECT_EQ(prompts(), QStringList{"Blockanzahl falsch!"});
    }
    EXPECT_TRUE(tester().channelCommands().empty());
}

}  // namespace
