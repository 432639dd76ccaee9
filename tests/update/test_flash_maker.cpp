// The flash image work of the service panel without windows: the Intel HEX reader, erasing, the flash
// size text, and the update files made from a HEX file, read back through the update-file loader.
#include "test_update_support.h"

#include "platform/TextFile.h"
#include "update/FlashMaker.h"

#include <QFileInfo>
#include <algorithm>
#include <QTemporaryDir>

using namespace updtest;
namespace fm = flashmaker;

namespace {

// This value is neither 0 nor 255, so any entry that a call leaves alone stands out from the
// erased or stored ones.
constexpr int kSentinel = 0x11;

// Every entry is filled, the spare entry at 65536 included.
fm::Image sentinelImage() {
    fm::Image img;
    img.fill(kSentinel);
    return img;
}

// Only addresses 0..65535 are copied from the vector. The spare entry at 65536 stays at 255.
fm::Image fromVector(const idu::Image& v) {
    fm::Image img;
    img.fill(255);
    for (int a = 0; a < 65536; ++a) img[a] = v[a];
    return img;
}

struct HexCase {
    const char* what;
    QByteArray text;
    fm::HexRead result;
    std::vector<std::pair<int, int>> stored;  // address, value; all else 0..65535 erased, 65536 kept
};

// Each line is an Intel HEX record: a byte count, a 16-bit address, a type and the data bytes.
// ":02FFFF00..." stores its two bytes at 65535 and 65536, which is the spare entry. A count of 3
// at 0xFFFF would need address 65537, so the whole read fails with PastEnd. The same happens with
// a count of 255 at that address.
TEST(HexReader, ReadsRecordsByTheirRules) {
    const std::vector<HexCase> cases = {
        {"CR LF, two records and an end record", ":0300100001A2FF4B\r\n:02002000C0DE60\r\n:00000001FF\r\n",
         fm::HexRead::Loaded, {{0x10, 0x01}, {0x11, 0xA2}, {0x12, 0xFF}, {0x20, 0xC0}, {0x21, 0xDE}}},
        {"LF line ends", ":0100000055AA\n:0100010066AA\n", fm::HexRead::Loaded, {{0, 0x55}, {1, 0x66}}},
        {"CR line ends", ":0100000055AA\r:0100010066AA\r", fm::HexRead::Loaded, {{0, 0x55}, {1, 0x66}}},
        {"no end record, last line without line end", ":0100050012AA\r\n:0100060034AA",
         fm::HexRead::Loaded, {{5, 0x12}, {6, 0x34}}},
        {"lines after the end record are not read", ":0100000001AA\n:00000001FF\n:0100000002AA\n",
         fm::HexRead::Loaded, {{0, 0x01}}},
        {"address records are ignored: data at its own 16-bit address",
         ":020000040001F9\n:02000000ABCD00\n:020000021000EC\n:01000200EFAA\n", fm::HexRead::Loaded,
         {{0, 0xAB}, {1, 0xCD}, {2, 0xEF}}},
        {"lower case digits", ":02fff000abcd00\n", fm::HexRead::Loaded, {{0xFFF0, 0xAB}, {0xFFF1, 0xCD}}},
        {"a later record overwrites an earlier one", ":0200000011220000\n:0100010099AA\n",
         fm::HexRead::Loaded, {{0, 0x11}, {1, 0x99}}},
        {"a line too short for its count stores 0", ":04000000AABB\n", fm::HexRead::Loaded,
         {{0, 0xAA}, {1, 0xBB}, {2, 0}, {3, 0}}},
        {"a field ends at its first non-hex character", ":01000000A?\n", fm::HexRead::Loaded, {{0, 0x0A}}},
        {"empty lines and an empty file store nothing", "\r\n\n\r", fm::HexRead::Loaded, {}},
        {"a record may fill the last spare entry", ":02FFFF001234AA\n", fm::HexRead::Loaded,
         {{65535, 0x12}, {65536, 0x34}}},
        {"a record past the end of the image", ":0100000077AA\n:03FFFF00010203AA\n", fm::HexRead::PastEnd, {}},
        {"the largest count at the last address", ":FFFFFF00\n", fm::HexRead::PastEnd, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fm::Image img = sentinelImage();
        // An unexpected result stops the case here, because the image compare below would only
        // repeat the failure.
        ASSERT_EQ(fm::read_hex(c.text, img), c.result);
        if (c.result != fm::HexRead::Loaded) {
            // All or nothing: a failed read leaves the image as it was.
            EXPECT_TRUE(std::all_of(img.begin(), img.end(), [](int v) { return v == kSentinel; }));
            continue;
        }
        // After a good read, addresses 0..65535 are erased to 255 before the records are stored,
        // while entry 65536 keeps what it held.
        fm::Image want = sentinelImage();
        std::fill(want.begin(), want.begin() + 65536, 255);
        for (auto [a, v] : c.stored) want[a] = v;
        // The compare runs up to 65536 inclusive and stops at the first mismatch, so a shifted
        // image reports one line and not thousands.
        for (int a = 0; a <= 65536; ++a)
            if (img[a] != want[a]) {
                ADD_FAILURE() << "address " << a << ": " << img[a] << " != " << want[a];
                break;
            }
    }
}

// Four paths are tried: an empty name, a missing file, a folder, and a 9 MiB file of zero bytes.
// The cases expect the large file to be refused as unreadable like the others, and no path may
// change the image.
TEST(HexReader, AnUnreadableFileLeavesTheImageAlone) {
    QTemporaryDir dir;
    const QString bigFile = dir.filePath("big.hex");
    {
        QFile f(bigFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(9 * 1024 * 1024));
    }
    for (const QString& path : {QString(), dir.filePath("missing.hex"), dir.path(), bigFile}) {
        SCOPED_TRACE(path.toStdString());
        fm::Image img = sentinelImage();
        EXPECT_EQ(fm::load_hex_file(path, img), fm::HexRead::Unreadable);
        EXPECT_TRUE(std::all_of(img.begin(), img.end(), [](int v) { return v == kSentinel; }));
    }
}

TEST(FlashImage, EraseTouchesOnlyTheApplicationBlocks) {
    // Zero blocks erases nothing. 57 and 117 are the block counts that options 0 and 1 give.
    for (int blocks : {0, 57, 117}) {
        SCOPED_TRACE(blocks);
        fm::Image img = sentinelImage();
        fm::erase_blocks(img, blocks);
        for (int a = 0; a <= 65536; ++a)
            if (img[a] != (a < blocks * 512 ? 255 : kSentinel)) {
                ADD_FAILURE() << "address " << a;
                break;
            }
    }
    EXPECT_EQ(fm::blocks_for_option(0), 57);
    EXPECT_EQ(fm::blocks_for_option(1), 117);
    EXPECT_EQ(fm::block_count_text(57), "Blockanzahl= 57");
    EXPECT_EQ(fm::block_count_text(117), "Blockanzahl= 117");
}

// The update file's name replaces everything from the first dot of the file name with ".idu",
// while dots in folder names are left alone. The source name is the bare file name with "~" turned
// into "_".
TEST(UpdateFileName, BesideTheHexFileFromItsOwnName) {
    const struct {
        QString hex, idu, source;
    } cases[] = {
        {"/data/fw/dec.hex", "/data/fw/dec.idu", "dec.hex"},
        {"/data/v1.2/dec.hex", "/data/v1.2/dec.idu", "dec.hex"},       // a dotted folder is not cut
        {"/data/fw/dec.v2.HEX", "/data/fw/dec.idu", "dec.v2.HEX"},     // up to the name's first dot
        {"/data/fw/decoder", "/data/fw/decoder.idu", "decoder"},       // no dot at all
        {"/data/fw/my~fw.hex", "/data/fw/my~fw.idu", "my_fw.hex"},     // "~" would split the header
        {"C:\\fw\\dec.hex", "C:\\fw\\dec.idu", "dec.hex"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hex.toStdString());
        // Paths with a backslash are checked only for their source name.
        if (!c.hex.contains(QChar(u'\\'))) {
            EXPECT_EQ(fm::idu_output_name(c.hex), c.idu);
        }
        EXPECT_EQ(fm::idu_source_name(c.hex), c.source);
    }
}

TEST(UpdateFileArticle, FromTheMakersCvs) {
    const struct {
        int maker, cv261, cv262, cv263, cv264;
        const char* text;
    } cases[] = {
        {162, 12, 34, 56, 0, "12345"},     // 12*1000 + 34*10 + 56/10
        {85, 0, 7, 3, 2, "20307"},          // 2*10000 + 3*100 + 7
        {85, 0, 99, 99, 99, "999999"},
        {17, 12, 34, 56, 78, ""},           // other makers: no article number
        {255, 12, 34, 56, 78, ""},
    };
    // Both sizes are run, so the article text must be read at each size's own CV base.
    for (int blocks : {57, 117})
        for (const auto& c : cases) {
            SCOPED_TRACE(c.maker);
            fm::Image img;
            img.fill(255);
            // Address b + n holds CV n of the application image.
            const int b = fm::cv_base(blocks);
            img[b + 8] = c.maker;
            img[b + 261] = c.cv261;
            img[b + 262] = c.cv262;
            img[b + 263] = c.cv263;
            img[b + 264] = c.cv264;
            EXPECT_EQ(fm::app_article_text(img, blocks), c.text);
        }
}

// Update files made here agree byte for byte with the test tooling and load back through the loader.
class FlashMakerFileTest : public UpdateTest {
protected:
    // Every address its own value, so a wrong range, offset or key entry shows.
    static idu::Image pattern() {
        // Without the a/256 term the values would repeat every 256 addresses, and a file shifted
        // by a multiple of 256 would still compare equal.
        idu::Image v(65536);
        for (int a = 0; a < 65536; ++a) v[a] = static_cast<std::uint8_t>((a * 11 + a / 256 + 3) & 0xFF);
        return v;
    }
    // Paths under the program's Conf folder, where the fixture's loader finds the files.
    QString hexPath(const QString& name) { return prg().path("Conf/" + name); }
    ::testing::AssertionResult loadedEquals(const fm::Image& img, const std::vector<idu::Range>& ranges) {
        const auto& fi = upd().FlashImage;
        for (auto [lo, hi] : ranges)
            for (int a = lo; a <= hi; ++a)
                if (fi[a] != img[a])
                    return ::testing::AssertionFailure() << "address " << a << ": " << fi[a] << " != " << img[a];
        return ::testing::AssertionSuccess();
    }
};

TEST_F(FlashMakerFileTest, ApplicationFilesForBothSizes) {
    const QDate date(2026, 12, 12);
    for (int blocks : {57, 117}) {
        SCOPED_TRACE(blocks);
        idu::Image v = pattern();
        const int b = idu::cvBase(blocks);
        // CV7 becomes the header's version. CV8 = 162 with CVs 261..263 = 12, 34, 56 gives article
        // number 12345, as in the article test.
        v[b + 7] = 23;
        v[b + 8] = 162;
        v[b + 261] = 12;
        v[b + 262] = 34;
        v[b + 263] = 56;
        const fm::Image img = fromVector(v);
        const QByteArray bytes = fm::app_idu_bytes(img, blocks, date, hexPath("test.hex"));
        // The bytes must equal the test tooling's own application file for the same image, size,
        // article and version.
        ASSERT_EQ(bytes, idu::appFile(v, blocks, "12345", 23));
        const QByteArray header = "~Morventa2UpdateFile~~ArtNr:12345~~Version:23~~Datum:12.12.2026~~test.hex~###" +
                                  QByteArray::number(blocks) + "###";
        EXPECT_TRUE(bytes.startsWith(header));
        // The body after the header holds blocks*512+1 bytes, which matches the inclusive range
        // 0..blocks*512 that is checked after loading.
        EXPECT_EQ(bytes.size() - header.size(), blocks * 512 + 1);

        // write_idu_file takes the HEX file's path and writes the update file beside it, with the
        // name from idu_output_name.
        ASSERT_EQ(fm::write_idu_file(hexPath("test.hex"), bytes), fm::IduWrite::Written);
        IduFields f;
        QString name = hexPath("test.idu");
        // BlockAnzahl is zeroed first, so the size checked after loading can only come from the
        // file's header.
        dec().BlockAnzahl = 0;
        ASSERT_EQ(upd().load_idu_file(f, name), Update::IduLoad::Loaded);
        EXPECT_EQ(f[2], "ArtNr:12345");
        EXPECT_EQ(f[3], "Version:23");
        EXPECT_EQ(dec().BlockAnzahl, blocks);
        EXPECT_TRUE(loadedEquals(img, {{0, blocks * 512}}));
        EXPECT_TRUE(prompts().isEmpty());
    }
}

// A boot file starts at block 123 for 117 blocks and at block 62 for 57. Its version comes from
// image address 7, not from the CV area.
TEST_F(FlashMakerFileTest, BootFilesForBothSizes) {
    const QDate date(2026, 12, 12);
    for (int blocks : {57, 117}) {
        SCOPED_TRACE(blocks);
        idu::Image v = pattern();
        v[7] = 5;
        const fm::Image img = fromVector(v);
        const int first = blocks == 117 ? 123 : 62;
        const QByteArray bytes = fm::boot_idu_bytes(img, blocks, date, hexPath("test.hex"));
        ASSERT_EQ(bytes, idu::bootFile(v, first));
        const QByteArray header = "~Morventa2UpdateBootFile~~ArtNr:" +
                                  QByteArray(first == 123 ? "boot32" : "boot24") +
                                  "~~Version:5~~Datum:12.12.2026~~test.hex~###" + QByteArray::number(first) + "###";
        EXPECT_TRUE(bytes.startsWith(header));
        // 1538 bytes are the two ranges checked after loading, both inclusive: first*512 up to
        // first*512+1024 is 1025 bytes, and 64000 to 64512 is 513 bytes.
        EXPECT_EQ(bytes.size() - header.size(), 1538);

        ASSERT_EQ(fm::write_idu_file(hexPath("test.hex"), bytes), fm::IduWrite::Written);
        IduFields f;
        QString name = hexPath("test.idu");
        ASSERT_EQ(upd().load_idu_file(f, name), Update::IduLoad::Loaded);
        EXPECT_EQ(f[1], "Morventa2UpdateBootFile");
        EXPECT_EQ(dec().BlockAnzahl, first);
        // The second range lies at 64000 for both sizes.
        EXPECT_TRUE(loadedEquals(img, {{first * 512, first * 512 + 1024}, {64000, 64512}}));
    }
}

// A HEX file read and turned into an update file; a "~" in its name reads back as one field.
TEST_F(FlashMakerFileTest, FromHexFileToUpdateFileWithATildeName) {
    // Four bytes go at address 0, 9 at 0xE006 and 0xAB at 0xE007, then an end record follows.
    env.writeFile("Conf/my~fw.hex", ":0400000001020304F2\r\n:01E0060009AA\r\n:01E00700AB00\r\n:00000001FF\r\n");
    fm::Image img = sentinelImage();
    ASSERT_EQ(fm::load_hex_file(hexPath("my~fw.hex"), img), fm::HexRead::Loaded);
    ASSERT_EQ(fm::write_idu_file(hexPath("my~fw.hex"), fm::app_idu_bytes(img, 117, QDate(2026, 1, 2),
                                                                          hexPath("my~fw.hex"))),
              fm::IduWrite::Written);
    IduFields f;
    QString name = hexPath("my~fw.idu");
    ASSERT_EQ(upd().load_idu_file(f, name), Update::IduLoad::Loaded);
    EXPECT_EQ(f[3], "Version:9");  // CV7 of the 64 KB table: 57343 + 7 = 0xE006
    EXPECT_EQ(f[4], "Datum:02.01.2026");
    // The "~" of the file name reads back as "_", so the header still splits into its five fields.
    EXPECT_EQ(f[5], "my_fw.hex");
    EXPECT_EQ(dec().BlockAnzahl, 117);
    EXPECT_EQ(upd().FlashImage[0], 1);
    EXPECT_EQ(upd().FlashImage[3], 4);
    // Address 4 is not in the file. The sentinel image was erased by the read, so it holds 255.
    EXPECT_EQ(upd().FlashImage[4], 255);
}

// An update file that cannot be written, or would replace the HEX file itself, leaves every old file.
TEST_F(FlashMakerFileTest, AFailedWriteKeepsTheOldFiles) {
    env.writeFile("Conf/old.idu", "old update file");
    // The bytes belong to "old.hex", so the cases below differ only in the path given to
    // write_idu_file.
    const QByteArray bytes = fm::app_idu_bytes(sentinelImage(), 57, QDate(2026, 1, 2), hexPath("old.hex"));

    // The target name is taken by a folder: nothing can be renamed over it.
    QDir().mkpath(hexPath("dir.idu"));
    EXPECT_EQ(fm::write_idu_file(hexPath("dir.hex"), bytes), fm::IduWrite::Failed);
    EXPECT_TRUE(QFileInfo(hexPath("dir.idu")).isDir());

    // A folder that does not exist.
    EXPECT_EQ(fm::write_idu_file(hexPath("nowhere/x.hex"), bytes), fm::IduWrite::Failed);

    // A "HEX" file that is itself the update file's name is never written over.
    EXPECT_EQ(fm::write_idu_file(hexPath("old.idu"), bytes), fm::IduWrite::SameAsHex);
    QByteArray kept;
    ASSERT_TRUE(plat::ReadFileBytes(hexPath("old.idu"), kept));
    EXPECT_EQ(kept, "old update file");

    // A good write replaces an old, longer file whole.
    env.writeFile("Conf/short.idu", QByteArray(100000, 'x'));
    ASSERT_EQ(fm::write_idu_file(hexPath("short.hex"), bytes), fm::IduWrite::Written);
    ASSERT_TRUE(plat::ReadFileBytes(hexPath("short.idu"), kept));
    EXPECT_EQ(kept, bytes);
}

}  // namespace
