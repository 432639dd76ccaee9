#include "update/FlashMaker.h"

#include "link/ProjectKeys.h"
#include "platform/TextFile.h"
#include "platform/VbText.h"
#include "update/DecoderInfo.h"
#include "update/FlashLayout.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <memory>
#include <utility>

namespace flashmaker {

namespace {

constexpr int kLastStored = 65536;  // a record may fill the image's spare last entry, not beyond
// A HEX file for a 64 KB flash is well below 1 MB; anything far larger is not one.
constexpr qint64 kMaxHexBytes = 8 * 1024 * 1024;

// Characters `from` (counted from 1) to from+len-1 of the line, read as hexadecimal as far as they are
// hex digits; a field cut short by the line's end reads what is there, an empty one reads 0.
int field(const QString& line, int from, int len) {
    int value = 0;
    for (int p = from - 1; p < from - 1 + len && p < line.size(); ++p) {
        const int d = plat::HexDigit(line[p]);
        if (d < 0) break;
        value = value * 16 + d;
    }
    return value;
}

using Range = std::pair<int, int>;  // inclusive

void appendHeaderField(QByteArray& out, const QString& text) {
    out += '~';
    out += plat::EncodeCp1252(text);
    out += '~';
}

QByteArray fileBytes(const Image& image, const QString& key, const QString& article, int version,
                     const QDate& date, const QString& hexPath, int count, std::initializer_list<Range> ranges) {
    QByteArray out;
    appendHeaderField(out, key);
    appendHeaderField(out, QStringLiteral("ArtNr:") + article);
    appendHeaderField(out, QStringLiteral("Version:") + QString::number(version));
    appendHeaderField(out, QStringLiteral("Datum:") + plat::DateText(date));
    appendHeaderField(out, idu_source_name(hexPath));
    out += "###" + QByteArray::number(count) + "###";
    for (const auto& [from, to] : ranges)
        for (int a = from; a <= to; ++a)
            out += static_cast<char>((image[a] & 0xFF) ^ keys::IduKey[a % 16]);
    return out;
}

}  // namespace

void erase_blocks(Image& image, int blocks) {
    const int end = std::clamp(blocks, 0, 128) * 512;
    std::fill(image.begin(), image.begin() + end, 255);
}

int blocks_for_option(int index) {
    if (index == 0) return flashlayout::k32.blocks;
    if (index == 1) return flashlayout::k64.blocks;
    return 0;
}

QString block_count_text(int blocks) { return QStringLiteral("Blockanzahl=") + plat::Str(blocks); }

HexRead read_hex(const QByteArray& text, Image& image) {
    // Read into a copy so that a failed file leaves the image as it was.
    auto copy = std::make_unique<Image>(image);
    Image& next = *copy;
    std::fill(next.begin(), next.begin() + 65536, 255);
    // The file may end without a line end; an empty file is no record at all.
    const QStringList lines = plat::SplitLines(plat::DecodeCp1252(text));
    for (const QString& line : lines) {
        const int type = field(line, 8, 2);
        if (type == 1) break;
        if (type != 0) continue;  // address and start records: data stays at its own 16-bit address
        const int count = field(line, 2, 2);
        const int address = field(line, 4, 4);
        if (address + count - 1 > kLastStored) return HexRead::PastEnd;
        for (int i = 0; i < count; ++i) next[address + i] = field(line, 10 + 2 * i, 2);
    }
    image = next;
    return HexRead::Loaded;
}

HexRead load_hex_file(const QString& path, Image& image) {
    QByteArray bytes;
    if (path.isEmpty() || !QFileInfo(path).isFile() || !plat::ReadFileBytes(path, bytes, kMaxHexBytes))
        return HexRead::Unreadable;
    return read_hex(bytes, image);
}

QString idu_output_name(const QString& hexPath) {
    const QFileInfo fi(hexPath);
    const QString name = fi.fileName();
    const qsizetype dot = name.indexOf(u'.');
    const QString out = dot < 0 ? name + QStringLiteral(".idu") : name.left(dot + 1) + QStringLiteral("idu");
    return fi.dir().filePath(out);
}

QString idu_source_name(const QString& hexPath) {
    const qsizetype cut = std::max(hexPath.lastIndexOf(u'/'), hexPath.lastIndexOf(u'\\'));
    QString name = hexPath.mid(cut + 1);
    name.replace(u'~', u'_');
    return name;
}

int cv_base(int blocks) { return flashlayout::of_image(blocks).imageCvBase; }
int boot_block(int blocks) { return flashlayout::of_image(blocks).bootBlock; }

QString app_article_text(const Image& image, int blocks) {
    const int b = cv_base(blocks);
    const auto cv = [&](int n) { return image[b + n] & 0xFF; };
    const auto number = decoderinfo::article_number(cv(8), cv(261), cv(262), cv(263), cv(264));
    return number ? QString::number(*number) : QString();
}

QByteArray app_idu_bytes(const Image& image, int blocks, const QDate& date, const QString& hexPath) {
    const int base = cv_base(blocks);
    return fileBytes(image, QStringLiteral("Morventa2UpdateFile"), app_article_text(image, blocks),
                     image[base + 7] & 0xFF, date, hexPath, blocks, {{0, blocks * 512}});
}

QByteArray boot_idu_bytes(const Image& image, int blocks, const QDate& date, const QString& hexPath) {
    const FlashLayout& layout = flashlayout::of_image(blocks);
    const int n = layout.bootBlock;
    const QString name = layout.kb == flashlayout::k64.kb ? QStringLiteral("boot32") : QStringLiteral("boot24");
    return fileBytes(image, QStringLiteral("Morventa2UpdateBootFile"), name, image[7] & 0xFF, date, hexPath, n,
                     {{n * 512, n * 512 + 1024}, {64000, 64512}});
}

IduWrite write_idu_file(const QString& hexPath, const QByteArray& bytes) {
    const QString out = idu_output_name(hexPath);
    const QFileInfo in(hexPath), target(out);
    if (in.absoluteFilePath() == target.absoluteFilePath() ||
        (target.exists() && in.canonicalFilePath() == target.canonicalFilePath()))
        return IduWrite::SameAsHex;
    return plat::ReplaceFileAtomic(out, bytes) ? IduWrite::Written : IduWrite::Failed;
}

}  // namespace flashmaker
