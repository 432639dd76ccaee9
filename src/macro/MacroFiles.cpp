#include "macro/MacroFiles.h"

#include "platform/TextFile.h"

#include <algorithm>
#include <cmath>

namespace macro {

namespace {

// The 16-bit fields of the table: a value outside them was never written by the editor.
bool readInt16(plat::ItemReader& in, int& out) {
    if (in.EndOfFile()) return false;
    double v = 0;
    if (!in.Input(v) || !std::isfinite(v)) return false;
    v = std::nearbyint(v);  // halves to even, as an integer variable takes a fraction
    if (v < -32768 || v > 32767) return false;
    out = static_cast<int>(v);
    return true;
}

// The format has no escape for a double quote, so no editor text holds one: a text that does would come
// back cut at the next save.
bool readText(plat::ItemReader& in, QString& out) {
    return !in.EndOfFile() && in.Input(out) && !out.contains(u'"');
}

}  // namespace

int clamp_count(int count) { return std::clamp(count, 0, MacroTab::MaxMacro); }

QStringList imd_lines(const MacroTab& tab, int count) {
    plat::PrintWriter head;
    head.item(clamp_count(count)).line();
    plat::RecordWriter w;
    for (int m = 1; m <= clamp_count(count); ++m) {
        for (int r = 1; r <= MacroTab::MaxRow; ++r) {
            const MacroZeile& z = tab(m, r);
            if (!z.inUse()) continue;
            w.item(r).item(m).line();
            w.item(z.Befehl).item(z.BefehlBild).item(z.Kommando).item(z.ParamText).item(z.Bedingung)
                .item(z.Zustand).item(z.Wert).item(z.Beschreibung).item(z.LabelBild).item(z.LabelText)
                .item(z.LabelNr).line();
        }
    }
    return head.lines() + w.lines();
}

bool read_imd(const QStringList& lines, MacroTab& tab, int& count) {
    QStringList body = lines;
    // Blank lines at the end carry nothing (an editor may leave one).
    while (!body.isEmpty() && body.last().trimmed().isEmpty()) body.removeLast();
    tab.erase();
    plat::ItemReader in(body);
    int n = 0;
    if (!readInt16(in, n)) return false;
    count = clamp_count(n);
    while (!in.EndOfFile()) {
        int r = 0, m = 0;
        MacroZeile z;
        if (!readInt16(in, r) || !readInt16(in, m)) return false;
        if (!readInt16(in, z.Befehl) || !readInt16(in, z.BefehlBild) || !readText(in, z.Kommando) ||
            !readText(in, z.ParamText) || !readInt16(in, z.Bedingung) || !readInt16(in, z.Zustand) ||
            !readInt16(in, z.Wert) || !readText(in, z.Beschreibung) || !readInt16(in, z.LabelBild) ||
            !readText(in, z.LabelText) || !readInt16(in, z.LabelNr))
            return false;
        if (MacroTab::valid(m, r)) tab(m, r) = z;
    }
    return true;
}

QStringList source_lines(const MacroTab& tab, int count) {
    QStringList out;
    for (int m = 1; m <= clamp_count(count); ++m) {
        for (int r = 1; r <= MacroTab::MaxRow; ++r) {
            const MacroZeile& z = tab(m, r);
            if (!z.LabelText.isEmpty()) out << z.LabelText;
            if (!z.Kommando.isEmpty()) out << z.Kommando + z.ParamText;
        }
    }
    return out;
}

}  // namespace macro
