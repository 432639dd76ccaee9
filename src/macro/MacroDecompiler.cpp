#include "macro/MacroDecompiler.h"

#include "macro/MacroCompiler.h"

#include <algorithm>

namespace macro {

namespace {

// Condition codes with a number byte behind the command byte.
bool conditionHasNumber(int code) {
    const Bedingungsart* a = bedingung_mit_code(code);
    return a && a->zahl != Eingabe::Keine;
}

// Does the byte take the next byte as its parameter?
bool twoBytes(int b) {
    const int group = b / 32;
    if (group == kByteFunktion >> 5) return true;
    if (b == kByteFahrstufe || b == kByteWarteZeit || b == kByteSetzeVariable) return true;
    if (befehl_der_gruppe(group) != 0) return conditionHasNumber(b & 15);
    return false;
}

// The row of a command: its values, then the texts every row of these values has.
void setCommand(MacroZeile& z, int befehl, int bild, int bedingung, int zustand, int wert) {
    z.Befehl = befehl;
    z.BefehlBild = bild;
    z.Bedingung = bedingung;
    z.Zustand = zustand;
    z.Wert = wert;
    const ZeilenTexte t = zeilen_texte(befehl, bedingung, zustand, wert, Herkunft::Speicher);
    z.Kommando = t.Kommando;
    z.ParamText = t.ParamText;
    z.Beschreibung = t.Beschreibung;
}

}  // namespace

RecompileResult recompile_memory(const BlockArray& memory, MacroTab& tab) {
    RecompileResult res;
    tab.erase();
    // A memory entry as a byte; -1 past the program or for a value no decoder byte can hold. A program
    // ends at entry 255: the compiler keeps the last entry 255, so a command read from it (an end line, a
    // parameter byte) would need a 256th byte to compile again.
    auto byteAt = [&memory](int i) {
        if (i < 1 || i > kProgramBytes) return -1;
        const int v = memory[static_cast<size_t>(i)];
        return v >= 0 && v <= 255 ? v : -1;
    };
    int p = 0, m = 0, r = 0;
    bool inMacro = false;
    for (;;) {
        ++p;
        if (p > kProgramBytes) break;
        ++r;
        const int b = byteAt(p);
        const int group = b < 0 ? -1 : b / 32;
        const bool start = group == bedingungs_gruppe(kStart);
        if (!inMacro && !start) continue;
        const int next = byteAt(p + 1);
        // A command whose parameter byte would lie past the program is not a command: its row stays empty.
        if (b < 0 || (twoBytes(b) && next < 0)) continue;
        if (start) {
            if (m == MacroTab::MaxMacro) {
                res.tooMany = true;
                break;
            }
            inMacro = true;
            ++m;
            r = 1;
        }
        // A label byte right after another label: the earlier one keeps its row, so both labels (and
        // their jump targets) survive a save and a write-back.
        if (b > kByteMarke && b <= kByteMarke + kMaxMarke && r <= MacroTab::MaxRow && tab(m, r).LabelNr != 0) ++r;
        if (r > MacroTab::MaxRow) continue;  // cannot happen with 256 bytes

        MacroZeile& z = tab(m, r);
        const int s = (b >> 4) & 1;
        const int low = b & 15;
        const int bit3 = (b >> 3) & 1;
        bool label = false;
        switch (group) {
        case 0:
            setCommand(z, kAusgang, kAusgang, 0, 2 * s + bit3, b & 7);
            break;
        case 1:
            ++p;
            setCommand(z, kFunktion, kFunktion, 0, 2 * s + bit3, next);
            break;
        case 2:
            if (b == kByteNothalt) {
                setCommand(z, kNothalt, kNothalt, 0, 0, 0);
            } else if (b == kByteFahrstufe) {
                ++p;
                setCommand(z, kFahrstufe, kFahrstufe, 0, 0, next);
            } else if (b == kByteFahrstufeLaden) {
                setCommand(z, kFahrstufeLaden, kFahrstufeLaden, 0, 0, 0);
            } else if (b == kByteFahrstufeSpeichern) {
                setCommand(z, kFahrstufeSpeichern, kFahrstufeSpeichern, 0, 0, 0);
            } else if (b >= kByteRichtung && b <= kByteRichtung + 3) {
                // Both low bits (3) toggle like 2: the editor knows only three directions.
                setCommand(z, kRichtung, kRichtung, 0, std::min(b & 3, 2), 0);
            } else if (b >= kByteEinfrieren && b <= kByteEinfrieren + 7) {
                setCommand(z, kEinfrieren, kEinfrieren, 0, 0, b & 7);
            } else {
                continue;  // no command: the row stays empty, no source line
            }
            break;
        case 3:
        case 4:
        case 5:
        case 6: {
            // A condition the language does not have keeps the keyword alone (an end "()"), so the source
            // line fails to compile and nothing wrong goes back into the decoder.
            const Bedingungsart* a = bedingung_mit_code(low);
            int number = 0;
            if (a && a->zahl != Eingabe::Keine) {
                number = next;
                ++p;
            }
            setCommand(z, befehl_der_gruppe(group), befehl_der_gruppe(group), a ? a->art : 0, s, number);
            break;
        }
        case 7:
            if (b == kByteSchleife) {
                setCommand(z, kSprung, sprung_bild(kSprungStart), 0, 0, kSprungStart);
            } else if (b > kByteSchleife && b <= kByteSchleife + kMaxMarke) {
                setCommand(z, kSprung, sprung_bild(b - kByteSchleife), 0, 0, b - kByteSchleife);
            } else if (b > kByteMarke && b <= kByteMarke + kMaxMarke) {
                const int k = b - kByteMarke;
                z.LabelText = marke_text(k);
                z.LabelBild = marke_bild(k);
                z.LabelNr = k;
                label = true;
            } else if (b == kByteWarteZeit) {
                ++p;
                setCommand(z, kWarte, kWarte, kZeit, 0, next);
            } else if (b == kByteSetzeVariable) {
                ++p;
                setCommand(z, kSetzeVariable, kSetzeVariable, next & 7, 0, (next >> 3) & 1);
            } else if (b == kByteEnde) {
                setCommand(z, kEnde, kEnde, kImmer, 0, 0);
                inMacro = false;
            } else {
                continue;
            }
            break;
        default:
            continue;
        }
        if (label) {
            res.source << z.LabelText;
            --r;  // the label stays on the row the next command fills, unless another label comes first
        } else {
            res.source << z.Kommando + z.ParamText;
        }
    }
    res.macros = m;
    return res;
}

}  // namespace macro
