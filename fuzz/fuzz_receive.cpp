// The receive path: every kind of exchange gets its echo followed by the fuzz input as the tester's answer.
#include "FuzzProgram.h"
#include "link/LocoNet.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto& f = fuzzprog::fuzz();
    f.port->answer = QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    auto& ln = f.prg->LocoNet();
    int value = 0, status = 0, slot = 0, flags = 0, reply = 0;
    fuzzprog::run([&] {
        ln.read_cv_tx(3, value, status);
        ln.Lok_Slot_anfordern(slot, 3);
        ln.LNCV_Anfrage(58200, 5, value, flags);
        ln.TX_Cmd(9, 9, reply);
        BlockArray block{};
        ln.TX_ReadBlock(11, block, 117, reply);
        int a = 0, b = 0;
        ln.LokDatenFormat_lesen(3, a, b, reply);
        ln.TX_Version_lesen();
    });
    return 0;
}
