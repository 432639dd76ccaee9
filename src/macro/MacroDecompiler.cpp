#include "macro/MacroDecompiler.h"

#include "macro/MacroCompiler.h"

#include <algorithm>

namespace macro {

namespace {

QString num(int n) { return QString::number(n); }

// Output and function states: 0 off, 1 on, 2 toggle; 3 (both bits) has no word.
QString stateWord(int zustand) {
    switch (zustand) {
    case 0: return QStringLiteral("aus");
    case 1: return QStringLiteral("ein");
    case 2: return QStringLiteral("umkehren");
    default: return {};
    }
}

const QString kFrozen[8] = {
    QStringLiteral("Fehler"),
    QStringLiteral("Fahrstufe"),
    QStringLiteral("Fahrtrichtung"),
    QStringLiteral("Fahrstufe,Fahrtrichtung"),
    QStringLiteral("Funktionen"),
    QStringLiteral("Fahrstufe,Funktionen"),
    QStringLiteral("Fahrtrichtung,Funktionen"),
    QStringLiteral("Fahrstufe,Fahrtrichtung,Funktionen"),
};

// Condition codes with a number byte behind the command byte.
bool conditionHasNumber(int code) { return code >= 8 && code <= 11 ? true : code == 15; }
// Codes the language never produces.
bool conditionUndefined(int code) { return code == 7 || (code >= 12 && code <= 14); }

// Does the byte take the next byte as its parameter?
bool twoBytes(int b) {
    const int group = b / 32;
    if (group == 1) return true;                 // function
    if (b == 65 || b == 232 || b == 254) return true;  // speed, timed wait, set flag
    if (group >= 3 && group <= 6) return conditionHasNumber(b & 15);
    return false;
}

void setCommand(MacroZeile& z, const QString& kommando, const QString& param, int befehl, int bild, int bedingung,
                int zustand, int wert, const QString& beschreibung) {
    z.Kommando = kommando;
    z.ParamText = param;
    z.Befehl = befehl;
    z.BefehlBild = bild;
    z.Bedingung = bedingung;
    z.Zustand = zustand;
    z.Wert = wert;
    z.Beschreibung = beschreibung;
}

}  // namespace

QString wait_text(int t) {
    const int tenths = t * 2;
    QString s = num(tenths / 10);
    if (tenths % 10 != 0) s += u',' + num(tenths % 10);
    return QStringLiteral("warte ") + s + QStringLiteral(" Sek.");
}

QString bedingung_recomp(int s, int& bedingung, int& number, int& p, QString& beschreibung, int next) {
    const int code = bedingung;
    const QString st = num(s);
    number = 0;
    if (conditionHasNumber(code)) {
        number = next;
        ++p;
    }
    const QString n = num(number);
    switch (code) {
    case 0:
        bedingung = 1;
        beschreibung = s ? QStringLiteral("wenn Lok fährt") : QStringLiteral("wenn Lok steht");
        return QStringLiteral("(fahrbit,") + st + u')';
    case 1:
    case 2:
    case 3:
        bedingung = code + 1;
        beschreibung = QStringLiteral("wenn Eingang") + num(code) + QStringLiteral(" = ") +
                       (s ? QStringLiteral("3.3V") : QStringLiteral("0V"));
        return QStringLiteral("(eingang") + num(code) + u',' + st + u')';
    case 4:
        bedingung = 5;
        beschreibung = s ? QStringLiteral("wenn ABC Bremsstrecke erreicht") : QStringLiteral("wenn keine ABC Bremsstrecke");
        return QStringLiteral("(abcbremsen,") + st + u')';
    case 5:
        bedingung = 6;
        beschreibung = s ? QStringLiteral("wenn ABC Langsamfahrtstrecke erreicht")
                         : QStringLiteral("wenn keine ABC Langsamfahrtstrecke");
        return QStringLiteral("(abclangsam,") + st + u')';
    case 6:
        bedingung = 7;
        beschreibung = s ? QStringLiteral("wenn DC Bremsstrecke erreicht") : QStringLiteral("wenn keine DC Bremsstrecke");
        return QStringLiteral("(dc,") + st + u')';
    case 8:
        bedingung = 8;
        beschreibung = QStringLiteral("wenn F") + n + (s ? QStringLiteral(" ein") : QStringLiteral(" aus"));
        return QStringLiteral("(function,") + st + u',' + n + u')';
    case 9:
        bedingung = 9;
        beschreibung = QStringLiteral("wenn SUSIF") + n + (s ? QStringLiteral(" ein") : QStringLiteral(" aus"));
        return QStringLiteral("(susifx,") + st + u',' + n + u')';
    case 10:
        bedingung = 10;
        beschreibung = QStringLiteral("wenn IST-Fahrstufe ") + (s ? QStringLiteral("gleich ") : QStringLiteral("ungleich ")) + n;
        return QStringLiteral("(istfahrstufe,") + st + u',' + n + u')';
    case 11:
        bedingung = 11;
        beschreibung = QStringLiteral("wenn SOLL-Fahrstufe ") + (s ? QStringLiteral("gleich ") : QStringLiteral("ungleich ")) + n;
        return QStringLiteral("(sollfahrstufe,") + st + u',' + n + u')';
    case 15:
        bedingung = 12;
        beschreibung = QStringLiteral("wenn Variable ") + n + QStringLiteral(" = ") + st;
        return QStringLiteral("(flag,") + st + u',' + n + u')';
    default:
        // 7, 12..14: no condition of the language. The caller keeps the keyword alone, so the source
        // line fails to compile and nothing wrong goes back into the decoder.
        bedingung = 0;
        beschreibung = QStringLiteral("unbekannte Bedingung");
        return {};
    }
}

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
        case 0: {
            const int n = b & 7;
            const int zustand = 2 * s + bit3;
            setCommand(z, QStringLiteral("output"), u'(' + num(n) + u',' + (s ? QStringLiteral("t") : num(bit3)) + u')',
                       13, 13, 0, zustand, n, QStringLiteral("Ausgang ") + num(n) + QStringLiteral(" = ") + stateWord(zustand));
            break;
        }
        case 1: {
            const int f = next;
            ++p;
            const int zustand = 2 * s + bit3;
            setCommand(z, QStringLiteral("function"), u'(' + num(f) + u',' + (s ? QStringLiteral("t") : num(bit3)) + u')',
                       14, 14, 0, zustand, f, QStringLiteral("Funktion ") + num(f) + QStringLiteral(" = ") + stateWord(zustand));
            break;
        }
        case 2:
            if (b == 64) {
                setCommand(z, QStringLiteral("stop"), {}, 12, 12, 0, 0, 0, QStringLiteral("Nothalt"));
            } else if (b == 65) {
                const int v = next;
                ++p;
                setCommand(z, QStringLiteral("speed"), u'(' + num(v) + u')', 11, 11, 0, 0, v,
                           QStringLiteral("Fahrstufe = ") + num(v));
            } else if (b == 66) {
                setCommand(z, QStringLiteral("reload_speed"), {}, 17, 17, 0, 0, 0, QStringLiteral("Fahrstufe laden"));
            } else if (b == 67) {
                setCommand(z, QStringLiteral("save_speed"), {}, 16, 16, 0, 0, 0, QStringLiteral("Fahrstufe speichern"));
            } else if (b >= 80 && b <= 83) {
                // 83 (both low bits) toggles like 82: the editor knows only three directions.
                const int dd = std::min(b & 3, 2);
                static const QString param[3] = {QStringLiteral("(0)"), QStringLiteral("(1)"), QStringLiteral("(t)")};
                static const QString text[3] = {QStringLiteral("Fahrtrichtung rückwärts"),
                                                QStringLiteral("Fahrtrichtung vorwärts"),
                                                QStringLiteral("Fahrtrichtung umkehren")};
                setCommand(z, QStringLiteral("dir"), param[dd], 10, 10, 0, dd, 0, text[dd]);
            } else if (b >= 88 && b <= 95) {
                const int abc = b & 7;
                setCommand(z, QStringLiteral("freeze"),
                           u'(' + num(abc >> 2) + u',' + num((abc >> 1) & 1) + u',' + num(abc & 1) + u')', 15, 15, 0, 0,
                           abc, QStringLiteral("Einfrieren von ") + kFrozen[abc]);
            } else {
                continue;  // no command: the row stays empty, no source line
            }
            break;
        case 3:
        case 4:
        case 5:
        case 6: {
            static const char16_t* const kw[7] = {nullptr, nullptr, nullptr, u"skip", u"start", u"wait", u"end"};
            static const int befehl[7] = {0, 0, 0, 5, 3, 9, 4};
            int bedingung = low;
            int number = 0;
            QString beschreibung;
            QString param = bedingung_recomp(s, bedingung, number, p, beschreibung, next);
            // A bare "end" would be the unconditional end: keep the line one that does not compile.
            if (conditionUndefined(low) && group == 6) param = QStringLiteral("()");
            setCommand(z, QString::fromUtf16(kw[group]), param, befehl[group], befehl[group], bedingung, s, number,
                       beschreibung);
            break;
        }
        case 7:
            if (b == 224) {
                setCommand(z, QStringLiteral("loop"), {}, 7, 31, 0, 0, 4, QStringLiteral("springe zum Start"));
            } else if (b >= 225 && b <= 227) {
                const int k = b - 224;
                setCommand(z, QStringLiteral("jmp"), u'(' + num(k) + u')', 7, 27 + k, 0, 0, k,
                           QStringLiteral("springe nach Marke") + num(k));
            } else if (b >= 229 && b <= 231) {
                const int k = b - 228;
                z.LabelText = u'm' + num(k) + u':';
                z.LabelBild = 24 + k;
                z.LabelNr = k;
                label = true;
            } else if (b == 232) {
                const int t = next;
                ++p;
                setCommand(z, QStringLiteral("wait"), QStringLiteral("(time,,") + num(t) + u')', 9, 9, 13, 0, t,
                           wait_text(t));
            } else if (b == 254) {
                const int v = next;
                ++p;
                const int n = v & 7;
                const int bit = (v >> 3) & 1;
                setCommand(z, QStringLiteral("setflag"), u'(' + num(n) + u',' + num(bit) + u')', 8, 8, n, 0, bit,
                           QStringLiteral("Varibale ") + num(n) + QStringLiteral(" = ") + num(bit));
            } else if (b == 255) {
                setCommand(z, QStringLiteral("end"), {}, 4, 4, 14, 0, 0, QStringLiteral("Ablauf Ende!"));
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
