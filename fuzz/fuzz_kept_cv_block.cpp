// The kept CV blocks Conf/lastcvblock.inf; what reads writes and reads back the same, and a keep costs no
// entry that read whole.
#include "FuzzProgram.h"
#include "platform/TextFile.h"
#include "update/Decoder.h"
#include "update/KeptCvBlock.h"
#include "update/KeptCvStore.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto& f = fuzzprog::fuzz();
    auto& store = f.prg->Decoder().kept();
    f.write(KeptCvStore::File, data, size);
    fuzzprog::run([&] { (void)store.blocks(); });
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QStringList lines = plat::SplitLines(plat::DecodeCp1252(bytes));
    const auto read = keptblock::parse(lines);
    if (read) {
        const auto again = keptblock::parse(keptblock::lines(read->kept));
        fuzzprog::check(again && again->kept == read->kept && again->damaged.empty(), "kept blocks round trip");
        int after = 0;  // the damaged parts in order, apart, within the file
        for (const auto& [first, last] : read->damaged) {
            fuzzprog::check(first > after && first <= last && last <= lines.size(), "damaged lines named");
            after = last;
        }
    }

    // A decoder none of the entries names keeps its block: every whole entry stays, the damaged parts go;
    // a file that cannot be read stays as it is.
    BlockArray cv{};
    cv.fill(0xFF);
    for (int n = 261; n <= 268; ++n) cv[n] = n - 261 + 1;
    std::vector<keptblock::Kept> want;
    if (read) {
        want = read->kept;
        std::erase_if(want, [&](const keptblock::Kept& k) { return Decoder::same_decoder(k.cv, cv); });
        want.push_back({117, cv});
    }
    f.boxes->boxes.clear();
    fuzzprog::run([&] { (void)store.keep(cv, 117); });
    QFile file(f.prg->path(KeptCvStore::File));
    const QByteArray written = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    if (read && size <= std::size_t(KeptCvStore::MaxFileBytes))
        fuzzprog::check(written == plat::JoinLinesCrLf(keptblock::lines(want)), "a keep costs no whole entry");
    else
        fuzzprog::check(written == bytes, "an unreadable file is not replaced");
    return 0;
}
