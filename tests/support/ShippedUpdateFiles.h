#pragma once
// The update files shipped in Conf/ for the decoder types of Conf/Decoder.Ver: invented firmware images
// for the simulated decoders, written with the project's update-file tooling, and a sample Intel HEX file
// for the service panel's "Make IDU - File". tools/make_update_files writes them; a test checks that the
// shipped files are exactly these.
#include "support/IduMaker.h"

#include <QString>
#include <vector>

namespace idu {

struct ShippedFile {
    QString name;
    QByteArray bytes;
};

struct ShippedType {
    const char* file;
    int blocks;  // 117 (64 KB) or 57 (32 KB)
    int artNr;
    int version;
    int cv261;  // CV262..CV264 are 22, 33, 44 for every type
};

inline const ShippedType kShippedTypes[] = {
    {"KV64A_12.idu", 117, 61401, 12, 11}, {"KV32B_09.idu", 57, 61301, 9, 21},  {"KV64F_11.idu", 117, 61402, 11, 31},
    {"KV64G_10.idu", 117, 61501, 10, 41}, {"KV32S_08.idu", 57, 61302, 8, 51},
};

// An invented application: code in the first blocks, a default CV table, everything else erased.
inline Image shippedImage(const ShippedType& t) {
    std::vector<int> code;
    for (int b = 0; b < 24; ++b) code.push_back(b);
    Image img = makeImage(t.blocks, t.artNr % 251, t.version, code, {t.cv261, 22, 33, 44});
    const int base = cvBase(t.blocks);
    for (int n = 1; n <= 256; ++n)
        if (n != 7 && n < 261) img[base + n] = 0;
    const std::pair<int, int> defaults[] = {{1, 3}, {2, 1}, {3, 2}, {4, 2}, {5, 255}, {8, 162}, {29, 6}};
    for (const auto& [cv, v] : defaults) img[base + cv] = static_cast<std::uint8_t>(v);
    return img;
}

// An invented bootloader: its blocks carry a pattern, the rest of the image is erased.
inline Image shippedBootImage(int firstBlock, int version) {
    Image img(kImageSize, 0xFF);
    for (int a = firstBlock * 512; a <= firstBlock * 512 + 1024; ++a)
        img[a] = static_cast<std::uint8_t>((a * 29 + version) % 253);
    for (int a = 64000; a <= 64512; ++a) img[a] = static_cast<std::uint8_t>((a * 17 + version) % 241);
    img[7] = static_cast<std::uint8_t>(version);  // the version the header carries
    return img;
}

// The sample HEX file: a newer invented firmware of the first type (64 KB), only its non-erased records.
inline const ShippedType kSampleHexType = {"KV64A_13.hex", 117, 61401, 13, 11};

inline ShippedFile sampleHexFile() {
    return {QString::fromLatin1(kSampleHexType.file), hexText(shippedImage(kSampleHexType), 0, kImageSize, true)};
}

inline std::vector<ShippedFile> shippedUpdateFiles() {
    std::vector<ShippedFile> out;
    for (const ShippedType& t : kShippedTypes) {
        Header h;
        h.artNr = QString::number(t.artNr);
        h.version = QString::number(t.version);
        h.date = QStringLiteral("12.12.2026");
        h.source = QString::fromLatin1(t.file).replace(QStringLiteral(".idu"), QStringLiteral(".hex"));
        h.count = QByteArray::number(t.blocks);
        out.push_back({QString::fromLatin1(t.file), headerBytes(h) + dataBytes(shippedImage(t), {{0, t.blocks * 512}})});
    }
    // The list's "boot24" record (32 KB, version 3) names KVBOOT32.idu, its "boot32" record (64 KB,
    // version 5) KVBOOT64.idu.
    out.push_back({QStringLiteral("KVBOOT32.idu"), bootFile(shippedBootImage(62, 3), 62)});
    out.push_back({QStringLiteral("KVBOOT64.idu"), bootFile(shippedBootImage(123, 5), 123)});
    out.push_back(sampleHexFile());
    return out;
}

}  // namespace idu
