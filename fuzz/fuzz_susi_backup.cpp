// The sound window's SUSI backup (*.scv). Every pair it gives is a SUSI CV and a byte; the backup lines of
// those pairs read back to the same pairs.
#include "FuzzProgram.h"
#include "dccprog/SoundWin.h"
#include "platform/TextFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto& f = fuzzprog::fuzz();
    f.write("Conf/fuzz.scv", data, size);
    const auto pairs = SoundWin::read_scv(f.prg->path("Conf/fuzz.scv"));
    if (!pairs) return 0;
    for (const auto& [cv, value] : *pairs)
        fuzzprog::check(cv >= SoundWin::kFirstCv && cv <= SoundWin::kLastCv && value >= 0 && value <= 255,
                        "scv pair in range");
    const QString again = f.prg->path("Conf/again.scv");
    fuzzprog::check(plat::WriteLines(again, SoundWin::scv_lines(*pairs)), "scv written");
    const auto back = SoundWin::read_scv(again);
    fuzzprog::check(back && *back == *pairs, "scv save, open");
    return 0;
}
