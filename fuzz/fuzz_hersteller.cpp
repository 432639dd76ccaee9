// The manufacturer names Conf/Hersteller.dat: the table read, written back in the file's format and read
// again, is the same table.
#include "FuzzProgram.h"
#include "../tests/dccprog/DccFilesFuzz.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto& f = fuzzprog::fuzz();
    std::string why;
    bool ok = true;
    fuzzprog::run([&] { ok = dccfuzz::Hersteller(*f.prg, data, size, &why); });
    if (!ok) {
        std::fprintf(stderr, "Hersteller.dat round trip: %s\n", why.c_str());
        std::abort();
    }
    return 0;
}
