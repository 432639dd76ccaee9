#pragma once
// The service panel's compare functions without windows: the CV listing line parser, the values by CV
// number that the listings fill, the line layout of the CV comparison file, the flash read-out reader,
// the difference of an image and a read-out, and the hexadecimal dump the debug files hold.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>

namespace comparefiles {

// Values by CV number 0..5000 from the CV listings read so far (never erased between listings).
using CvValues = std::array<int16_t, 5001>;

// Splits one CV listing line: token 1 = a two-character prefix and the CV number in decimal ("CV17"),
// token 2 = the value in decimal or, after a lower-case "x", in hexadecimal read as a 16-bit value
// ("0x1F", "0xFFFF" = -1). Tokens end at a blank or TAB; a "/" ends the useful part of the line;
// tokens after the tenth are ignored. False for an empty line (the out-arguments untouched).
bool parser(const QString& line, double& cvNr, double& value);

// Stores every line's value at its CV number. Lines whose CV number lies outside 0..5000 or whose value
// lies outside 16 bits are skipped. A CV named twice keeps its last value.
void read_cv_listing(const QStringList& lines, CvValues& values);

// The 512 lines of the CV comparison: CV i, its listed value and the read-out byte of CV i (the
// read-out's CV block of a 32 KB decoder, FlashLayout's, CV n at its byte n).
QStringList compare_cv_lines(const CvValues& values, const std::array<int, 65537>& readOut);

// A flash read-out, one hexadecimal byte per line (line 1 = address 0), into readOut: entries 0..65535
// are set to 255 first; a line's value is read as a 16-bit number as far as it is hex ("" = 0); lines
// whose number does not fit 16 bits and lines beyond the 65536th are skipped.
void read_readout(const QStringList& lines, std::array<int, 65537>& readOut);

// diff[a] = |flash[a] - readOut[a]| for a = 0..65535.
void diff_image(const std::array<int, 65537>& flash, const std::array<int, 65537>& readOut,
                std::array<int, 65537>& diff);

// Hex dump of entries 0..65535: 16 values ("0A ") a line, each later line led by its address ("0010 - "),
// ending with "10000 - " and no line break.
QByteArray hex_dump(const std::array<int, 65537>& values);

}  // namespace comparefiles
