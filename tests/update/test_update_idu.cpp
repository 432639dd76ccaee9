// Update files: loading good application and boot files, every error box, the file dialog and the
// mfx/DCC question, and the header check that every update path runs before a transfer.
#include "test_update_support.h"

using namespace updtest;

namespace {

using Load = Update::IduLoad;

// Fixture for loading update files: load writes the given bytes to Conf/t.idu and runs them
// through load_idu_file, and imageHolds checks the whole 64 KB FlashImage the load left behind.
class IduLoadTest : public UpdateTest {
protected:
    // Every call writes to the same name, so each load replaces the file of the call before it.
    Load load(const QByteArray& bytes, IduFields& f) {
        env.writeFile("Conf/t.idu", bytes);
        QString name = prg().path("Conf/t.idu");
        return upd().load_idu_file(f, name);
    }
    // The image as loaded must hold exactly the file's ranges; everything else erased.
    ::testing::AssertionResult imageHolds(const idu::Image& img, const std::vector<idu::Range>& ranges) {
        const auto& fi = upd().FlashImage;
        // All 65536 addresses are checked. Ranges are inclusive at both ends, and an address
        // outside every range must read 255, the erased value. Only the first mismatch is
        // reported.
        for (int a = 0; a < 65536; ++a) {
            bool inside = false;
            for (auto [lo, hi] : ranges) inside = inside || (a >= lo && a <= hi);
            const int want = inside ? img[a] : 255;
            if (fi[a] != want)
                return ::testing::AssertionFailure() << "address " << a << ": " << fi[a] << " != " << want;
        }
        return ::testing::AssertionSuccess();
    }
};

TEST_F(IduLoadTest, ApplicationFilesLoadTheirBlocksAndHeader) {
    for (int kb : {32, 64}) {
        SCOPED_TRACE(kb);
        const int blocks = blocksFor(kb);
        // Every address gets its own value so a wrong key entry or offset shows.
        idu::Image img(65536);
        // The value depends on both the address and its 256-byte page. For example, address 1
        // gives 7 and address 256 gives (1792 + 1) & 0xFF = 1, so a load at a shifted offset or a
        // wrong key entry shows up as a mismatch.
        for (int a = 0; a < 65536; ++a) img[a] = static_cast<std::uint8_t>((a * 7 + a / 256) & 0xFF);
        IduFields f;
        // Reset to 0 so the check below proves the load set BlockAnzahl from the file's count.
        dec().BlockAnzahl = 0;
        ASSERT_EQ(load(idu::appFile(img, blocks, "4711", 9), f), Load::Loaded);
        EXPECT_EQ(f[1], "Morventa2UpdateFile");
        EXPECT_EQ(f[2], "ArtNr:4711");
        EXPECT_EQ(f[3], "Version:9");
        EXPECT_EQ(f[4], "Datum:12.12.2026");
        EXPECT_EQ(f[5], "test.hex");
        EXPECT_EQ(dec().BlockAnzahl, blocks);
        // count*512 + 1 bytes: the last is the first byte of the CV block.
        EXPECT_TRUE(imageHolds(img, {{0, blocks * 512}}));
        EXPECT_TRUE(prompts().isEmpty());
    }
}

TEST_F(IduLoadTest, BootFilesLoadTheBootAreaAndTheTopRange) {
    // Boot files are tried at first blocks 62 and 123. The first block becomes BlockAnzahl, and
    // the article field depends on it.
    for (int first : {62, 123}) {
        SCOPED_TRACE(first);
        idu::Image img(65536);
        for (int a = 0; a < 65536; ++a) img[a] = static_cast<std::uint8_t>((a * 13 + 5) & 0xFF);
        IduFields f;
        ASSERT_EQ(load(idu::bootFile(img, first), f), Load::Loaded);
        EXPECT_EQ(f[1], "Morventa2UpdateBootFile");
        EXPECT_EQ(f[2], first == 123 ? "ArtNr:boot32" : "ArtNr:boot24");
        EXPECT_EQ(dec().BlockAnzahl, first);
        // Two inclusive ranges are expected: 1025 bytes from the first block on (for 62 that is
        // 31744..32768) and 64000..64512.
        EXPECT_TRUE(imageHolds(img, {{first * 512, first * 512 + 1024}, {64000, 64512}}));
        // A boot file is never an application update.
        EXPECT_FALSE(upd().check_idu_fields(f, false));
        EXPECT_EQ(prompts().value(0), "Falsches Fileformat!");
        // Cleared so the next round's value(0) reads its own box.
        env.boxes->boxes.clear();
    }
}

// Every malformed, short, long or hostile file ends in the system's own box with an empty key field,
// leaves BlockAnzahl alone, and never writes outside the image.
TEST_F(IduLoadTest, BadFilesEndInTheirBox) {
    const idu::Image img = idu::makeImage(117, 1, 7, {0, 5});
    const QByteArray good57 = idu::appFile(img, 57, "1", 1);
    // Builds a header with the given count and key, then appends data for the full range 0..65535.
    // Only the count and key decide how the load ends, never a shortage of data.
    const auto withCount = [&](const QByteArray& count, const QString& key = idu::kAppKey) {
        idu::Header h;
        h.key = key;
        h.count = count;
        return idu::headerBytes(h) + idu::dataBytes(img, {{0, 65535}});
    };
    const QString broken = "Update File nicht vorhanden oder fehlerhaft!";
    struct Case {
        const char* what;
        QByteArray bytes;
        QString prompt;
        int style;
        QString title;
    };
    // Each case expects exactly one box. An empty file gets the missing-file box. A count that
    // parses but lies outside the allowed range, or is no number, gets "Blockanzahl falsch!".
    // Anything structurally wrong gets the critical "fehlerhaft" box, including a count too large
    // to convert and data past the end.
    const std::vector<Case> cases = {
        {"empty file", QByteArray(), "Update File existiert nicht!", plat::vbOKOnly, "Fehler"},
        {"no header at all", QByteArray(5000, 'x'), broken, plat::vbCritical, "Fehler"},
        {"four fields only", "~Morventa2UpdateFile~~ArtNr:1~~Version:1~~Datum:1~", broken, plat::vbCritical, "Fehler"},
        {"no closing ###", "~Morventa2UpdateFile~~a~~b~~c~~d~###57##", broken, plat::vbCritical, "Fehler"},
        {"block count 118", withCount("118"), "Blockanzahl falsch!", plat::vbOKOnly, "Fehler im IDU-File"},
        {"block count 0", withCount("0"), "Blockanzahl falsch!", plat::vbOKOnly, "Fehler im IDU-File"},
        {"block count not a number", withCount("x"), "Blockanzahl falsch!", plat::vbOKOnly, "Fehler im IDU-File"},
        {"block count overflows", withCount("99999999"), broken, plat::vbCritical, "Fehler"},
        {"data one byte short", good57.left(good57.size() - 1), broken, plat::vbCritical, "Fehler"},
        {"boot block beyond the flash", withCount("126", idu::kBootKey), broken, plat::vbCritical, "Fehler"},
        {"boot block negative", withCount("-1", idu::kBootKey), broken, plat::vbCritical, "Fehler"},
        {"boot data short", idu::bootFile(img, 62).left(40 + 1025 + 100), broken, plat::vbCritical, "Fehler"},
        {"far too long", good57 + QByteArray(2 * 1024 * 1024, 'z'), broken, plat::vbCritical, "Fehler"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        env.boxes->boxes.clear();
        // BlockAnzahl and the stale field are set before each load. The checks after it then show
        // that a failed load keeps the count and clears every field.
        dec().BlockAnzahl = 57;
        IduFields f;
        f[1] = "stale";
        EXPECT_EQ(load(c.bytes, f), Load::Failed);
        EXPECT_TRUE(f[1].isEmpty());
        EXPECT_EQ(dec().BlockAnzahl, 57);
        ASSERT_EQ(env.boxes->boxes.size(), 1u);
        EXPECT_EQ(env.boxes->boxes[0].prompt, c.prompt);
        EXPECT_EQ(env.boxes->boxes[0].style, c.style);
        EXPECT_EQ(env.boxes->boxes[0].title, c.title);
    }
    // The largest boot block that still fits loads.
    IduFields f;
    // This is the boundary: 125*512 + 1024 = 65024 still fits in the 64 KB image, while 126*512 +
    // 1024 = 65536 fails in the table above.
    EXPECT_EQ(load(withCount("125", idu::kBootKey), f), Load::Loaded);
}

TEST_F(IduLoadTest, MissingFileIsReportedAndNotCreated) {
    IduFields f;
    QString name = prg().path("Conf/gibtsnicht.idu");
    // A missing named file fails with its box. The test then checks that the load does not create
    // the file.
    EXPECT_EQ(upd().load_idu_file(f, name), Load::Failed);
    EXPECT_EQ(prompts(), QStringList{"Update File existiert nicht!"});
    EXPECT_FALSE(QFile::exists(name));
}

TEST_F(IduLoadTest, LineBreakBeforeTheKeyMakesItNoApplicationFile) {
    const idu::Image img = idu::makeImage(57, 1, 7, {0});
    IduFields f;
    // The load itself succeeds, but the key field keeps the leading CRLF. The exact key compare in
    // check_idu_fields therefore rejects it.
    ASSERT_EQ(load("\r\n" + idu::appFile(img, 57, "32101", 7), f), Load::Loaded);
    EXPECT_EQ(f[1], "\r\nMorventa2UpdateFile");
    EXPECT_FALSE(upd().check_idu_fields(f, false));
    EXPECT_EQ(prompts(), QStringList{"Falsches Fileformat!"});
}

TEST_F(IduLoadTest, EmptyNameAsksAndCancelLoadsNothing) {
    const idu::Image img = idu::makeImage(57, 1, 7, {0});
    env.writeFile("Conf/picked.idu", idu::appFile(img, 57, "1", 7));

    IduFields f;
    QString name;
    // With an empty name the load opens the file dialog titled "Load Idu-File". The queued path is
    // taken and written back into name.
    env.dialogs->names.push_back(prg().path("Conf/picked.idu"));
    EXPECT_EQ(upd().load_idu_file(f, name), Load::Loaded);
    EXPECT_EQ(name, prg().path("Conf/picked.idu"));
    EXPECT_EQ(env.dialogs->titles, QStringList{"Load Idu-File"});

    // Cancelled: the empty name is no file, and never the earlier file.
    name.clear();
    // Nothing is queued now, so the dialog returns an empty name. The load reports Cancelled,
    // leaves name empty, clears the fields and still shows the missing-file box.
    EXPECT_EQ(upd().load_idu_file(f, name), Load::Cancelled);
    EXPECT_TRUE(name.isEmpty());
    EXPECT_TRUE(f[1].isEmpty());
    EXPECT_EQ(prompts(), QStringList{"Update File existiert nicht!"});
}

TEST_F(IduLoadTest, SharedArticleNumberAsksForTheVariant) {
    const idu::Image img = idu::makeImage(57, 1, 7, {0});
    env.writeFile("Conf/KVmfx.idu", idu::appFile(img, 57, "1", 7));
    env.writeFile("Conf/KVdcc.idu", idu::appFile(img, 57, "2", 7));
    // A value of 2 makes the load treat the name as a stem and ask which variant to use. Yes
    // appends "mfx.idu" and No appends "dcc.idu"; each file carries its own article number so the
    // choice shows in f[2].
    dec().DecFlagCV12Bit5 = 2;
    // The prompt is compared exactly, including its padding spaces and line breaks.
    const QString question = "            Velk ArtNr. nicht eindeutig!          \n"
                             "          ja=MFX oder nein=DCC Decodertyp\n"
                             "                abbrechen = kein Update  ";
    struct Case {
        int answer;
        Load result;
        const char* suffix;
        const char* art;
    };
    for (const Case& c : {Case{plat::vbYes, Load::Loaded, "mfx.idu", "ArtNr:1"},
                          Case{plat::vbNo, Load::Loaded, "dcc.idu", "ArtNr:2"},
                          Case{plat::vbCancel, Load::Cancelled, "", ""}}) {
        SCOPED_TRACE(c.answer);
        env.boxes->boxes.clear();
        env.boxes->answers = {c.answer};
        IduFields f;
        QString name = prg().path("Conf/KV");
        EXPECT_EQ(upd().load_idu_file(f, name), c.result);
        EXPECT_EQ(name, prg().path("Conf/KV") + c.suffix);
        EXPECT_EQ(f[2], c.art);
        ASSERT_EQ(env.boxes->boxes.size(), 1u);
        EXPECT_EQ(env.boxes->boxes[0].prompt, question);
        EXPECT_EQ(env.boxes->boxes[0].style, plat::vbYesNoCancel);
        EXPECT_EQ(env.boxes->boxes[0].title, "Achtung");
    }
}

TEST_F(IduLoadTest, HeaderCheckBeforeATransfer) {
    // These cases cover the header check. An empty key fails without a box. A boot key gets
    // "Falsches Fileformat!". A different article number fails only when checkArt is set. A space
    // after the colon still matches, and "ArtNr" with no number fails as unsuitable.
    dec().ArtNr = 64101;
    struct Case {
        const char* key;
        const char* art;
        bool checkArt;
        bool ok;
        const char* prompt;
    };
    for (const Case& c : {Case{"", "ArtNr:64101", true, false, nullptr},
                          Case{"Morventa2UpdateBootFile", "ArtNr:64101", true, false, "Falsches Fileformat!"},
                          Case{"Morventa2UpdateFile", "ArtNr:64102", true, false,
                               "Diese Update ist nicht für den Decoder geeignet!"},
                          Case{"Morventa2UpdateFile", "ArtNr:64102", false, true, nullptr},
                          Case{"Morventa2UpdateFile", "ArtNr: 64101", true, true, nullptr},
                          Case{"Morventa2UpdateFile", "ArtNr", true, false,
                               "Diese Update ist nicht für den Decoder geeignet!"}}) {
        SCOPED_TRACE(std::string(c.key) + " " + c.art);
        env.boxes->boxes.clear();
        IduFields f;
        f[1] = c.key;
        f[2] = c.art;
        EXPECT_EQ(upd().check_idu_fields(f, c.checkArt), c.ok);
        // A null prompt means the check must pass or fail without showing any box.
        if (c.prompt) {
            ASSERT_EQ(env.boxes->boxes.size(), 1u);
            EXPECT_EQ(env.boxes->boxes[0].prompt, c.prompt);
            EXPECT_EQ(env.boxes->boxes[0].style, plat::vbOKOnly);
            EXPECT_EQ(env.boxes->boxes[0].title, "Decoder-Update");
        } else {
            EXPECT_TRUE(env.boxes->boxes.empty());
        }
    }
}

}  // namespace
