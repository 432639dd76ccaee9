// The CV editor's *.cv file, read by the file module and opened in the editor's window. Round trips:
// the file module's lines of what it read read back to the same blocks and comment; and what the
// editor saves, opened and saved again, is the same file.
#include "FuzzProgram.h"
#include "cveditor/CVWin.h"
#include "cveditor/CvEditorFile.h"
#include "cveditor/Formular.h"
#include "platform/TextFile.h"

namespace {

struct Blocks {
    BlockArray cv{}, high{};
};

Blocks applied(const editorfile::Contents& c) {
    Blocks b;
    editorfile::apply(c, b.cv, b.high);
    return b;
}

void fileRoundTrip(fuzzprog::Fuzz& f) {
    const auto first = editorfile::read(f.prg->path("Conf/fuzz.cv"));
    if (!first) return;
    const Blocks b = applied(*first);
    const QString again = f.prg->path("Conf/again.cv");
    fuzzprog::check(plat::WriteLines(again, editorfile::lines(first->comment.value_or(QString()), b.cv, b.high)),
                    "cv file written");
    const auto second = editorfile::read(again);
    fuzzprog::check(second.has_value(), "cv file read back");
    fuzzprog::check(second->comment.value_or(QString()) == first->comment.value_or(QString()), "cv comment");
    const Blocks b2 = applied(*second);
    fuzzprog::check(b2.cv == b.cv && b2.high == b.high, "cv values");
}

QByteArray bytes(const QString& path) {
    QByteArray out;
    plat::ReadFileBytes(path, out);
    return out;
}

void windowRoundTrip(fuzzprog::Fuzz& f) {
    auto& form = f.prg->Formular();
    auto& win = f.prg->CVWin();
    // Each run starts from the same editor state, so a finding replays alone.
    form.CVImage.fill(0);
    form.CVImageHigh.fill(0);
    form.CVImage[8] = 162;
    const QString a = f.prg->path("Conf/a.cv"), b = f.prg->path("Conf/b.cv");
    QFile::remove(a);
    QFile::remove(b);
    f.choose({f.prg->path("Conf/fuzz.cv"), a, a, b});
    const auto shown = f.boxes->boxes.size();
    win.OeffnenMenu_Click();
    if (f.boxes->boxes.size() != shown) return;  // a refused file leaves the window as it was
    win.SpeichernMenu_Click();
    if (!QFile::exists(a)) return;  // bad values refuse the save
    win.OeffnenMenu_Click();
    win.SpeichernMenu_Click();
    fuzzprog::check(bytes(a) == bytes(b), "cv editor save, open, save");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto& f = fuzzprog::fuzz();
    f.write("Conf/fuzz.cv", data, size);
    fileRoundTrip(f);
    fuzzprog::run([&] { windowRoundTrip(f); });
    return 0;
}
