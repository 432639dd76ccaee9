#pragma once
// The service panel's work on the flash image that needs no window: erasing it, the flash size, the
// Intel HEX reader and the two update-file writers (application and bootloader). The update files
// written here are read back by Update::load_idu_file.
//
// The HEX reader is all or nothing: a record past the image or an unreadable file leaves the image as it
// was. An update file takes its name from the HEX file's (up to its first ".", then "idu"), lies in the
// HEX file's folder, never replaces the HEX file itself, and is written through a temporary file.
#include <QByteArray>
#include <QDate>
#include <QString>
#include <array>

namespace flashmaker {

// Same shape as Update::FlashImage: element a = flash address a, 255 = erased.
using Image = std::array<int, 65537>;

// Sets blocks 0 to blocks-1 to 255; entries beyond the last block keep their values.
void erase_blocks(Image& image, int blocks);

// The flash-size option: index 0 = 32K, 1 = 64K; any other index gives 0 (no size).
int blocks_for_option(int index);
// "Blockanzahl= 57"
QString block_count_text(int blocks);

enum class HexRead {
    Loaded,      // the image holds the file (0 to 65535 erased first)
    Unreadable,  // file missing, unreadable or too large: image untouched
    PastEnd,     // a data record runs past address 65536: image untouched
};

// Reads Intel HEX text into the image. Lines end at CR LF, LF or CR. Fields are read as hexadecimal as
// far as their characters are hex digits (empty = 0); a line too short for its count stores 0 for the
// missing pairs. Only data records (type 0) store bytes, at their own 16-bit address; an end-of-file
// record (type 1) ends reading. Checksums are not checked. All or nothing: on failure `image` is left
// as it was.
HexRead read_hex(const QByteArray& text, Image& image);
HexRead load_hex_file(const QString& path, Image& image);

// The update file beside a HEX file: its own name up to and including the first "." followed by
// "idu" (a name without a dot gets ".idu"), in the HEX file's folder.
QString idu_output_name(const QString& hexPath);
// The HEX file's name as written into the header: the part after the last "/" or "\", with "~"
// (the header's field mark) written as "_".
QString idu_source_name(const QString& hexPath);

// CV n of an application image lies at cv_base(blocks) + n (FlashLayout::imageCvBase).
int cv_base(int blocks);
// First block of the bootloader area (FlashLayout::bootBlock).
int boot_block(int blocks);
// Article text of an application image: from CV261..CV264 for the makers 85 and 162 (CV8), else "".
QString app_article_text(const Image& image, int blocks);

// Whole update files. `blocks` must be the block count of a flash size (FlashLayout).
QByteArray app_idu_bytes(const Image& image, int blocks, const QDate& date, const QString& hexPath);
QByteArray boot_idu_bytes(const Image& image, int blocks, const QDate& date, const QString& hexPath);

enum class IduWrite {
    Written,
    SameAsHex,  // the output name is the HEX file itself: never written over
    Failed,     // the file could not be written; an old one stays as it was
};
// Writes the bytes to the update file of hexPath through a temporary file renamed over any old one.
IduWrite write_idu_file(const QString& hexPath, const QByteArray& bytes);

}  // namespace flashmaker
