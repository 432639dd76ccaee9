/*
 * Reads the service panel's two sources and turns them into comparison texts. CV listing lines go
 * through parser into values by CV number. Flash read-out lines go through hexValue into a
 * 65536-entry array. compare_cv_lines pairs each CV with its byte in the read-out's CV block.
 * diff_image and hex_dump work on the same 65537-entry arrays, always over entries 0..65535 only.
 */
#include "update/CompareFiles.h"

#include "platform/VbText.h"
#include "update/FlashLayout.h"

#include <algorithm>
#include <cstdlib>

namespace comparefiles {

namespace {

constexpr int kMaxTokens = 10;
constexpr int kMaxCv = 5000;
// A read-out holds the 32 KB decoders' CV block at its own place in the flash: CV1 at its first byte.
constexpr int kReadOutCvBase = flashlayout::k32.cvBlock() * 512 - 1;

// Hexadecimal as far as the text forms a number; up to four digits read as a signed 16-bit value, longer
// numbers keep their size so the caller sees they do not fit.
double hexValue(const QString& text) {
    double v = 0;
    for (QChar c : text) {
        const int d = plat::HexDigit(c);
        if (d < 0) break;
        v = v * 16 + d;
    }
    // Four hex digits fold into 16 bits: "FFFF" gives -1 and "8000" gives -32768. "10000" stays
    // 65536 so callers can reject it. A text with no hex digits gives 0.
    if (v >= 0x8000 && v <= 0xFFFF) v -= 0x10000;
    return v;
}

}  // namespace

bool parser(const QString& line, double& cvNr, double& value) {
    if (line.isEmpty()) return false;
    // Index 0 is unused, so tokens[1] is the first token; a missing token stays empty.
    std::array<QString, kMaxTokens + 1> tokens;  // 1..10
    int count = 0;
    bool open = false;
    for (QChar c : line) {
        // A "/" ends the line even inside a token, so "CV17/x" gives the token "CV17".
        if (c == u'/') break;
        if (c == u' ' || c == u'\t') {
            open = false;
            continue;
        }
        if (!open) {
            open = true;
            ++count;
        }
        // Tokens after the tenth still advance count but are dropped.
        if (count <= kMaxTokens) tokens[count] += c;
    }
    // mid(2) drops the two-character prefix: "CV17" gives 17. A missing token gives Val("") = 0.
    cvNr = plat::Val(tokens[1].mid(2));
    const qsizetype x = tokens[2].indexOf(u'x');
    // "0x1F" finds x at index 1, so "1F" is read as 31. Without an x the token is decimal.
    value = x >= 0 ? hexValue(tokens[2].mid(x + 1)) : plat::Val(tokens[2]);
    return true;
}

void read_cv_listing(const QStringList& lines, CvValues& values) {
    for (const QString& line : lines) {
        double cv = 0, v = 0;
        if (!parser(line, cv, v)) continue;
        int16_t n = 0, value = 0;
        // CIntChecked rounds halves to even and rejects anything outside 16 bits instead of
        // clamping it.
        if (!plat::CIntChecked(cv, n) || !plat::CIntChecked(v, value)) continue;
        if (n < 0 || n > kMaxCv) continue;
        values[n] = value;
    }
}

QStringList compare_cv_lines(const CvValues& values, const std::array<int, 65537>& readOut) {
    const auto num = [](int v) { return plat::Str(v) + u' '; };
    QStringList out;
    out.reserve(512);
    for (int i = 1; i <= 512; ++i)
        out << num(i) + QStringLiteral(" = ") + num(values[i]) + QStringLiteral("  ") + num(readOut[kReadOutCvBase + i]);
    return out;
}

void read_readout(const QStringList& lines, std::array<int, 65537>& readOut) {
    // Addresses with no line keep 255. Entry 65536 is never written.
    std::fill(readOut.begin(), readOut.begin() + 65536, 255);
    const qsizetype n = std::min<qsizetype>(lines.size(), 65536);
    for (qsizetype k = 0; k < n; ++k) {
        const double v = hexValue(lines[k].trimmed());
        // A line such as "10000" (65536) is skipped, so its entry keeps 255.
        if (v < -32768 || v > 32767) continue;
        readOut[static_cast<std::size_t>(k)] = static_cast<int>(v);
    }
}

void diff_image(const std::array<int, 65537>& flash, const std::array<int, 65537>& readOut,
                std::array<int, 65537>& diff) {
    for (std::size_t a = 0; a < 65536; ++a) diff[a] = std::abs(flash[a] - readOut[a]);
}

QByteArray hex_dump(const std::array<int, 65537>& values) {
    QByteArray out;
    // Each value takes 3 bytes; each of the 4096 address lines takes 9 ("\r\n", four digits, " -
    // ").
    out.reserve(65536 * 3 + 4096 * 9 + 16);
    for (int a = 0; a < 65536; ++a) {
        out += plat::hex_pad2(values[static_cast<std::size_t>(a)]).toLatin1();
        out += ' ';
        if (a % 16 == 15) {
            out += "\r\n";
            // a + 1 is the next line's first address. After the last value it is 65536, which
            // gives "10000", so the dump ends with "10000 - ".
            out += plat::hex_pad(a + 1, 4).toLatin1();
            out += " - ";
        }
    }
    return out;
}

}  // namespace comparefiles
