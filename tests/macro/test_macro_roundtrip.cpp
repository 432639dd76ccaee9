// Round trips between source and memory, and random or truncated input that must never crash.
#include "MacroFuzz.h"
#include "macro/MacroFiles.h"
#include "macro/Quandrix_Modul.h"
#include "macro/Quandrix_Win.h"
#include "cveditor/CVWin.h"
#include "support/IdentifiedDecoder.h"
#include "support/ProgramFixture.h"

#include <gtest/gtest.h>

#include <QDir>

#include <random>

using namespace macro;

namespace {

// Copies entries 1 to 256 of a compile into a memory; entry 0 and entries 257 to 512 stay 0 from
// the value-initialisation.
BlockArray memoryFrom(const CompileResult& r) {
    BlockArray m{};
    for (int k = 1; k <= 256; ++k) m[k] = r.bytes[k];
    return m;
}

// Each source is compiled, decoded from memory back to source, and compiled again; the two byte
// arrays must match. Bytes are compared rather than text, so the loose spelling in `open` need not
// come back as written.
TEST(MacroRoundTrip, SourcesCompileRecompileAndCompileToTheSameBytes) {
    QStringList conditions;
    // Twelve conditions, five of them with a number after the state.
    for (const char* c : {"fahrbit,0", "eingang1,1", "eingang2,0", "eingang3,1", "abcbremsen,0", "abclangsam,1",
                          "dc,1", "function,1,44", "susifx,0,22", "istfahrstufe,1,0", "sollfahrstufe,0,255", "flag,1,7"})
        conditions << QString::fromUtf8(c);
    QStringList everything{"start(fahrbit,1)"};
    // Each condition appears in skip, wait and end, so every one of them is compiled in three
    // statement kinds.
    for (const QString& c : conditions) everything << "skip(" + c + ")" << "wait(" + c + ")" << "end(" + c + ")";
    // Labels m1 to m3 come before the jumps to them. The values 0 and 255 and the toggle "t"
    // appear wherever a command takes them.
    everything << "m1:" << "output(0,0)" << "output(7,1)" << "output(3,t)" << "function(0,0)" << "function(44,1)"
               << "function(12,t)" << "m2:" << "stop" << "speed(0)" << "speed(255)" << "reload_speed" << "save_speed"
               << "dir(0)" << "dir(1)" << "dir(t)" << "m3:" << "freeze(0,0,0)" << "freeze(1,0,1)" << "freeze(1,1,1)"
               << "setflag(0,0)" << "setflag(7,1)" << "wait(time,,0)" << "wait(time,,255)" << "jmp(1)" << "jmp(2)"
               << "jmp(3)" << "loop" << "end";
    QStringList manyMacros;
    // Fifty macros of two lines each, their start conditions cycling through the twelve by i % 12.
    for (int i = 0; i < 50; ++i) manyMacros << "start(" + conditions[i % conditions.size()] + ")" << "end";
    QStringList full{"start(fahrbit,1)"};
    // One start, 253 stops and the end fill entries 1 to 255 and leave entry 256 as filler.
    for (int i = 0; i < 253; ++i) full << "stop";
    full << "end";  // 255 bytes
    // Upper case, spaces inside and before the parentheses, a trailing comment, a label and a last
    // macro with no end must all compile with no errors.
    QStringList open{"START(FAHRBIT,1)", "  speed ( 20 ) ; fahren", "start(function,0,3)", "m1:", "wait(time,,7)"};

    const QStringList* sources[] = {&everything, &manyMacros, &full, &open};
    for (const QStringList* src : sources) {
        const CompileResult first = compile_lines(*src);
        // The listing is joined into the failure message so that a refused line shows in the
        // output.
        ASSERT_EQ(first.errors, 0) << first.listing.join('\n').toStdString();
        ASSERT_FALSE(first.overflow);
        MacroTab tab;
        // Each source decodes into a fresh table, so no row is left over from the source before.
        const RecompileResult back = recompile_memory(memoryFrom(first), tab);
        const CompileResult second = compile_lines(back.source);
        EXPECT_EQ(second.errors, 0);
        EXPECT_EQ(second.bytes, first.bytes) << src->first().toStdString();
    }
}

// Macros read from the decoder and taken back without an edit reach the decoder as they were: written back
// from the editor, and saved as an editor file, opened again and written back. Labels with no command of
// their own (two in a row, one closing a macro, one in the last entry) must keep their rows on the way.
class MacroEditorRoundTrip : public testsupport::ProgramTest {
protected:
    Quandrix_Win& win() { return prg().Quandrix_Win(); }
    Quandrix_Modul& q() { return prg().Quandrix_Modul(); }
    QString dir(const QString& name) const { return QDir(env.dir.path()).filePath(name); }
    // The decoder's block 121: the macro memory, then a second half the macros never touch.
    static std::vector<uint8_t> block(const std::vector<int>& memory) {
        // The memory fills the front and the rest of the first half stays 255. The second half
        // gets (i * 13 + 7) & 0xFF, e.g. 7 for byte 256 and 20 for byte 257, so it is not all
        // filler.
        std::vector<uint8_t> b(512, 255);
        for (size_t i = 0; i < memory.size(); ++i) b[i] = static_cast<uint8_t>(memory[i]);
        for (size_t i = 256; i < 512; ++i) b[i] = static_cast<uint8_t>((i * 13 + 7) & 0xFF);
        return b;
    }
    std::vector<uint8_t> decoderMemory() const {
        // Reads the whole block back from the simulated decoder and keeps only the 256 macro
        // entries for comparison.
        const std::vector<uint8_t> b = env.tester.block(121);
        return std::vector<uint8_t>(b.begin(), b.begin() + 256);
    }
    // The boxes shown since the last call.
    QStringList takePrompts() {
        // Clearing the log means each check sees only the boxes of the step just before it.
        const QStringList p = env.boxes->prompts();
        env.boxes->boxes.clear();
        return p;
    }
};

TEST_F(MacroEditorRoundTrip, UneditedMacrosGoBackToTheDecoderAsTheyCame) {
    // One start byte and 253 entries of 64 fill entries 1 to 254.
    std::vector<int> fullWithLabelLast{144};
    for (int i = 0; i < 253; ++i) fullWithLabelLast.push_back(64);
    fullWithLabelLast.push_back(229);  // entry 255; entry 256 stays 255
    const struct Case {
        const char* what;
        std::vector<int> memory;
    } cases[] = {
        {"start m1: m2: stop jmp(1) end", {144, 229, 230, 64, 225, 255}},
        {"three labels in a row, a jump to each", {144, 229, 230, 231, 64, 225, 226, 227, 255}},
        {"labels in a row before the end", {144, 65, 100, 226, 231, 229, 255}},
        {"a label on the end row", {144, 64, 226, 230, 255}},
        {"a label closing a macro, then the next macro", {144, 64, 229, 152, 5, 225, 255}},
        {"a label in the last entry of a full memory", fullWithLabelLast},
        {"labels with commands between them", {144, 229, 19, 232, 10, 230, 254, 31, 226, 225, 255}},
    };
    // The decoder must be identified first; the read and write menus act on it.
    ASSERT_TRUE(testsupport::identifyDecoder(env));
    win().oeffnen(prg().CVWin());
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case builds its own block and keeps its first 256 entries as the expected memory.
        const std::vector<uint8_t> original = block(c.memory);
        const std::vector<uint8_t> memory(original.begin(), original.begin() + 256);
        ASSERT_TRUE(env.tester.setBlock(121, original));

        // Reading fills the table from block 121 and shows no box. The table and the macro count
        // are kept for the comparison after the reopen.
        win().AusDecMenu->trigger();
        ASSERT_TRUE(takePrompts().isEmpty());
        const MacroTab read = q().macrotab;
        const int count = q().macro_anzahl;
        // Every label of the macro shown is in the grid, also one on a row of its own.
        for (int r = 1; r < win().Macro.Rows(); ++r)
            if (read(1, r).LabelNr != 0) {
                EXPECT_FALSE(win().Macro.CellPicture(r, 0).isNull()) << "label of row " << r;
            }

        // Written back at once.
        ASSERT_TRUE(env.tester.setBlock(121, block({})));
        // The decoder was cleared to filler just before, so a matching memory afterwards can only
        // come from this write.
        win().ZumDecMenu->trigger();
        EXPECT_EQ(takePrompts(), QStringList{"Ablauf im Decoder gespeichert!"});
        EXPECT_EQ(decoderMemory(), memory) << "written back from the editor";

        // Saved: the compile of the saved source gives the memory.
        const QString imd = dir(QStringLiteral("Ablauf%1.imd").arg(++n));
        // Each case saves into its own numbered file, so no case opens a file left by an earlier
        // one. The queued name is what the file dialog returns for the next save or open.
        env.dialogs->names.push_back(imd);
        win().SpeichernMenu->trigger();
        EXPECT_TRUE(takePrompts().isEmpty());
        // Saving also compiles the saved source into QuandrixCV, which must equal the memory read
        // from the decoder, entry for entry.
        for (int k = 1; k <= 256; ++k) ASSERT_EQ(q().QuandrixCV[k], memory[k - 1]) << "saved and compiled, entry " << k;

        // Opened again and written back.
        q().erase_macrotab();
        // The table was erased just before, so the open alone has to rebuild it, including rows
        // that hold only a label.
        env.dialogs->names.push_back(imd);
        win().OpenMenu->trigger();
        EXPECT_TRUE(takePrompts().isEmpty());
        EXPECT_EQ(q().macro_anzahl, count);
        EXPECT_TRUE(q().macrotab == read) << "the editor file keeps every row";
        ASSERT_TRUE(env.tester.setBlock(121, block({})));
        win().ZumDecMenu->trigger();
        EXPECT_EQ(takePrompts(), QStringList{"Ablauf im Decoder gespeichert!"});
        EXPECT_EQ(decoderMemory(), memory) << "saved, opened again and written back";
    }
}

