// The configuration file Conf/Korvalin.cfg.
#include "FuzzProgram.h"
#include "app/Start.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto& f = fuzzprog::fuzz();
    f.write("Conf/Korvalin.cfg", data, size);
    QString port;
    bool internet = false;
    // Each reader gets its own run, so if read_config ends the program, read_config_port still
    // reads the same file, given whatever port read_config left.
    fuzzprog::run([&] { f.prg->Start().read_config(port, internet); });
    fuzzprog::run([&] { f.prg->Start().read_config_port(port); });
    return 0;
}
