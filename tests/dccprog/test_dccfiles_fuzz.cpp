// The round trips the fuzz targets of the DCC window's readers check, run on their seed corpus, on inputs
// that once broke them and on random bytes.
#include "DccFilesFuzz.h"
#include "support/ProgramFixture.h"

#include <QDir>

#include <random>

namespace {

class DccFilesFuzz : public testsupport::ProgramTest {
protected:
    enum Reader { Cv, Lst, Names };
    bool check(Reader r, const QByteArray& input, std::string& why) {
        const auto* d = reinterpret_cast<const std::uint8_t*>(input.constData());
        const auto n = static_cast<std::size_t>(input.size());
        const QString dir = env.dir.path() + "/fuzz";
        QDir().mkpath(dir);
        switch (r) {
        case Cv: return dccfuzz::CvFile(prg(), dir, d, n, &why);
        case Lst: return dccfuzz::LstFile(prg(), dir, d, n, &why);
        case Names: return dccfuzz::Hersteller(prg(), d, n, &why);
        }
        return false;
    }
    static QList<QByteArray> corpus(const char* target) {
        QList<QByteArray> l;
        const QDir dir(QString(KORVALIN_SOURCE_DIR) + "/fuzz/corpus/" + target);
        for (const QFileInfo& fi : dir.entryInfoList(QDir::Files)) {
            QFile f(fi.filePath());
            if (f.open(QIODevice::ReadOnly)) l << f.readAll();
        }
        return l;
    }
    static constexpr std::pair<Reader, const char*> kTargets[] = {
        {Cv, "fuzz_cv_file"}, {Lst, "fuzz_lst_file"}, {Names, "fuzz_hersteller"}};
};

TEST_F(DccFilesFuzz, TheSeedCorpusRoundTrips) {
    for (const auto& [reader, target] : kTargets) {
        const auto inputs = corpus(target);
        EXPECT_FALSE(inputs.isEmpty()) << target;
        for (const QByteArray& in : inputs) {
            std::string why;
            EXPECT_TRUE(check(reader, in, why)) << target << ": " << why;
        }
    }
}

// Each of these lost data once: a list path cut at its inner quote, an explanation or a table name that
// lost its leading blanks.
TEST_F(DccFilesFuzz, InputsThatBrokeARoundTrip) {
    struct Case {
        Reader reader;
        QByteArray input;
    };
    const Case cases[] = {
        {Cv, QByteArray("Lok \"1\".LST\0\0\3\14", 16)},
        {Cv, "\"CV-Datei\"\r\n\"a\"b\".LST\"\r\n"},
        {Lst, "LST-Datei\r\n\"  Lok\"\r\n3 \"  Anfahren\"\r\n"},
        {Lst, QByteArray("   \0\0\3\t tab", 13)},
        {Lst, "LST-Datei\r\n\"\t\"\r\n"},
    };
    for (const auto& c : cases) {
        std::string why;
        EXPECT_TRUE(check(c.reader, c.input, why)) << c.input.toStdString() << ": " << why;
    }
}

TEST_F(DccFilesFuzz, RandomBytesAndMutatedSeedsRoundTrip) {
    std::mt19937 rng(27);
    std::uniform_int_distribution<int> byte(0, 255);
    const char special[] = {'"', ',', ' ', '\t', '\r', '\n', ':', '\0', '-', '.', 'E', '0', '9'};
    std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof special) - 1);
    for (const auto& [reader, target] : kTargets) {
        const auto seeds = corpus(target);
        for (int i = 0; i < 60; ++i) {
            QByteArray in = seeds.value(i % seeds.size());
            // A few bytes changed, mostly to the characters the formats give a meaning.
            for (int k = 0; k < 1 + i % 6; ++k) {
                const char c = k % 2 ? static_cast<char>(byte(rng)) : special[pick(rng)];
                if (in.isEmpty() || byte(rng) < 64) in.insert(byte(rng) % (in.size() + 1), c);
                else in[byte(rng) % in.size()] = c;
            }
            std::string why;
            EXPECT_TRUE(check(reader, in, why)) << target << " " << i << ": " << why;
        }
    }
}

}  // namespace
