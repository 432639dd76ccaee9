// The decoder type list: splitting, loading with its failure cases, the shipped list, hostile names,
// and the identification key.
#include "platform/TextFile.h"
#include "support/ProgramFixture.h"
#include "update/Decoder.h"

namespace {

// The single box text that each failing case of the bad-list test must show.
const QString kNoData = "Keine Decoderdaten vorhanden!\nDas Programm muss beendet werden!";

// The list is written with CR LF line ends, as the shipped list has them.
QByteArray crlf(const QStringList& lines) { return plat::JoinLinesCrLf(lines); }

// A record of 15 fields: the identification key in field 1, "64" in field 3, a comment text in
// field 14 and the update file name in field 15. Appending ";;;;;" makes 20 fields, and ";;;;;;x"
// puts an "x" in a 21st.
QString record(const QString& key, const QString& file = "X.idu") {
    return key + ";61401;64;12;1;0;1;1;0;0;1;0;0;Kommentar;" + file;
}

class DecoderList : public testsupport::ProgramTest {
protected:
    Decoder& dec() { return prg().Decoder(); }
    // This is the file that load_decoder_ver reads in the test environment, so each write replaces
    // the list that the next load sees.
    void writeList(const QStringList& lines) { env.writeFile("Conf/Decoder.Ver", crlf(lines)); }
    // Loads the list; true when the program ended (with the load's box).
    bool loadEnds() {
        // The load ends the program by throwing plat::ProgramEnded. Catching it lets one test try
        // several lists in a row.
        try {
            dec().load_decoder_ver();
        } catch (const plat::ProgramEnded&) {
            return true;
        }
        return false;
    }
};

// Fields are numbered from 1. Spaces and non-ASCII letters are kept as they are. Only a
// non-semicolon character after the 20th ";" makes the split fail.
TEST(DecoderSplitLine, SplitsAtEverySemicolonUpToTwentyFields) {
    struct Case {
        QString text;
        bool ok;
        std::map<int, QString> fields;  // the non-empty ones
    } cases[] = {
        {"", true, {}},
        {"a;b;c", true, {{1, "a"}, {2, "b"}, {3, "c"}}},
        {" x ;; y ", true, {{1, " x "}, {3, " y "}}},
        {";;;", true, {}},
        {QString(19, ';') + "t", true, {{20, "t"}}},
        {QString(20, ';'), true, {}},        // the 21st field is empty: no error
        {QString(25, ';'), true, {}},        // nothing after the 20th ";"
        {QString(20, ';') + "x", false, {}}, // a character after the 20th ";"
        {"Über;Größe", true, {{1, "Über"}, {2, "Größe"}}},
    };
    for (const auto& c : cases) {
        Decoder::Fields f;
        // The stale field is set before the split. It must read back empty, so every field is
        // cleared, even when the text is empty.
        f[5] = "stale";
        EXPECT_EQ(Decoder::split_line(c.text, f), c.ok) << c.text.toStdString();
        if (!c.ok) continue;
        // Index 0 is checked as well as 1..MaxFields, so field 0 must stay empty too.
        for (int k = 0; k <= Decoder::MaxFields; ++k) {
            const auto it = c.fields.find(k);
            EXPECT_EQ(f[k], it == c.fields.end() ? QString() : it->second) << c.text.toStdString() << " field " << k;
        }
    }
}

// The header's field 2 becomes DecListVersion, and its later fields are not kept. Lines that start
// with "//" are dropped and not counted. An empty line still counts as a record. The field 4 of
// the boot24 and boot32 records sets the two bootloader versions.
TEST_F(DecoderList, LoadsRecordsSkippingCommentsAndKeepingEmptyLines) {
    writeList({"##DecodertypenV1##;3;ignored",
               "// a comment",
               record("04030201", "A.idu"),
               "//x;y",
               " //blank first;5",
               "",
               "boot24;0;32;3",
               "boot32;0;64;6",
               record("04030201", "B.idu")});
    EXPECT_FALSE(loadEnds());
    EXPECT_EQ(dec().DecListVersion, "3");
    // Nine lines, minus the header and the two comment lines, leave six records: A, " //blank
    // first", the empty line, boot24, boot32 and B.
    ASSERT_EQ(dec().DecAnzahl, 6);
    EXPECT_EQ(dec().DecTab[1][1], "04030201");
    EXPECT_EQ(dec().DecTab[1][15], "A.idu");
    EXPECT_EQ(dec().DecTab[2][1], " //blank first");  // only "//" at the very start is a comment
    EXPECT_EQ(dec().DecTab[2][2], "5");
    for (int k = 1; k <= 20; ++k) EXPECT_TRUE(dec().DecTab[3][k].isEmpty()) << k;  // the empty line
    EXPECT_EQ(dec().DecTab[4][1], "boot24");
    EXPECT_EQ(dec().Boot24Version, 3.0);
    EXPECT_EQ(dec().Boot32Version, 6.0);
    EXPECT_EQ(dec().DecTab[6][15], "B.idu");

    // find_decoder_record writes the row it finds into its first argument. Row 1 and row 6 share a
    // key, and row 1 is the one found.
    int found = -1;
    dec().find_decoder_record(found, 1, 2, 3, 4);
    EXPECT_EQ(found, 1) << "the first of two equal keys wins";
}

// The box is cleared before each case, so each ending case must show exactly one box. The header
// must stand at the very start of the line with its exact case. At most 100 records are allowed,
// and comment lines do not count toward them. A 21st field is refused in the header and in records
// alike.
TEST_F(DecoderList, EveryBadListEndsTheProgramWithTheSameBox) {
    QStringList hundred{"##DecodertypenV1##;1"};
    for (int i = 0; i < 100; ++i) hundred << record(QString::number(10000000 + i));
    QStringList hundredOne = hundred;
    hundredOne << record("99999999");
    QStringList hundredWithComments = hundred;
    hundredWithComments << "// comments do not count";

    struct Case {
        const char* what;
        std::optional<QStringList> lines;  // nullopt: no file
        bool ends;
    } cases[] = {
        {"missing file", std::nullopt, true},
        {"empty file", QStringList{}, true},
        {"lower-case header", QStringList{"##decodertypenV1##;1", record("11111111")}, true},
        {"header with a prefix", QStringList{" ##DecodertypenV1##;1"}, true},
        {"header of 21 fields", QStringList{"##DecodertypenV1##;1" + QString(19, ';') + "x"}, true},
        {"header only", QStringList{"##DecodertypenV1##"}, false},
        {"100 records", hundred, false},
        {"100 records and a comment", hundredWithComments, false},
        {"101 records", hundredOne, true},
        {"record of 20 fields", QStringList{"##DecodertypenV1##;1", record("1") + ";;;;;"}, false},
        {"record of 21 fields", QStringList{"##DecodertypenV1##;1", record("1") + ";;;;;;x"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Removing the list first gives the missing-file case no file and gives every other case
        // only its own lines.
        QFile::remove(env.file("Conf/Decoder.Ver"));
        if (c.lines) writeList(*c.lines);
        env.boxes->boxes.clear();
        EXPECT_EQ(loadEnds(), c.ends);
        if (c.ends) {
            ASSERT_EQ(env.boxes->boxes.size(), 1u);
            EXPECT_EQ(env.boxes->boxes[0].prompt, kNoData);
            EXPECT_EQ(env.boxes->boxes[0].title, "Fehler");
            EXPECT_EQ(env.boxes->boxes[0].style, plat::vbOKOnly);
        } else {
            EXPECT_TRUE(env.boxes->boxes.empty());
        }
    }
    // The exit counter runs across all cases. Seven of the eleven cases end the program: missing,
    // empty, lower-case, prefixed, a header of 21 fields, 101 records and a record of 21 fields.
    EXPECT_EQ(env.exit->ends, 7);
}

TEST_F(DecoderList, TheShippedListCarriesTheSimulatedDecodersAndBothBootloaders) {
    const QByteArray raw = env.readFile("Conf/Decoder.Ver");
    ASSERT_FALSE(raw.isEmpty());
    EXPECT_TRUE(raw.endsWith("\r\n"));
    // Each "\r\n" holds one '\n', so equal counts mean the file has no bare LF.
    EXPECT_EQ(raw.count("\r\n"), raw.count('\n')) << "CR LF line ends only";

    EXPECT_FALSE(loadEnds());
    int def = 0, small = 0;
    // The two keys differ only in the first CV byte. The shipped list files one under the size
    // "64" in field 3 and the other under "32".
    dec().find_decoder_record(def, 11, 22, 33, 44);
    dec().find_decoder_record(small, 21, 22, 33, 44);
    ASSERT_GT(def, 0);
    ASSERT_GT(small, 0);
    EXPECT_EQ(dec().DecTab[def][3], "64");
    EXPECT_EQ(dec().DecTab[small][3], "32");
    bool umlaut = false;  // Windows-1252 text reads back as such
    for (int i = 1; i <= dec().DecAnzahl; ++i) umlaut |= dec().DecTab[i][14].contains(QString::fromUtf8("ß"));
    EXPECT_TRUE(umlaut);
    EXPECT_TRUE(dec().Boot24Version.has_value());
    EXPECT_TRUE(dec().Boot32Version.has_value());
    for (int i = 1; i <= dec().DecAnzahl; ++i) {
        const QString name = dec().DecTab[i][15];
        EXPECT_TRUE(name.endsWith(".idu")) << i;
        // Each shipped record must keep its update file name through the plain-name check that the
        // load applies.
        EXPECT_TRUE(Decoder::is_plain_file_name(name)) << i;
    }
}

// The first seven names are refused: path separators, a drive prefix, a control character, "..",
// or a leading "/". A space and non-ASCII letters are allowed. A refused record is still counted,
// and only its field 15 is emptied.
TEST_F(DecoderList, AnUpdateFileNameThatIsNotAPlainNameCountsAsNone) {
    const QStringList names = {"../evil.idu", "..\\evil.idu", "sub/x.idu", "C:x.idu", "x\x01y.idu", "a..b.idu",
                               "/abs.idu",   "ok name.idu",  "Größe_1.idu"};
    QStringList lines{"##DecodertypenV1##;1"};
    for (const QString& n : names) lines << record("11111111", n);
    writeList(lines);
    EXPECT_FALSE(loadEnds());
    ASSERT_EQ(dec().DecAnzahl, names.size());
    for (int i = 0; i < names.size(); ++i) {
        const bool plain = i >= 7;
        EXPECT_EQ(dec().DecTab[i + 1][15], plain ? names[i] : QString()) << names[i].toStdString();
    }
}

// Values from 0 to 9 get a leading zero. Longer values keep only their first two characters, so
// 123 gives "12" and 255 gives "25". -1 already has two characters and stays "-1".
TEST(DecoderKey, IdByteTextCutsOrPadsToTwoCharacters) {
    struct Case {
        int value;
        const char* text;
    } cases[] = {{0, "00"}, {7, "07"}, {11, "11"}, {123, "12"}, {200, "20"}, {255, "25"}, {-1, "-1"}};
    for (const auto& c : cases) EXPECT_EQ(Decoder::id_byte_text(c.value), QString(c.text)) << c.value;
}

// The key joins the two-character texts from the last argument back to the first. (1, 2, 3, 4)
// gives "04"+"03"+"02"+"01", which is row 1. (123, 12, 125, 200) gives "20"+"12"+"12"+"12", which
// is row 2. (4, 3, 2, 1) gives "01020304", which is in no row, so the search gives 0.
TEST_F(DecoderList, FindDecoderRecordBuildsTheKeyHighestCvFirst) {
    writeList({"##DecodertypenV1##;1", record("04030201"), record("20121212")});
    ASSERT_FALSE(loadEnds());
    int r = -1;
    dec().find_decoder_record(r, 1, 2, 3, 4);
    EXPECT_EQ(r, 1);
    dec().find_decoder_record(r, 123, 12, 125, 200);  // 200 -> "20", 123 -> "12"
    EXPECT_EQ(r, 2);
    dec().find_decoder_record(r, 4, 3, 2, 1);
    EXPECT_EQ(r, 0);
    // The rows stay in DecTab, but the search only goes up to DecAnzahl, so a count of zero finds
    // nothing.
    dec().DecAnzahl = 0;  // an empty table knows no decoder
    dec().find_decoder_record(r, 1, 2, 3, 4);
    EXPECT_EQ(r, 0);
}

}  // namespace
