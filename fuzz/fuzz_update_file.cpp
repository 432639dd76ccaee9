// An update file (*.idu).
#include "FuzzProgram.h"
#include "update/Update.h"

// The input is written to Conf/fuzz.idu and loaded into an empty IduFields under fuzzprog::run; no
// result is checked.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto& f = fuzzprog::fuzz();
    f.write("Conf/fuzz.idu", data, size);
    IduFields fields;
    QString name = f.prg->path("Conf/fuzz.idu");
    fuzzprog::run([&] { f.prg->Update().load_idu_file(fields, name); });
    return 0;
}
