#pragma once
// What the windows show of an identified decoder, made from its blocks in one place: the CV editor's
// header, the sound window's decoder frame and the update-file maker's article number.
#include "link/BlockArray.h"

#include <QString>
#include <optional>

namespace decoderinfo {

// Manufacturer numbers in CV8.
inline constexpr int MakerBrasselhof = 85;
inline constexpr int MakerVelk = 162;

// The article number the maker's CV8 and CV261..CV264 spell; none for another maker.
std::optional<int> article_number(int cv8, int cv261, int cv262, int cv263, int cv264);
// "Brasselhof  12345", "Velk  1023" or "" by the manufacturer CV8 of a CV image.
QString article_text(const BlockArray& cv);
// CV268..CV265 as eight upper-case hex digits.
QString serial_text(const BlockArray& cv);
// The decoder's production time: 1.1.2000 plus `seconds` as the layer's date-and-time text (the date
// alone at midnight). Each window sums the CVs its own way and calls this.
QString production_time_text(qint64 seconds);
// production_time_text of CV272..CV269; "" when the four CVs are not bytes.
QString production_date_text(const BlockArray& cv);
// The loco name of a name block: entries 5..20 up to the first 0.
QString loco_name(const BlockArray& lokName);

}  // namespace decoderinfo
