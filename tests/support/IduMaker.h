#pragma once
// The project's own update-file tooling for tests: builds flash images and writes them as update files
// (application and bootloader variants) in the layout the loader reads. Header-only, Qt Core and the
// project keys only, so any test (and a later file writer) can use it.
#include "link/ProjectKeys.h"

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace idu {

inline constexpr int kImageSize = 65536;
inline const QString kAppKey = QStringLiteral("Morventa2UpdateFile");
inline const QString kBootKey = QStringLiteral("Morventa2UpdateBootFile");

using Image = std::vector<std::uint8_t>;  // kImageSize bytes, 255 = erased

// CV n of an application image lies at cvBase + n.
inline int cvBase(int blocks) { return blocks == 117 ? 57343 : 27135; }
// First block of the bootloader area.
inline int bootBlock(int blocks) { return blocks == 117 ? 123 : 62; }

struct Header {
    QString key = kAppKey;
    QString artNr;        // text after "ArtNr:"
    QString version;      // text after "Version:"
    QString date = QStringLiteral("12.12.2026");
    QString source = QStringLiteral("test.hex");
    QByteArray count;     // text between the "###" marks
};

// An inclusive address range of the image.
using Range = std::pair<int, int>;

// Header bytes: five "~"-delimited fields, then "###count###".
inline QByteArray headerBytes(const Header& h) {
    QByteArray out;
    auto field = [&out](const QString& text) { out += '~' + text.toLatin1() + '~'; };
    field(h.key);
    field(QStringLiteral("ArtNr:") + h.artNr);
    field(QStringLiteral("Version:") + h.version);
    field(QStringLiteral("Datum:") + h.date);
    field(h.source);
    out += "###" + h.count + "###";
    return out;
}

// Data bytes of the ranges, in order, each XORed with the update-file key of its address.
inline QByteArray dataBytes(const Image& image, const std::vector<Range>& ranges) {
    QByteArray out;
    for (const auto& [from, to] : ranges)
        for (int a = from; a <= to; ++a) {
            const std::uint8_t v = a < static_cast<int>(image.size()) ? image[a] : 0xFF;
            out += static_cast<char>(v ^ keys::IduKey[a % 16]);
        }
    return out;
}

// Application update file of `blocks` blocks (57 or 117): addresses 0 to blocks*512, both included.
inline QByteArray appFile(const Image& image, int blocks, const QString& artNr, int version) {
    Header h;
    h.artNr = artNr;
    h.version = QString::number(version);
    h.count = QByteArray::number(blocks);
    return headerBytes(h) + dataBytes(image, {{0, blocks * 512}});
}

// Bootloader update file: first boot block n (62 or 123), addresses n*512 to n*512+1024, then 64000 to 64512.
inline QByteArray bootFile(const Image& image, int firstBlock) {
    Header h;
    h.key = kBootKey;
    h.artNr = firstBlock == 123 ? QStringLiteral("boot32") : QStringLiteral("boot24");
    h.version = QString::number(image[7]);
    h.count = QByteArray::number(firstBlock);
    return headerBytes(h) + dataBytes(image, {{firstBlock * 512, firstBlock * 512 + 1024}, {64000, 64512}});
}

// A deterministic application image of `blocks` blocks: every block b in `filled` carries a pattern
// seeded by `seed`, all other blocks stay erased; the CV table carries CV7 = version and the four
// type-identification values CV261..CV264.
inline Image makeImage(int blocks, int seed, int version, const std::vector<int>& filled,
                       std::array<int, 4> ids = {0, 0, 0, 0}) {
    Image img(kImageSize, 0xFF);
    for (int b : filled)
        for (int i = 0; i < 512; ++i)
            img[b * 512 + i] = static_cast<std::uint8_t>((b * 31 + i * 7 + seed) % 251);
    const int base = cvBase(blocks);
    img[base + 7] = static_cast<std::uint8_t>(version);
    for (int k = 0; k < 4; ++k) img[base + 261 + k] = static_cast<std::uint8_t>(ids[k]);
    return img;
}

// Intel HEX text of image addresses [from, to): data records of up to 16 bytes at their 16-bit address,
// then the end record; lines end in CR LF. With `skipErased`, records whose bytes are all 255 are left
// out (the reader erases the image first, so the text stands for the same image).
inline QByteArray hexText(const Image& image, int from, int to, bool skipErased = false) {
    auto hex = [](int v, int digits) { return QByteArray::number(v, 16).toUpper().rightJustified(digits, '0'); };
    QByteArray out;
    for (int a = from; a < to; a += 16) {
        const int n = std::min(16, to - a);
        bool erased = true;
        for (int i = 0; i < n; ++i) erased = erased && image[a + i] == 0xFF;
        if (skipErased && erased) continue;
        int sum = n + ((a >> 8) & 0xFF) + (a & 0xFF);
        QByteArray line = ':' + hex(n, 2) + hex(a & 0xFFFF, 4) + "00";
        for (int i = 0; i < n; ++i) {
            line += hex(image[a + i], 2);
            sum += image[a + i];
        }
        out += line + hex(-sum & 0xFF, 2) + "\r\n";
    }
    return out + ":00000001FF\r\n";
}

}  // namespace idu
