// The macro editor file (*.imd): whatever opens saves and opens again as the same table.
#include "../tests/macro/MacroFuzz.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string why;
    if (!macrofuzz::EditorFile(data, size, &why)) {
        std::fprintf(stderr, "macro editor file: %s\n", why.c_str());
        std::abort();
    }
    return 0;
}
