// The decoder type list Conf/Decoder.Ver.
#include "FuzzProgram.h"
#include "update/Decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto& f = fuzzprog::fuzz();
    f.write("Conf/Decoder.Ver", data, size);
    // load_decoder_ver reads the input just written, and run catches any program end it raises as
    // a normal outcome.
    fuzzprog::run([&] { f.prg->Decoder().load_decoder_ver(); });
    return 0;
}