// A memory of plausible macros: start bytes, commands, conditions, numbers and now and then anything.
BlockArray randomMemory(std::mt19937& rng) {
    // 255 is listed three times, so an end byte is drawn three times as often as any other listed
    // byte.
    static const int commands[] = {0, 13, 19, 27, 40, 55, 64, 65, 66, 67, 80, 81, 82, 83, 88, 93, 95, 96, 103, 105,
                                   124, 128, 144, 152, 160, 170, 176, 186, 192, 199, 207, 215, 223, 224, 225, 227,
                                   228, 229, 230, 231, 232, 240, 254, 255, 255, 255};
    BlockArray m{};
    std::uniform_int_distribution<int> any(0, 255), pick(0, static_cast<int>(std::size(commands)) - 1), mode(0, 9);
    // Three memories in ten (mode below 3 out of 0 to 9) are fully random. In the rest, each entry
    // is a listed byte, or a random one in one case in ten.
    const bool uniform = mode(rng) < 3;
    // Entries above 256 are 0; only entries 1 to 256 are macro memory.
    for (int k = 1; k <= 512; ++k) m[k] = k <= 256 ? (uniform || mode(rng) == 0 ? any(rng) : commands[pick(rng)]) : 0;
    return m;
}

TEST(MacroRoundTrip, RandomMemoriesKeepEveryMacroByte) {
    // The fixed seeds keep every run of these tests on the same inputs, so a failure can be
    // replayed.
    std::mt19937 rng(20);
    MacroTab tab;
    int macros = 0;
    for (int i = 0; i < 400; ++i) {
        const BlockArray mem = randomMemory(rng);
        // Slot 0 stays 0 so that byte k of the array is entry k of the memory; the size passed is
        // 257.
        uint8_t bytes[257] = {0};  // byte form
        for (int k = 1; k <= 256; ++k) bytes[k] = static_cast<uint8_t>(mem[k]);
        std::string why;
        // why carries the reason Memory reports, printed with the number of the memory.
        ASSERT_TRUE(macrofuzz::Memory(bytes, sizeof bytes, tab, &why)) << "memory " << i << ": " << why;
        // The macros decoded from each memory are summed for the check below.
        macros += recompile_memory(mem, tab).macros;
    }
    EXPECT_GT(macros, 400);  // the generator does reach into macros
}

