// Identification of the maker's decoders and the bootloader block transfer, against the simulated
// tester on the virtual clock.
#include "cveditor/CVWin.h"
#include "link/BootKom.h"
#include "link/LocoNet.h"
#include "platform/TextFile.h"
#include "support/IdentifiedDecoder.h"
#include "update/Decoder.h"

namespace {

using sim::Family;
using sim::KnobKind;
using sim::ProgAccess;

// The box when a LocoNet command could not be sent over the link.
const QString kNotSent = "LocoNet Cmd wurde nicht übertragen!";
// The box when the bootloader gave no acknowledgement, or the wrong one.
const QString kNoAck = "Kein Ack erhalten!";
// The version-5 box for a refused data phase, program or close step.
const QString kDataError = "Fehler bei der Übertragung der Daten zum Decoder";

class Identification : public testsupport::ProgramTest {
protected:
    void SetUp() override {
        testsupport::connectTester(env);
        // Loads Conf/Decoder.Ver so find_decoder_type has records to look the read key up in.
        dec().load_decoder_ver();
    }
    Decoder& dec() { return prg().Decoder(); }
    int identify() {
        // -7 is a status no case expects, so a status that is left untouched fails every check.
        int status = -7;
        dec().find_decoder_type(status);
        return status;
    }
    QStringList prompts() const { return env.boxes->prompts(); }
    // The CV numbers of the tester's programming-track accesses, in the order it received them.
    std::vector<int> cvsAccessed() const {
        std::vector<int> v;
        for (const auto& a : env.tester.progAccesses()) v.push_back(a.cv);
        return v;
    }
    void useList(const QStringList& lines) {
        // Replaces the list on disk and reloads it, so identify() looks up keys in these records
        // only.
        env.writeFile("Conf/Decoder.Ver", plat::JoinLinesCrLf(lines));
        dec().load_decoder_ver();
    }
};

// The identification's accesses in order. It writes CV31 = 0 and CV32 = 255, reads CV264 down to
// CV261, writes CV254 to CV256, then writes CV800 with the mode byte 0x0F. Values are only
// compared for the writes.
const std::vector<ProgAccess> kIdentAccesses = {
    {31, 0, true, 0},      {32, 255, true, 0},    {264, 0, false, 0},   {263, 0, false, 0},   {262, 0, false, 0},
    {261, 0, false, 0},    {254, 17, true, 0},    {255, 10, true, 0},   {256, 58, true, 0},   {800, 170, true, 0x0F},
};

TEST_F(Identification, AKnownKeySetsTheStateAndStartsTheBootloader) {
    struct Case {
        sim::Profile profile;
        int cv261;
        double artNr;
        bool is64k;
        int firstBlock;
        QString comment, file;
    } cases[] = {
        {sim::Profile::Default, 11, 61401, true, 117, "KV64A Lokdecoder 64 KB, PluX22, SUSI", "KV64A_12.idu"},
        {sim::Profile::Flash32, 21, 61301, false, 57, "KV32B Lokdecoder 32 KB, Next18", "KV32B_09.idu"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.firstBlock);
        env.tester.loadProfile(c.profile);
        env.tester.clearLog();
        // A non-zero ArtNr makes identification skip the reads
        // (AnIdentifiedDecoderIsNotReadAgain), so it is cleared to force a full read.
        dec().ArtNr = 0;
        EXPECT_EQ(identify(), 0);
        EXPECT_TRUE(prompts().isEmpty()) << prompts().join("|").toStdString();

        // The accesses, values and the mode byte of the CV800 write.
        auto acc = env.tester.progAccesses();
        ASSERT_EQ(acc.size(), kIdentAccesses.size());
        for (size_t i = 0; i < acc.size(); ++i) {
            EXPECT_EQ(acc[i].cv, kIdentAccesses[i].cv) << i;
            EXPECT_EQ(acc[i].write, kIdentAccesses[i].write) << i;
            if (acc[i].write) {
                EXPECT_EQ(acc[i].value, kIdentAccesses[i].value) << i;
            }
            // Only whether the mode byte is 0x0F is compared; among the expected accesses only
            // CV800 has it.
            EXPECT_EQ(acc[i].b16 == 0x0F, kIdentAccesses[i].b16 == 0x0F) << i;
        }
        EXPECT_EQ(dec().CV261Wert, c.cv261);
        EXPECT_EQ(dec().CV262Wert, 22);
        EXPECT_EQ(dec().CV263Wert, 33);
        EXPECT_EQ(dec().CV264Wert, 44);
        ASSERT_GT(dec().DecIndex, 0);
        EXPECT_EQ(dec().ArtNr, c.artNr);
        EXPECT_EQ(dec().DecFlag64k, c.is64k);
        // The four CV blocks are consecutive; BlockAnzahl equals the first block's number.
        EXPECT_EQ(dec().CVBlockNr[1], c.firstBlock);
        EXPECT_EQ(dec().CVBlockNr[4], c.firstBlock + 3);
        EXPECT_EQ(dec().BlockAnzahl, c.firstBlock);
        EXPECT_EQ(prg().CVWin().KomTxt->Text(), c.comment);
        EXPECT_EQ(dec().UpdateFileName, c.file);
        // The bootloader answered the first search round, in mode 2.
        EXPECT_EQ(env.tester.channelCommands(), (std::vector<std::pair<int, int>>{{9, 9}}));
        EXPECT_EQ(env.tester.mode(), 2);
        EXPECT_TRUE(env.tester.bootloaderActive());
    }
}

// The Default profile reads CV264 to CV261 as 44, 33, 22, 11, which lines up with the first key
// 44332211; Flash32's CV261 of 21 lines up with 44332221. Fields 5 to 13 feed, in order, analog,
// CV12 bit 1, CV12 bit 5, Fm1, Fm2, Fm3, Susi, NoDrive and G. The second record flips every
// boolean, so each field is seen both ways.
TEST_F(Identification, FeatureFlagsComeFromTheirFields) {
    useList({"##DecodertypenV1##;1", "44332211;777;64;1;1;0;2;0;1;0;1;0;1;Text;F.idu",
             "44332221;778;32;1;0;1;3;1;0;1;0;1;0;;"});
    EXPECT_EQ(identify(), 0);
    const Decoder& d = dec();
    EXPECT_EQ(d.ArtNr, 777);
    EXPECT_TRUE(d.DecFlagAnalog);
    EXPECT_FALSE(d.DecFlagCV12Bit1);
    EXPECT_EQ(d.DecFlagCV12Bit5, 2);
    EXPECT_FALSE(d.DecFlagFm1);
    EXPECT_TRUE(d.DecFlagFm2);
    EXPECT_FALSE(d.DecFlagFm3);
    EXPECT_TRUE(d.DecFlagSusi);
    EXPECT_FALSE(d.DecFlagNoDrive);
    EXPECT_TRUE(d.DecFlagG);

    env.tester.loadProfile(sim::Profile::Flash32);
    // Cleared so the second decoder is read rather than taken as already identified.
    dec().ArtNr = 0;
    EXPECT_EQ(identify(), 0);
    EXPECT_FALSE(d.DecFlagAnalog);
    EXPECT_TRUE(d.DecFlagCV12Bit1);
    EXPECT_EQ(d.DecFlagCV12Bit5, 2) << "field 7 = 3 leaves the flag as it was";
    EXPECT_TRUE(d.DecFlagFm1);
    EXPECT_FALSE(d.DecFlagFm2);
    EXPECT_TRUE(d.DecFlagFm3);
    EXPECT_FALSE(d.DecFlagSusi);
    EXPECT_TRUE(d.DecFlagNoDrive);
    EXPECT_FALSE(d.DecFlagG);
    // An empty text field and an empty file field leave the comment and the update file name
    // empty.
    EXPECT_EQ(prg().CVWin().KomTxt->Text(), "");
    EXPECT_EQ(d.UpdateFileName, "");
}

TEST_F(Identification, AnUnknownKeyStopsBeforeTheBootloaderRequest) {
    // The tester's block is indexed from 0, so index 260 is CV261.
    env.tester.setCvBlockByte(260, 99);  // CV261
    dec().UpdateFileName = "before.idu";
    // An unknown key gives status 99 and stops after the four reads: no CV254 write, no bootloader
    // search, and UpdateFileName keeps its old value.
    EXPECT_EQ(identify(), 99);
    ASSERT_EQ(env.boxes->boxes.size(), 1u);
    EXPECT_EQ(env.boxes->boxes[0].prompt, "Decodertyp unbekannt!\nDecoderdatenbank erneuern!");
    EXPECT_EQ(env.boxes->boxes[0].title, "Fehler");
    EXPECT_EQ(env.boxes->boxes[0].style, plat::vbCritical);
    EXPECT_EQ(cvsAccessed(), (std::vector<int>{31, 32, 264, 263, 262, 261}));
    EXPECT_EQ(dec().DecIndex, 0);
    EXPECT_EQ(dec().ArtNr, 0);
    EXPECT_EQ(dec().CV261Wert, 99);
    EXPECT_EQ(dec().UpdateFileName, "before.idu");
    EXPECT_TRUE(env.tester.channelCommands().empty());
}

TEST_F(Identification, AFaultyFlashSizeIsAFaultyRecord) {
    // Flash size 48 is neither of the sizes the working records use (64 and 32), so the record
    // counts as faulty.
    useList({"##DecodertypenV1##;1", "44332211;555;48;1;0;0;0;0;0;0;0;0;0;x;y.idu"});
    EXPECT_EQ(identify(), 99);
    ASSERT_EQ(prompts(), QStringList{"Daten in Decoderdatenbank falsch!"});
    EXPECT_EQ(env.boxes->boxes[0].style, plat::vbOKOnly);
    EXPECT_EQ(env.boxes->boxes[0].title, "Fehler");
    EXPECT_TRUE(env.tester.channelCommands().empty()) << "no bootloader search";
}

TEST_F(Identification, AProgrammingErrorOnAnyAccessStopsWithItsStatus) {
    // Indexed by status; only 2, 3 and 4 are used.
    const char* texts[] = {"", "", "keine Antwort", "Kurzschluss Prog.Gleis", "keine Lok"};
    const std::vector<int> order = {31, 32, 264, 263, 262, 261, 254, 255, 256, 800};
    for (size_t i = 0; i < order.size(); ++i) {
        const int cv = order[i];
        // Statuses cycle 2, 3, 4 over the ten accesses. Example: i = 4 is CV262, which gets status
        // 3 and the box "Kurzschluss Prog.Gleis".
        const int status = 2 + int(i % 3);
        SCOPED_TRACE(cv);
        // Each round reloads the profile and clears the log, knobs and boxes, so the only fault is
        // this round's knob.
        env.tester.loadProfile(sim::Profile::Default);
        env.tester.clearLog();
        env.tester.clearKnobs();
        env.boxes->boxes.clear();
        dec().ArtNr = 0;
        env.tester.addKnob(
            {.kind = KnobKind::ProgStatus, .sel = {.family = Family::Programming, .cv = cv}, .arg = status});
        EXPECT_EQ(identify(), status);
        ASSERT_EQ(env.boxes->boxes.size(), 1u);
        EXPECT_EQ(env.boxes->boxes[0].prompt, texts[status]);
        EXPECT_EQ(env.boxes->boxes[0].title, "Fehler beim Programmieren");
        const auto cvs = cvsAccessed();
        // The accesses end with the failing CV.
        EXPECT_EQ(cvs, std::vector<int>(order.begin(), order.begin() + long(i) + 1)) << "nothing after the failure";
        EXPECT_TRUE(env.tester.channelCommands().empty());
    }
}

TEST_F(Identification, AnAccessWithoutAnAnswerIsAFailedAccessNotAStaleValue) {
    // A value that the read must not overwrite when CV263 goes unanswered.
    dec().CV263Wert = 5;
    env.tester.addKnob({.kind = KnobKind::NoAnswer, .sel = {.family = Family::Programming, .cv = 263}});
    EXPECT_EQ(identify(), 2);
    EXPECT_EQ(dec().CV264Wert, 44);
    EXPECT_EQ(dec().CV263Wert, 5) << "the previous answer (CV264's) must not be taken for CV263";
    EXPECT_TRUE(prompts().contains("keine Antwort"));
    EXPECT_EQ(cvsAccessed(), (std::vector<int>{31, 32, 264, 263}));
    EXPECT_EQ(dec().DecIndex, 0);
}

TEST_F(Identification, ALostMessageShowsTheLinkBoxAndFails) {
    env.tester.addKnob({.kind = KnobKind::LoseMessage, .sel = {.family = Family::Programming, .cv = 32}});
    EXPECT_EQ(identify(), 2);
    // A lost message gives the link box first, then the programming box, with status 2.
    EXPECT_EQ(prompts(), (QStringList{kNotSent, "keine Antwort"}));
    EXPECT_TRUE(env.tester.channelCommands().empty());
}

TEST_F(Identification, ABootloaderThatNeverAnswersGivesStatus10AfterSixteenRounds) {
    env.tester.setNeverReachable(true);
    const double t0 = env.pump->now();
    EXPECT_EQ(identify(), 10);
    EXPECT_EQ(prompts(), QStringList{"Bootloader konnte nicht aktiviert werden!"});
    EXPECT_EQ(env.boxes->boxes[0].style, plat::vbCritical);
    EXPECT_EQ(env.boxes->boxes[0].title, "Fehler");
    EXPECT_EQ(env.tester.channelCommands().size(), 16u);
    // Modes 2, 1, 2, ... one switch per round.
    std::vector<long> modes;
    for (const auto& e : env.tester.received(Family::Switch)) modes.push_back(e.a);
    ASSERT_EQ(modes.size(), 16u);
    // Each round sends one switch command, alternating 0x45 and 0x44, starting with 0x45.
    for (size_t i = 0; i < modes.size(); ++i) EXPECT_EQ(modes[i], i % 2 == 0 ? 0x45 : 0x44) << i;
    // 16 × 0.1 + 0.1 = 1.7 seconds; the 1e-9 allows for rounding in the summed clock.
    EXPECT_GE(env.pump->now() - t0, 1.7 - 1e-9);  // 16 rounds of 0.1 s and the closing 0.1 s
}

// A tester that answers nothing at all is not searched for sixteen rounds of time-outs: two rounds in a
// row without an answer end the search.
TEST_F(Identification, ASilentTesterEndsTheSearchAfterTwoRounds) {
    env.tester.addKnob(
        {.kind = KnobKind::NoAnswer, .sel = {.family = Family::Command, .command = 9, .parameter = 9, .every = true}});
    EXPECT_EQ(identify(), 10);
    EXPECT_EQ(prompts(), QStringList{"Bootloader konnte nicht aktiviert werden!"});
    EXPECT_EQ(env.tester.channelCommands().size(), 2u);
}

TEST_F(Identification, ABootloaderFoundInALaterRoundEndsTheSearch) {
    // The bootloader answers from the third sync on, so the search ends in round three.
    env.tester.setReachableFromSync(3);
    EXPECT_EQ(identify(), 0);
    EXPECT_EQ(env.tester.channelCommands().size(), 3u);
    EXPECT_TRUE(prompts().isEmpty());
}

TEST_F(Identification, AnIdentifiedDecoderIsNotReadAgain) {
    ASSERT_EQ(identify(), 0);
    const int index = dec().DecIndex;
    env.tester.clearLog();
    dec().DecFlagAnalog = false;
    // Both are cleared so the check can see that the second call sets them again from the record.
    dec().CVBlockNr = {};
    EXPECT_EQ(identify(), 0);
    // Only the writes run: the stored ArtNr and DecIndex stand in for the reads.
    EXPECT_EQ(cvsAccessed(), (std::vector<int>{254, 255, 256, 800}));
    EXPECT_EQ(dec().DecIndex, index);
    EXPECT_TRUE(dec().DecFlagAnalog) << "flags are set again from the record";
    EXPECT_EQ(dec().CVBlockNr[1], 117);
}

TEST_F(Identification, AStaleRecordIndexIsRefusedBeforeTheBootloaderRequest) {
    // With ArtNr set, the reads are skipped and DecIndex is used as it stands.
    dec().ArtNr = 61401;
    // Indexes at and beyond both ends of the loaded records; each is refused before any
    // programming-track access.
    for (int stale : {0, dec().DecAnzahl + 1, 100, 5000, -3}) {
        SCOPED_TRACE(stale);
        env.tester.clearLog();
        env.boxes->boxes.clear();
        dec().DecIndex = stale;
        EXPECT_EQ(identify(), 99);
        EXPECT_EQ(prompts(), QStringList{"Daten in Decoderdatenbank falsch!"});
        EXPECT_TRUE(env.tester.progAccesses().empty());
    }
}

// ---------------------------------------------------------------------------------------------------
// Block transfer

class BlockTransfer : public Identification {
protected:
    // Identifies the decoder of a profile and stores the bootloader version the way the editor does.
    void start(sim::Profile p, std::optional<int> bootVersion) {
        env.tester.loadProfile(p);
        // Identification has to succeed first: it fills CVBlockNr and starts the bootloader that
        // the transfers need.
        ASSERT_TRUE(testsupport::identifyDecoder(env));
        // An empty optional stands for a version that is not known.
        prg().BootKom().BootVersion = bootVersion;
    }
    // A block of made-up bytes for the decoder in the tester: as a CV block it names that decoder (type and
    // serial number), or nothing would be written into it.
    BlockArray pattern(int seed) const {
        BlockArray a{};
        // Bytes 1 to 512 from (n·7 + seed·31) & 0xFF; for seed 1, byte 1 is 38. Element 0 stays 0.
        for (int n = 1; n <= 512; ++n) a[n] = (n * 7 + seed * 31) & 0xFF;
        const auto cvs = env.tester.cvBlock();
        // cvBlock is indexed from 0, so byte n comes from index n - 1.
        for (int n = 261; n <= 268; ++n) a[n] = cvs[std::size_t(n - 1)];
        return a;
    }
};

TEST_F(BlockTransfer, AllFourBlocksRoundTripOnBothBootloaderPaths) {
    struct Case {
        const char* what;
        sim::Profile profile;
        std::optional<int> version;
        bool closes;  // (9, 0xAA) after each block
    } cases[] = {
        {"version 5, 64 KB", sim::Profile::Default, 5, true},
        {"says 4, behaves as 5", sim::Profile::Boot4As5, 5, true},
        {"version 4", sim::Profile::Boot4, 4, false},
        {"version empty", sim::Profile::Boot4, std::nullopt, false},
        {"version 5, 32 KB", sim::Profile::Flash32, 5, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The stored BootVersion, not the profile, picks the path: Boot4As5 with version 5 stored
        // closes its blocks like version 5.
        start(c.profile, c.version);
        for (int k = 1; k <= 4; ++k) {
            const int b = dec().CVBlockNr[k];
            const BlockArray out = pattern(k);
            EXPECT_EQ(dec().write_block(out, b), Decoder::BlockState::New) << b;
            const auto flash = env.tester.block(b);
            ASSERT_EQ(flash.size(), 512u);
            // The tester's flash is indexed from 0, the BlockArray from 1.
            for (int n = 1; n <= 512; ++n) ASSERT_EQ(flash[n - 1], out[n]) << "block " << b << " byte " << n;

            BlockArray in{};
            // A marker value in element 0 that a transfer of bytes 1 to 512 must not touch.
            in[0] = 4711;
            int result = 0;
            dec().read_boot_block(in, b, result);
            EXPECT_EQ(result, 0);
            for (int n = 1; n <= 512; ++n) ASSERT_EQ(in[n], out[n]) << "block " << b << " byte " << n;
            EXPECT_EQ(in[0], 4711) << "element 0 is never transferred";
        }
        const auto cmds = env.tester.channelCommands();
        // Version 5 closes each of the four blocks with (9, 0xAA); version 4 and an unknown
        // version never do.
        const auto closes = std::count(cmds.begin(), cmds.end(), std::pair<int, int>{9, 0xAA});
        EXPECT_EQ(closes, c.closes ? 4 : 0);
        // One parameter command (2, 2) per block on every path.
        EXPECT_EQ(std::count(cmds.begin(), cmds.end(), std::pair<int, int>{2, 2}), 4);
        EXPECT_TRUE(prompts().isEmpty()) << prompts().join("|").toStdString();
    }
}

TEST_F(BlockTransfer, ASuccessfulReadLeavesTheResultAsItWas) {
    start(sim::Profile::Default, 5);
    BlockArray in{};
    // A successful read never sets result, so the 5 survives.
    int result = 5;
    dec().read_boot_block(in, 117, result);
    EXPECT_EQ(result, 5);
    // Byte 261 of the first CV block holds CV261, which is 11 in the Default profile.
    EXPECT_EQ(in[261], 11);
}

TEST_F(BlockTransfer, WriteFailuresStopAtTheFirstWithTheirBox) {
    // Old: the block was not touched. Empty: an erase may have run and nothing new was written.
    constexpr auto Old = Decoder::BlockState::Old, Empty = Decoder::BlockState::Empty;
    struct Case {
        const char* what;
        sim::Profile profile;
        int version;
        KnobKind kind;
        Family family;
        int command, parameter;
        QStringList boxes;
        bool erased;      // the block was erased before the failure
        bool reentered;   // the tester answered, the bootloader refused or failed after the erase: asked for again and tried once more
        Decoder::BlockState left;  // what the write says the decoder holds: after any erase that may have run, none
    } cases[] = {
        {"sync lost", sim::Profile::Default, 5, KnobKind::LoseMessage, Family::Command, 9, 9, {kNotSent}, false, false, Old},
        {"sync wrong", sim::Profile::Default, 5, KnobKind::ForcedReply, Family::Command, 9, 9, {kNoAck}, false, true, Old},
        {"erase lost", sim::Profile::Default, 5, KnobKind::LoseMessage, Family::Command, 10, -1, {kNotSent, kNoAck}, false, false, Empty},
        {"erase wrong", sim::Profile::Default, 5, KnobKind::ForcedReply, Family::Command, 10, -1, {kNoAck}, true, true, Empty},
        {"parameter wrong", sim::Profile::Default, 5, KnobKind::ForcedReply, Family::Command, 2, 2, {kNoAck}, true, true, Empty},
        {"data sum wrong (5)", sim::Profile::Default, 5, KnobKind::ForcedReply, Family::DataPhase, 5, -1, {kDataError}, true, true, Empty},
        {"program wrong (5)", sim::Profile::Default, 5, KnobKind::ForcedReply, Family::Command, 6, -1, {kDataError}, false, true, Empty},
        {"close wrong (5)", sim::Profile::Default, 5, KnobKind::ForcedReply, Family::Command, 9, 0xAA, {kDataError}, false, true, Empty},
        {"data wrong (4)", sim::Profile::Boot4, 4, KnobKind::ForcedReply, Family::DataPhase, 5, -1, {kNoAck}, true, true, Empty},
        {"program wrong (4)", sim::Profile::Boot4, 4, KnobKind::ForcedReply, Family::Command, 6, -1, {kNoAck}, false, true, Empty},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        start(c.profile, c.version);
        env.tester.clearKnobs();
        env.tester.clearLog();
        const int b = dec().CVBlockNr[1];
        // A data phase's knob acts on the two tries' blocks; the version probe between them (the re-entry
        // reads the version of the bootloader it entered) is answered as the bootloader answers it.
        if (c.family == Family::DataPhase && c.reentered) {
            // nth 1 hits the first try's data phase, nth 3 with every hits the second try's, and
            // the second data phase in between is left to answer normally.
            env.tester.addKnob({.kind = c.kind, .sel = {.family = c.family, .command = c.command}, .arg = 77});
            env.tester.addKnob(
                {.kind = c.kind, .sel = {.family = c.family, .command = c.command, .nth = 3, .every = true}, .arg = 77});
        } else {
            // Every command with this number and parameter gets the fault, so the second try fails
            // in the same way.
            env.tester.addKnob({.kind = c.kind,
                                .sel = {.family = c.family, .command = c.command, .parameter = c.parameter, .every = true},
                                .arg = 77});
        }
        // The first CV block, so the write needs no block the identification did not name.
        EXPECT_EQ(dec().write_block(pattern(3), b), c.left);
        EXPECT_EQ(prompts(), c.boxes);
        EXPECT_EQ(cvsAccessed(), c.reentered ? (std::vector<int>{254, 255, 256, 800}) : std::vector<int>{});
        if (c.erased) {
            // An erased block reads back as 512 bytes of 0xFF.
            EXPECT_EQ(env.tester.block(b), std::vector<std::uint8_t>(512, 0xFF));
        }
        // Cleared so the next case's start() identifies the decoder without faults.
        env.tester.clearKnobs();
    }
}

// A write that breaks off after its erase is tried once more as a whole; what the decoder holds afterwards
// is the new block, or none, and the caller is told which.
TEST_F(BlockTransfer, AWriteThatFailsAfterItsEraseIsTriedOnceMore) {
    using State = Decoder::BlockState;
    struct Case {
        const char* what;
        std::function<void(sim::Tester&)> fault;
        State left;
        QStringList boxes;
        std::vector<int> cvs;  // the re-entry's programming-track accesses
        int erases;
    } cases[] = {
        {"one data echo lost at byte 100",
         [](sim::Tester& t) {
             // Drops the data echo once, at byte 100 of the first data phase.
             t.addKnob({KnobKind::DataDropEcho, {.family = Family::DataPhase, .command = 5}, 100});
         },
         State::New, {}, {254, 255, 256, 800}, 2},
        {"the tester restarted right after the erase",
         [](sim::Tester& t) {
             // The restart comes with the parameter command (2, 2), which follows the erase.
             t.addHook({.family = Family::Command, .command = 2}, [&t](const sim::LogEntry&) { t.restart(); });
         },
         State::New, {}, {254, 255, 256, 800}, 2},
        {"the data refused every time",
         [](sim::Tester& t) {
             t.addKnob({KnobKind::ForcedReply, {.family = Family::DataPhase, .command = 5, .every = true}, 77});
         },
         State::Empty, {kDataError}, {254, 255, 256, 800}, 2},
        // Still in its bootloader, the decoder cannot answer the request: the search alone finds it.
        {"an echo lost, the bootloader deaf to the programming track",
         [](sim::Tester& t) {
             t.addKnob({KnobKind::DataDropEcho, {.family = Family::DataPhase, .command = 5}, 100});
             // Every programming access gets status 2, so the re-entry's CV254 write fails and
             // only the search reaches the bootloader.
             t.addKnob({KnobKind::ProgStatus, {.family = Family::Programming, .every = true}, 2});
         },
         State::New, {}, {254}, 2},
        // A tester that answers nothing more gets no second try, and one box.
        {"the line lost right after the erase",
         [](sim::Tester& t) {
             // Once the line is lost, nothing answers: no re-entry, one erase, and one link box.
             t.addHook({.family = Family::Command, .command = 2}, [&t](const sim::LogEntry&) { t.setLineLost(true); });
         },
         State::Empty, {kNotSent}, {}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A previous case may have left the line lost, which would make the identification in
        // start() fail.
        env.tester.setLineLost(false);
        env.tester.clearKnobs();
        start(sim::Profile::Default, 5);
        env.tester.clearLog();
        env.boxes->boxes.clear();
        const int b = dec().CVBlockNr[1];
        c.fault(env.tester);
        const BlockArray out = pattern(5);
        EXPECT_EQ(dec().write_block(out, b), c.left);
        EXPECT_EQ(prompts(), c.boxes);
        EXPECT_EQ(cvsAccessed(), c.cvs);
        const auto cmds = env.tester.channelCommands();
        // Command 10 is the erase: two mean the whole write was tried again.
        EXPECT_EQ(std::count_if(cmds.begin(), cmds.end(), [](auto p) { return p.first == 10; }), c.erases);
        const auto flash = env.tester.block(b);
        if (c.left == State::New) {
            for (int n = 1; n <= 512; ++n) ASSERT_EQ(flash[n - 1], out[n]) << "byte " << n;
        } else {
            EXPECT_EQ(flash, std::vector<std::uint8_t>(512, 0xFF));
        }
    }
    // Restores the line for the tests that follow.
    env.tester.setLineLost(false);
}

// One lost, dropped or late answer in the bootloader search is searched again, and the bootloader is found
// in the next round; a tester silent for good ends the search after two rounds. The same for every caller
// of the search: the identification, a block write's re-entry and the re-entry by the search alone.
TEST_F(BlockTransfer, OneMissingAnswerInTheSearchIsSearchedAgain) {
    using State = Decoder::BlockState;
    struct Fault {
        const char* what;
        KnobKind kind;
        bool forGood;
        double delay;
    };
    // The late answer comes half a second after its wait has ended.
    const Fault faults[] = {
        {"first sync lost", KnobKind::LoseMessage, false, 0},
        {"its echo dropped", KnobKind::DropEcho, false, 0},
        {"its answer half a second after its time-out", KnobKind::DelayAnswer, false, 3.5},
        {"a tester silent for good", KnobKind::NoAnswer, true, 0},
    };
    enum class Caller { Identification, WriteReentry, SearchOnlyReentry };
    const std::pair<Caller, const char*> callers[] = {{Caller::Identification, "identification"},
                                                      {Caller::WriteReentry, "a block write's re-entry"},
                                                      {Caller::SearchOnlyReentry, "the re-entry by search alone"}};
    for (const auto& [caller, callerName] : callers) {
        for (const Fault& f : faults) {
            SCOPED_TRACE(std::string(callerName) + ", " + f.what);
            env.tester.clearKnobs();
            // The reachability from a previous case is reset first, so the identification in
            // start() finds the bootloader at its first sync.
            env.tester.setReachableFromSync(0);
            start(sim::Profile::Default, 5);
            const int b = dec().CVBlockNr[1];
            env.tester.clearLog();
            env.boxes->boxes.clear();
            // The search's first sync: the identification's first; after a write's own sync, which the
            // decoder that left its bootloader refuses.
            const int first = caller == Caller::Identification ? 1 : 2;
            // From sync 2 on: the decoder refuses the write's own first sync, which sends the
            // write into the re-entry and its search.
            if (caller != Caller::Identification) env.tester.setReachableFromSync(2);
            env.tester.addKnob({.kind = f.kind,
                                .sel = {.family = Family::Command, .command = 9, .parameter = 9, .nth = first,
                                        .every = f.forGood},
                                .delay = f.delay});
            const BlockArray out = pattern(7);
            const auto before = env.tester.block(b);
            bool found = false;
            switch (caller) {
            case Caller::Identification:
                dec().ArtNr = 0;
                found = identify() == 0;
                EXPECT_EQ(prompts(), found ? QStringList{} : QStringList{"Bootloader konnte nicht aktiviert werden!"});
                break;
            case Caller::WriteReentry: found = dec().write_block(out, b) == State::New; break;
            case Caller::SearchOnlyReentry: {
                // Held for the whole write; while it exists the re-entry makes no
                // programming-track access, as the check below confirms.
                const Decoder::SearchOnlyReentry searchOnly(dec());
                found = dec().write_block(out, b) == State::New;
                EXPECT_TRUE(env.tester.progAccesses().empty());
                break;
            }
            }
            EXPECT_EQ(found, !f.forGood);
            const auto cmds = env.tester.channelCommands();
            const int syncs = int(std::count(cmds.begin(), cmds.end(), std::pair<int, int>{9, 9}));
            // The search's two rounds, the write's own sync before it, and after it the version probe's and
            // the second try's.
            EXPECT_EQ(syncs, (first - 1) + 2 + (caller != Caller::Identification && found ? 2 : 0));
            if (caller == Caller::Identification) continue;
            const auto flash = env.tester.block(b);
            if (found) {
                EXPECT_TRUE(prompts().isEmpty()) << prompts().join("|").toStdString();
                for (int n = 1; n <= 512; ++n) ASSERT_EQ(flash[n - 1], out[n]) << "byte " << n;
            } else {
                EXPECT_EQ(prompts(), QStringList{kNoAck});
                // The search failed before the erase, so the old block stays.
                EXPECT_EQ(flash, before) << "refused before its erase: the old block stays";
            }
        }
    }
    // Restores a plain tester for the tests that follow.
    env.tester.clearKnobs();
    env.tester.setReachableFromSync(0);
}

TEST_F(BlockTransfer, ReadFailures) {
    struct Case {
        const char* what;
        KnobKind kind;
        Family family;
        QStringList boxes;
        bool reentered;
    } cases[] = {
        {"sync lost", KnobKind::LoseMessage, Family::Command, {kNotSent}, false},
        {"sync wrong", KnobKind::ForcedReply, Family::Command, {kNoAck}, true},
        {"block read unanswered", KnobKind::NoAnswer, Family::BlockRead, {}, true},
        {"block read wrong reply", KnobKind::ForcedReply, Family::BlockRead, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        start(sim::Profile::Default, 5);
        env.tester.clearKnobs();
        env.tester.clearLog();
        // Every message of the family gets the fault, with no command filter.
        env.tester.addKnob({.kind = c.kind, .sel = {.family = c.family, .every = true}, .arg = 77});
        BlockArray in{};
        int result = 0;
        dec().read_boot_block(in, 117, result);
        // Every failure sets result to 1. Failures of the block read itself give no box but do
        // re-enter the bootloader.
        EXPECT_EQ(result, 1);
        EXPECT_EQ(prompts(), c.boxes);
        EXPECT_EQ(cvsAccessed(), c.reentered ? (std::vector<int>{254, 255, 256, 800}) : std::vector<int>{});
        env.tester.clearKnobs();
    }
}

TEST_F(BlockTransfer, ABlockThatDoesNotFitInBytesIsNotSent) {
    start(sim::Profile::Default, 5);
    const auto before = env.tester.block(117);
    for (int bad : {256, -1, 1000}) {
        BlockArray out = pattern(1);
        // Values outside 0 to 255 do not fit a byte.
        out[300] = bad;
        EXPECT_EQ(dec().write_block(out, 117), Decoder::BlockState::Old) << bad;
    }
    // 300 does not fit the single byte a block number travels in.
    EXPECT_EQ(dec().write_block(pattern(1), 300), Decoder::BlockState::Old);  // block numbers travel as one byte
    BlockArray in{};
    int result = 0;
    dec().read_boot_block(in, -2, result);
    EXPECT_EQ(result, 1);
    // None of the refused calls sent anything, and block 117 kept its old bytes.
    EXPECT_TRUE(env.tester.channelCommands().empty());
    EXPECT_EQ(env.tester.block(117), before);
}

}  // namespace
