// The macro memory as read from a decoder (a form byte, then CV 257..512): decompile, compile again, and get
// every byte of its macros back, never an overflow.
#include "../tests/macro/MacroFuzz.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static MacroTab tab;
    std::string why;
    if (!macrofuzz::Memory(data, size, tab, &why)) {
        std::fprintf(stderr, "macro memory: %s\n", why.c_str());
        std::abort();
    }
    return 0;
}