// Random bytes of length 0 to 600 are fed both as source text and as memory, the empty input
// included.
TEST(MacroRoundTrip, RandomAndTruncatedInputNeverCrashes) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> byte(0, 255), len(0, 600);
    MacroTab tab;
    for (int i = 0; i < 300; ++i) {
        std::vector<uint8_t> d(static_cast<size_t>(len(rng)));
        for (uint8_t& b : d) b = static_cast<uint8_t>(byte(rng));
        EXPECT_TRUE(macrofuzz::Source(d.data(), d.size())) << i;
        std::string why;
        EXPECT_TRUE(macrofuzz::Memory(d.data(), d.size(), tab, &why)) << i << ": " << why;
    }
    // Token soup: the language's own words and separators in random order.
    const char* words[] = {"start", "skip", "wait", "end", "time", "fahrbit", "function", "flag", "susifx", "jmp",
                           "m1:", "setflag", "output", "freeze", "dir", "speed", "t", "0", "1", "255", "256", "44",
                           "99999999999999999999", "(", ")", ",", ",,", ";", " ", "\r\n", "\n", "\r", "ä", "\t"};
    // The words include a 20-digit number, far beyond the range of int, and a non-ASCII letter.
    std::uniform_int_distribution<int> w(0, static_cast<int>(std::size(words)) - 1);
    for (int i = 0; i < 300; ++i) {
        QByteArray src;
        // len / 4 gives 0 to 150 words per source.
        for (int n = len(rng) / 4; n > 0; --n) src += words[w(rng)];
        // Converting to Latin-1 turns the two UTF-8 bytes of "ä" into a single byte, so the source
        // carries one non-ASCII byte, as the editor file's "\xe4" does.
        const QByteArray latin = QString::fromUtf8(src).toLatin1();
        EXPECT_TRUE(macrofuzz::Source(reinterpret_cast<const uint8_t*>(latin.data()), static_cast<size_t>(latin.size())));
    }
    // Every prefix of a sound source and of a sound memory.
    const QByteArray src = "start(function,1,5)\r\nspeed(100)\r\nwait(time,,10)\r\nsetflag(7,1)\r\nm1:\r\nend\r\n";
    // n runs from 0 to the full size, so the empty source and the complete one are checked too.
    for (qsizetype n = 0; n <= src.size(); ++n)
        EXPECT_TRUE(macrofuzz::Source(reinterpret_cast<const uint8_t*>(src.constData()), static_cast<size_t>(n)));
    // Slot 0 holds 0, as in the byte form above. The prefixes cut the memory inside two-byte
    // statements such as 152, 5 or 65, 100 as well as between statements.
    const uint8_t mem[] = {0, 144, 152, 5, 65, 100, 232, 10, 254, 31, 229, 40, 3, 255};
    for (size_t n = 0; n <= sizeof mem; ++n) EXPECT_TRUE(macrofuzz::Memory(mem, n, tab));
}

