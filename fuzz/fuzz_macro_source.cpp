// The macro source (*.im): every line through the compiler, and the compiled program read back as from a
// decoder must compile to the same bytes.
#include "../tests/macro/MacroFuzz.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!macrofuzz::Source(data, size)) std::abort();
    return 0;
}
