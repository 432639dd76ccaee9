// The curve editor's *.pwm file, opened in the curve editor. A file that does not read leaves the
// curves and comments as they were; one that reads, saved and opened again, gives the same curves and
// comments.
#include "FuzzProgram.h"
#include "app/Start.h"
#include "cveditor/Formular.h"
#include "cveditor/PWMVerlaufWin.h"
#include "cveditor/PwmFile.h"
#include "platform/TextFile.h"

namespace {

struct Curves {
    BlockArray werte{};
    pwmfile::Comments kommentar{};
    bool operator==(const Curves&) const = default;
};

Curves current(Program& p) { return {p.Formular().PWMWerte, p.Start().PWMKommentar}; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto& f = fuzzprog::fuzz();
    f.write("Conf/fuzz.pwm", data, size);
    auto& p = *f.prg;

    // The file module alone: all or nothing, and its lines read back to what it read.
    QStringList lines;
    Curves start;
    for (int k = 1; k <= 512; ++k) start.werte[k] = k % 256;
    start.kommentar[0] = QStringLiteral("vorher");
    Curves read = start;
    if (plat::ReadLines(p.path("Conf/fuzz.pwm"), lines)) {
        if (pwmfile::read(lines, read.werte, read.kommentar)) {
            Curves back;
            fuzzprog::check(pwmfile::read(pwmfile::lines(read.werte, read.kommentar), back.werte, back.kommentar),
                            "pwm lines read back");
            for (int k = 1; k <= 512; ++k) fuzzprog::check(back.werte[k] == read.werte[k], "pwm values");
            for (int c = 0; c < pwmfile::Curves; ++c)
                fuzzprog::check(back.kommentar[c] == read.kommentar[c], "pwm comments");
        } else {
            fuzzprog::check(read == start, "a pwm file that does not read changes nothing");
        }
    }

    // The window: open the file, save it, open the saved file: nothing changes.
    p.Formular().PWMWerte = start.werte;
    p.Start().PWMKommentar = start.kommentar;
    p.Formular().PWMIndex = 0;
    const QString saved = p.path("Conf/saved.pwm");
    QFile::remove(saved);
    f.choose({p.path("Conf/fuzz.pwm"), saved, saved});
    fuzzprog::run([&] {
        auto& win = p.PWMVerlaufWin();
        win.OeffnenMenu_Click();
        const Curves opened = current(p);
        win.SpeichernMenu_Click();
        fuzzprog::check(QFile::exists(saved), "pwm saved");
        win.OeffnenMenu_Click();
        fuzzprog::check(current(p) == opened, "pwm save, open");
    });
    return 0;
}
