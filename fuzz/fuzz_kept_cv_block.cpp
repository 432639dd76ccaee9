// The kept CV blocks Conf/lastcvblock.inf; what reads writes and reads back the same.
#include "FuzzProgram.h"
#include "platform/TextFile.h"
#include "update/Decoder.h"
#include "update/KeptCvBlock.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto& f = fuzzprog::fuzz();
    f.write(Decoder::KeptCvFile, data, size);
    fuzzprog::run([&] { (void)f.prg->Decoder().kept_cv_blocks(); });
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto kept = keptblock::parse(plat::SplitLines(plat::DecodeCp1252(bytes)));
    if (!kept) return 0;
    const auto again = keptblock::parse(keptblock::lines(*kept));
    fuzzprog::check(again && *again == *kept, "kept blocks round trip");
    return 0;
}