// Whatever opens as an editor file is saved and opened again as the same table: a good file with bytes
// changed, cut or doubled, and a file whose text held a double quote (found by fuzzing).
TEST(MacroRoundTrip, EditorFilesSaveAndOpenAsTheyOpened) {
    // A valid editor file with a count line and quoted records, one of them holding the byte e4
    // inside a German text; every mutated file starts from it.
    const QByteArray good =
        " 2 \r\n1,1\r\n3,3,\"start\",\"(fahrbit,1)\",1,1,0,\"wenn Lok f\xe4hrt\",0,\"\",0\r\n2,1\r\n14,14,\"function\","
        "\"(12,t)\",0,2,12,\"Funktion 12 = umkehren\",25,\"m1:\",1\r\n4,1\r\n4,4,\"end\",\"\",14,0,0,\"Ablauf Ende!\",0,"
        "\"\",0\r\n1,2\r\n3,3,\"start\",\"(function,1,5)\",8,1,5,\"wenn F5 ein\",0,\"\",0\r\n";
    const QByteArray quoted = " 1 \r\n1,1\r\n4,4,\"end\",0,\"\",0\r\n2,!\",0,\"\",0\r\n";
    std::string why;
    for (const QByteArray& d : {good, quoted})
        EXPECT_TRUE(macrofuzz::EditorFile(reinterpret_cast<const uint8_t*>(d.constData()), static_cast<size_t>(d.size()), &why))
            << why;
    // Each file gets 1 to 4 edits (1 + i % 4). An edit either replaces a byte from an alphabet of
    // digits, separators, the quote and the letters of TRUE, cuts 1 to 8 bytes, or doubles up to
    // 20 bytes in place.
    std::mt19937 rng(29);
    std::uniform_int_distribution<int> byte(0, 255), pick(0, 2);
    const QByteArray alphabet = "0123456789,\" -#TRUE\r\n";
    for (int i = 0; i < 400; ++i) {
        QByteArray d = good;
        for (int n = 1 + i % 4; n > 0; --n) {
            const int at = std::uniform_int_distribution<int>(0, static_cast<int>(d.size()) - 1)(rng);
            switch (pick(rng)) {
            case 0: d[at] = alphabet[byte(rng) % alphabet.size()]; break;
            case 1: d.remove(at, 1 + byte(rng) % 8); break;
            default: d.insert(at, d.mid(at, 1 + byte(rng) % 20)); break;
            }
        }
        // The failing file is printed in full so that it can be read in the output.
        EXPECT_TRUE(macrofuzz::EditorFile(reinterpret_cast<const uint8_t*>(d.constData()), static_cast<size_t>(d.size()), &why))
            << i << ": " << why << "\n" << d.toStdString();
    }
}

// Random files of up to 3000 bytes go through the module's own file paths. Faults in the content
// may give any status but FileError, and whatever memory they leave is recompiled to a second
// source that must compile without FileError too.
TEST(MacroRoundTrip, RandomSourceFilesThroughTheModule) {
    testsupport::Env env;
    Quandrix_Modul& q = env.prg->Quandrix_Modul();
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> byte(0, 255), len(0, 3000);
    const QString src = env.dir.filePath("z.im");
    for (int i = 0; i < 8; ++i) {
        QByteArray d(len(rng), '\0');
        for (char& c : d) c = static_cast<char>(byte(rng));
        env.writeFile("z.im", d);
        const CompileStatus st = q.compile(src, env.dir.filePath("z.lst"));
        EXPECT_NE(st, CompileStatus::FileError);
        // The return value is ignored; only the compile of the written file is checked.
        q.recompile(env.dir.filePath("z2.im"));
        EXPECT_NE(q.compile(env.dir.filePath("z2.im"), env.dir.filePath("z2.lst")), CompileStatus::FileError);
    }
}

}  // namespace
