// The DCC window's *.CV files: what loads saves and loads back the same, and a list path and CV values made from the input survive the writer and the reader.
#include "FuzzProgram.h"
#include "../tests/dccprog/DccFilesFuzz.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto& f = fuzzprog::fuzz();
    std::string why;
    bool ok = true;
    fuzzprog::run([&] { ok = dccfuzz::CvFile(*f.prg, f.dir.path(), data, size, &why); });
    if (!ok) {
        std::fprintf(stderr, "cv_file round trip: %s\n", why.c_str());
        std::abort();
    }
    return 0;
}
