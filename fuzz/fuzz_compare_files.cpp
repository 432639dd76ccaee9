// The service panel's "Compare CV" (a CV listing) and "Compare Readfile" (a flash read-out), both reading
// the same file and writing their comparison files.
#include "FuzzProgram.h"
#include "app/MainWin.h"
#include "platform/TextFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto& f = fuzzprog::fuzz();
    static const bool dumpDir = [&f] { return qputenv("KORVALIN_DUMP_DIR", f.prg->path("Conf").toLocal8Bit()); }();
    (void)dumpDir;
    f.write("Conf/fuzz.txt", data, size);
    auto& panel = f.prg->MainWin();
    panel.CVTextWerte.fill(0);
    panel.ReadFileImage.fill(0);
    for (const char* out : {"debug_cv.txt", "debug_buffer2.txt", "debug_comp.txt"})
        QFile::remove(f.prg->path(QStringLiteral("Conf/") + out));
    f.choose({f.prg->path("Conf/fuzz.txt"), f.prg->path("Conf/fuzz.txt")});
    fuzzprog::run([&] {
        panel.CompCVBut_Click();
        panel.CompFileBut_Click();
    });

    QStringList lines, compared;
    if (!plat::ReadLines(f.prg->path("Conf/fuzz.txt"), lines)) return 0;
    fuzzprog::check(plat::ReadLines(f.prg->path("Conf/debug_cv.txt"), compared) && compared.size() == 512,
                    "the CV comparison has a line per CV");
    for (const char* out : {"debug_buffer2.txt", "debug_comp.txt"})
        fuzzprog::check(QFile::exists(f.prg->path(QStringLiteral("Conf/") + out)), "the dumps are written");
    // Lines past the read-out's end, and past the image, leave the erased value.
    for (qsizetype k = std::min<qsizetype>(lines.size(), 65536); k < 65536; ++k)
        fuzzprog::check(panel.ReadFileImage[static_cast<std::size_t>(k)] == 255, "read-out beyond its lines");
    for (int v : panel.ReadFileImage) fuzzprog::check(v >= -32768 && v <= 32767, "read-out value of 16 bits");
    return 0;
}
