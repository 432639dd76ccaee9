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
    if (group == 1) return true;                 // function
    if (b == 65 || b == 232 || b == 254) return true;  // speed, timed wait, set flag
    if (group >= 3 && group <= 6) return conditionHasNumber(b & 15);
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
        if (!inMacro && group != 4) continue;
        const int next = byteAt(p + 1);
        // A command whose parameter byte would lie past the program is not a command: its row stays empty.
        if (b < 0 || (twoBytes(b) && next < 0)) continue;
        if (group == 4) {
            if (m == MacroTab::MaxMacro) {
                res.tooMany = true;
                break;
            }
            inMacro = true;
            ++m;
            r = 1;
        }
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
            if (b == 64) {
                setCommand(z, kNothalt, kNothalt, 0, 0, 0);
            } else if (b == 65) {
                ++p;
                setCommand(z, kFahrstufe, kFahrstufe, 0, 0, next);
            } else if (b == 66) {
                setCommand(z, kFahrstufeLaden, kFahrstufeLaden, 0, 0, 0);
            } else if (b == 67) {
                setCommand(z, kFahrstufeSpeichern, kFahrstufeSpeichern, 0, 0, 0);
            } else if (b >= 80 && b <= 83) {
                // 83 (both low bits) toggles like 82: the editor knows only three directions.
                setCommand(z, kRichtung, kRichtung, 0, std::min(b & 3, 2), 0);
            } else if (b >= 88 && b <= 95) {
                setCommand(z, kEinfrieren, kEinfrieren, 0, 0, b & 7);
            } else {
                continue;  // no command: the row stays empty, no source line
            }
            break;
        case 3:
        case 4:
        case 5:
        case 6: {
            static const int befehl[7] = {0, 0, 0, kSkip, kStart, kWarte, kEnde};
            // A condition the language does not have keeps the keyword alone (an end "()"), so the source
            // line fails to compile and nothing wrong goes back into the decoder.
            const Bedingungsart* a = bedingung_mit_code(low);
            int number = 0;
            if (a && a->zahl != Eingabe::Keine) {
                number = next;
                ++p;
            }
            setCommand(z, befehl[group], befehl[group], a ? a->art : 0, s, number);
            break;
        }
        case 7:
            if (b == 224) {
                setCommand(z, kSprung, sprung_bild(kSprungStart), 0, 0, kSprungStart);
            } else if (b >= 225 && b <= 227) {
                setCommand(z, kSprung, sprung_bild(b - 224), 0, 0, b - 224);
            } else if (b >= 229 && b <= 231) {
                const int k = b - 228;
                z.LabelText = marke_text(k);
                z.LabelBild = marke_bild(k);
                z.LabelNr = k;
                label = true;
            } else if (b == 232) {
                ++p;
                setCommand(z, kWarte, kWarte, kZeit, 0, next);
            } else if (b == 254) {
                ++p;
                setCommand(z, kSetzeVariable, kSetzeVariable, next & 7, 0, (next >> 3) & 1);
            } else if (b == 255) {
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
            --r;  // the label stays on the row the next command fills
        } else {
            res.source << z.Kommando + z.ParamText;
        }
    }
    res.macros = m;
    return res;
}

}  // namespace macro
