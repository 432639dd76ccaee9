// The update record Conf/lastupdate.inf.
#include "FuzzProgram.h"
#include "update/Update.h"

// The input replaces Conf/lastupdate.inf, which load_lastupdate then reads under fuzzprog::run;
// nothing is checked afterwards.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto& f = fuzzprog::fuzz();
    f.write("Conf/lastupdate.inf", data, size);
    fuzzprog::run([&] { f.prg->Update().load_lastupdate(); });
    return 0;
}
