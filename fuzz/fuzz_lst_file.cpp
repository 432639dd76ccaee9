// The DCC window's *.LST files (its CV table): what loads saves and loads back the same table, and a table made from the input survives the writer and the reader in the window's and the macro compiler's form.
#include "FuzzProgram.h"
#include "../tests/dccprog/DccFilesFuzz.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto& f = fuzzprog::fuzz();
    std::string why;
    bool ok = true;
    fuzzprog::run([&] { ok = dccfuzz::LstFile(*f.prg, f.dir.path(), data, size, &why); });
    if (!ok) {
        std::fprintf(stderr, "lst_file round trip: %s\n", why.c_str());
        std::abort();
    }
    return 0;
}
