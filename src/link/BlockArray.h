#pragma once
// The decoder block as the program holds it, shared by the link, the windows and the pure file formats.
#include <array>

// Element n is block byte n-1 (element 0 unused).
using BlockArray = std::array<int, 513>;
