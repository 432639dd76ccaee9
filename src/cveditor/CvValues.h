#pragma once
// The CV editor's box values without the window: the allowed range of each CV box, the number a box
// text stands for, and the list of marked CVs the error box shows.
#include <QString>

#include <array>

namespace cvvalues {

// Box numbers stop growing here: every range ends far below, so a longer digit string stays bad
// and no parse overflows.
inline constexpr int kSaturated = 1'000'000;

struct Range {
    int min = 0;
    int max = 255;
};

// The values the box of a CV accepts.
Range allowed(int cv);

// The decimal number at the start of a box text: its leading digits, saturated at kSaturated; 0 for
// an empty text or one that does not start with a digit.
int box_number(const QString& text);

// The box check: digits only (empty counts as 0) within the CV's range; box 17 also takes "-".
bool box_ok(int cv, const QString& text);

// The marked CVs in ascending order, "5, 141"; empty when none is marked.
QString error_list(const std::array<int, 257>& marks);

// The error box's text for a list of marked CVs.
QString error_text(const QString& list);

}  // namespace cvvalues
