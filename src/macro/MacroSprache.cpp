/*
 * Holds the fourteen condition kinds in one table, where kind k sits at index k-1, and builds
 * every text of the macro language from that table and from the command numbers. Lookups by source
 * word and by condition code walk the table and return a pointer into it, or nullptr when nothing
 * matches. bedingung_texte builds a condition's parameter text and description from its table
 * entry. zeilen_texte switches on the command to build a row's keyword, parameter text and
 * description, and calls bedingung_texte for start, end, skip and wait. befehl_mit_wort finds a
 * command by asking befehl_wort for each palette number, so keywords are written in only one
 * place.
 */
#include "macro/MacroSprache.h"

#include <array>

namespace macro {

namespace {

// Kinds 1..14 (index k - 1).
constexpr std::array<Bedingungsart, kBedingungen> kArten = {{
    {1, "fahrbit", 0, true, Eingabe::Keine, 0, 0, "", "Fahrt oder Halt:", {"Halt", "Fahrt"},
     {"wenn Lok steht", "wenn Lok fährt"}, {"", ""}},
    {2, "eingang1", 1, true, Eingabe::Keine, 0, 0, "", "Eingang 1 (SUSI Data) abfragen:", {"Low", "High"},
     {"wenn Eingang1 = 0V", "wenn Eingang1 = 3.3V"}, {"", ""}},
    {3, "eingang2", 2, true, Eingabe::Keine, 0, 0, "", "Eingang 2 (SUSI Clock) abfragen:", {"Low", "High"},
     {"wenn Eingang2 = 0V", "wenn Eingang2 = 3.3V"}, {"", ""}},
    {4, "eingang3", 3, true, Eingabe::Keine, 0, 0, "", "Eingang 3 (Aux8) abfragen:", {"Low", "High"},
     {"wenn Eingang3 = 0V", "wenn Eingang3 = 3.3V"}, {"", ""}},
    {5, "abcbremsen", 4, true, Eingabe::Keine, 0, 0, "", "ABC Bremsstrecke:", {"nein", "erkannt"},
     {"wenn keine ABC Bremsstrecke", "wenn ABC Bremsstrecke erreicht"}, {"", ""}},
    {6, "abclangsam", 5, true, Eingabe::Keine, 0, 0, "", "ABC Langsamfahrt:", {"nein", "erkannt"},
     {"wenn keine ABC Langsamfahrtstrecke", "wenn ABC Langsamfahrtstrecke erreicht"}, {"", ""}},
    {7, "dc", 6, true, Eingabe::Keine, 0, 0, "", "DC Bremsstrecke:", {"nein", "erkannt"},
     {"wenn keine DC Bremsstrecke", "wenn DC Bremsstrecke erreicht"}, {"", ""}},
    {8, "function", 8, true, Eingabe::Box, 0, kMaxFunktion, " *** Funktionsnummer falsch (0-44) : ", "Funktion:",
     {"aus", "ein"}, {"wenn F", "wenn F"}, {" aus", " ein"}},
    {9, "susifx", 9, true, Eingabe::Box, 22, 28, " *** Funktionsnummer falsch (22-28): ", "SUSI Funktion aus Mapping:",
     {"aus", "ein"}, {"wenn SUSIF", "wenn SUSIF"}, {" aus", " ein"}},
    {10, "istfahrstufe", 10, true, Eingabe::Box, 0, kMaxFahrstufe, " *** Fahrstufenwert falsch (0-255): ",
     "momentane Fahrstufe:", {"ungleich", "gleich"}, {"wenn IST-Fahrstufe ungleich ", "wenn IST-Fahrstufe gleich "},
     {"", ""}},
    {11, "sollfahrstufe", 11, true, Eingabe::Box, 0, kMaxFahrstufe, " *** Fahrstufenwert falsch (0-255): ",
     "Soll-Fahrstufe:", {"ungleich", "gleich"}, {"wenn SOLL-Fahrstufe ungleich ", "wenn SOLL-Fahrstufe gleich "},
     {"", ""}},
    {12, "flag", 15, true, Eingabe::Liste, 0, kMaxVariable, " *** Funktionsnummer falsch (0-7) : ",
     "Variable mit der Nummer:", {"= 0", "= 1"}, {"wenn Variable ", "wenn Variable "}, {" = 0", " = 1"}},
    {kZeit, "time", -1, false, Eingabe::Box, 0, 255, " *** Zeitangabe falsch : ", "Wartzeit in 0,2s Schritten:",
     {"", ""}, {"", ""}, {"", ""}},
    {kImmer, "", -1, false, Eingabe::Keine, 0, 0, "", "immer", {"", ""}, {"", ""}, {"", ""}},
}};

// The table and these functions hold umlauts ("fährt", "rückwärts"), so their texts are read as
// UTF-8.
QString u8(const char* s) { return QString::fromUtf8(s); }
QString num(int n) { return QString::number(n); }

// Output and function states: 0 off, 1 on, 2 toggle; 3 (both bits) has no word.
QString zustand_wort(int zustand) {
    // The index is the state, so 3 and negative states fall outside and give an empty word.
    static const char* const kWorte[3] = {"aus", "ein", "umkehren"};
    return zustand >= 0 && zustand <= 2 ? u8(kWorte[zustand]) : QString();
}

}  // namespace

const Bedingungsart* bedingung_art(int art) {
    // Kind 13 (kZeit), for example, is kArten[12].
    return art >= 1 && art <= kBedingungen ? &kArten[static_cast<size_t>(art - 1)] : nullptr;
}

const Bedingungsart* bedingung_mit_wort(const QString& wort) {
    // Kind 14 has the empty word, so without this check an empty source word would match the
    // unconditional end.
    if (wort.isEmpty()) return nullptr;
    // The first match wins, compared in any letter case against the lower-case words of the table.
    for (const Bedingungsart& a : kArten)
        if (wort.compare(QLatin1String(a.wort), Qt::CaseInsensitive) == 0) return &a;
    return nullptr;
}

const Bedingungsart* bedingung_mit_code(int code) {
    // Kinds 13 and 14 carry code -1, so a negative code would otherwise find kind 13. Codes
    // missing from the table, such as 7, find nothing and give nullptr.
    if (code < 0) return nullptr;
    for (const Bedingungsart& a : kArten)
        if (a.code == code) return &a;
    return nullptr;
}

QString bedingung_caption(int k) { return bedingung_art(k) ? u8(bedingung_art(k)->caption) : QString(); }

QString zustand_caption(int k, int zustand) {
    const Bedingungsart* a = bedingung_art(k);
    if (!a || !a->mitZustand) return {};
    // Any state other than 1 gets state 0's caption, so an out-of-range state never indexes past
    // the pair.
    return u8(a->zustand[zustand == 1 ? 1 : 0]);
}

// Kinds 8..13 take their number by Box or Liste. Unknown kinds count as having none.
bool hat_zahl(int k) { return bedingung_art(k) && bedingung_art(k)->zahl != Eingabe::Keine; }
// Outside 1..14 the range is 0..0.
int zahl_min(int k) { return bedingung_art(k) ? bedingung_art(k)->min : 0; }
int zahl_max(int k) { return bedingung_art(k) ? bedingung_art(k)->max : 0; }

ParaTexte bedingung_texte(int k, int zustand, int wert, int befehl, Herkunft h) {
    ParaTexte t;
    const Bedingungsart* a = bedingung_art(k);
    if (!a) return t;
    const QString w = u8(a->wort);
    const bool ein = zustand == 1;
    // s is empty exactly for kinds without a state (13, 14). n is empty for kinds without a number
    // (1..7, 14). Together they choose the parameter text's shape below.
    const QString s = a->mitZustand ? num(ein ? 1 : 0) : QString();
    const QString n = a->zahl != Eingabe::Keine ? num(wert) : QString();
    // For a wait time of 7 this gives "warte 1,4 Sek.". Kind 8 in state 1 with 5 reads "wenn F" +
    // "5" + " ein".
    if (k == kZeit) t.Beschreibung = wait_text(wert);
    else if (k == kImmer) t.Beschreibung = h == Herkunft::Dialog ? QStringLiteral(" Macro Ende!") : QStringLiteral("Ablauf Ende!");
    else t.Beschreibung = u8(a->text[ein]) + n + u8(a->nachZahl[ein]);

    // Traced: kind 1 in state 0 gives "(fahrbit,0)". Kind 8 in state 1 with 5 gives
    // "(function,1,5)". Kind 13 with 7 gives "(time,,7)", keeping an empty state slot. Kind 14 has
    // no word and so no parameter text.
    if (w.isEmpty()) t.Text.clear();
    else if (s.isEmpty()) t.Text = u'(' + w + QStringLiteral(",,") + n + u')';
    else if (n.isEmpty()) t.Text = u'(' + w + u',' + s + u')';
    else t.Text = u'(' + w + u',' + s + u',' + n + u')';

    // The dialog's wait waits "for" its condition.
    if (h == Herkunft::Dialog && befehl == kWarte) {
        // The first "wenn" in any case becomes "auf" and the rest is kept, so "wenn Lok steht"
        // becomes "auf Lok steht". The descriptions of kinds 13 and 14 hold no "wenn" and stay as
        // they are.
        const qsizetype i = t.Beschreibung.indexOf(QStringLiteral("wenn"), 0, Qt::CaseInsensitive);
        if (i >= 0) t.Beschreibung = QStringLiteral("auf") + t.Beschreibung.mid(i + 4);
    }
    return t;
}

// Only the jump looks at wert: targets below kSprungStart are "jmp", and 4 or more is "loop".
QString befehl_wort(int befehl, int wert) {
    switch (befehl) {
    case kStart: return QStringLiteral("start");
    case kEnde: return QStringLiteral("end");
    case kSkip: return QStringLiteral("skip");
    case kSprung: return wert >= kSprungStart ? QStringLiteral("loop") : QStringLiteral("jmp");
    case kSetzeVariable: return QStringLiteral("setflag");
    case kWarte: return QStringLiteral("wait");
    case kRichtung: return QStringLiteral("dir");
    case kFahrstufe: return QStringLiteral("speed");
    case kNothalt: return QStringLiteral("stop");
    case kAusgang: return QStringLiteral("output");
    case kFunktion: return QStringLiteral("function");
    case kEinfrieren: return QStringLiteral("freeze");
    case kFahrstufeSpeichern: return QStringLiteral("save_speed");
    case kFahrstufeLaden: return QStringLiteral("reload_speed");
    default: return {};
    }
}

int befehl_mit_wort(const QString& wort) {
    if (wort.isEmpty()) return 0;
    // This walks every palette number from kStart to kFahrstufeLaden, gaps like 6 included. Their
    // empty word never equals the non-empty word. The jump is tried a second time with target
    // kSprungStart so that "loop" is found too.
    for (int b = kStart; b <= kFahrstufeLaden; ++b) {
        if (wort.compare(befehl_wort(b), Qt::CaseInsensitive) == 0) return b;
        if (b == kSprung && wort.compare(befehl_wort(b, kSprungStart), Qt::CaseInsensitive) == 0) return b;
    }
    return 0;
}

int marke_mit_wort(const QString& wort) {
    // It compares against "m1:".."m3:", so a label word must include its colon to be found.
    for (int k = 1; k <= kMaxMarke; ++k)
        if (wort.compare(marke_text(k), Qt::CaseInsensitive) == 0) return k;
    return 0;
}

int bedingungs_gruppe(int befehl) {
    switch (befehl) {
    case kSkip: return 3;
    case kStart: return 4;
    case kWarte: return 5;
    case kEnde: return 6;
    default: return -1;
    }
}

int befehl_der_gruppe(int gruppe) {
    // This is the inverse of bedingungs_gruppe, found by trying the four conditional commands. Any
    // other group gives 0.
    for (int b : {kSkip, kStart, kWarte, kEnde})
        if (bedingungs_gruppe(b) == gruppe) return b;
    return 0;
}

QString freeze_text(int bits) {
    // The index is the freeze bits: 1 speed step, 2 direction, 4 functions. For example, 5 gives
    // "Fahrstufe,Funktionen" and 0 gives "Fehler".
    static const char* const kTexte[8] = {"Fehler",
                                          "Fahrstufe",
                                          "Fahrtrichtung",
                                          "Fahrstufe,Fahrtrichtung",
                                          "Funktionen",
                                          "Fahrstufe,Funktionen",
                                          "Fahrtrichtung,Funktionen",
                                          "Fahrstufe,Fahrtrichtung,Funktionen"};
    return bits >= 0 && bits <= 7 ? u8(kTexte[bits]) : QString();
}

QString wait_text(int t) {
    // It counts in tenths with integers. t = 7 gives 14 tenths, so "1" plus ",4". t = 5 gives 10
    // tenths with no remainder, so "warte 1 Sek.".
    const int tenths = t * 2;
    QString s = num(tenths / 10);
    if (tenths % 10 != 0) s += u',' + num(tenths % 10);
    return QStringLiteral("warte ") + s + QStringLiteral(" Sek.");
}

QString marke_text(int nr) { return u'm' + num(nr) + u':'; }
// Label pictures count from 24 and jump pictures from 27: label 1 is picture 25, and a jump to
// Start (4) is picture 31.
int marke_bild(int nr) { return 24 + nr; }
int sprung_bild(int ziel) { return 27 + ziel; }

ZeilenTexte zeilen_texte(int befehl, int bedingung, int zustand, int wert, Herkunft h) {
    ZeilenTexte t;
    t.Kommando = befehl_wort(befehl, wert);
    switch (befehl) {
    case kStart:
    case kEnde:
    case kSkip:
    case kWarte:
        if (bedingung_art(bedingung)) {
            const ParaTexte p = bedingung_texte(bedingung, zustand, wert, befehl, h);
            t.ParamText = p.Text;
            t.Beschreibung = p.Beschreibung;
        } else {
            if (befehl == kEnde) t.ParamText = QStringLiteral("()");
            t.Beschreibung = QStringLiteral("unbekannte Bedingung");
        }
        break;
    case kSprung:
        // Targets 1..3 are written as "(n)". The loop takes no parameter, since its keyword
        // already names its target.
        if (wert < kSprungStart) {
            t.ParamText = u'(' + num(wert) + u')';
            t.Beschreibung = QStringLiteral("springe nach Marke") + num(wert);
        } else {
            t.Beschreibung = QStringLiteral("springe zum Start");
        }
        break;
    case kSetzeVariable:
        // The flag number rides in the row's Bedingung field and its value in Wert. Flag 3 set to
        // 1 gives "(3,1)".
        t.ParamText = u'(' + num(bedingung) + u',' + num(wert) + u')';
        t.Beschreibung = QStringLiteral("Varibale ") + num(bedingung) + QStringLiteral(" = ") + num(wert);
        break;
    case kRichtung: {
        static const char* const kText[3] = {"Fahrtrichtung rückwärts", "Fahrtrichtung vorwärts", "Fahrtrichtung umkehren"};
        // A direction outside 0..2 leaves the parameter text and description empty while the
        // keyword stays.
        if (zustand < 0 || zustand > 2) break;
        t.ParamText = zustand == 2 ? QStringLiteral("(t)") : u'(' + num(zustand) + u')';
        t.Beschreibung = u8(kText[zustand]);
        break;
    }
    case kFahrstufe:
        t.ParamText = u'(' + num(wert) + u')';
        t.Beschreibung = QStringLiteral("Fahrstufe = ") + num(wert);
        break;
    case kNothalt: t.Beschreibung = QStringLiteral("Nothalt"); break;
    case kFahrstufeSpeichern: t.Beschreibung = QStringLiteral("Fahrstufe speichern"); break;
    case kFahrstufeLaden: t.Beschreibung = QStringLiteral("Fahrstufe laden"); break;
    case kAusgang:
    case kFunktion:
        // Both state bits set (3) toggles as well; it has no word of its own.
        t.ParamText = u'(' + num(wert) + u',' + (zustand >= 2 ? QStringLiteral("t") : num(zustand)) + u')';
        // Output 2 switched on, for example, gives "(2,1)" and "Ausgang 2 = ein". A toggle of 2
        // writes "t" and the word "umkehren".
        t.Beschreibung = (befehl == kAusgang ? QStringLiteral("Ausgang ") : QStringLiteral("Funktion ")) + num(wert) +
                         QStringLiteral(" = ") + zustand_wort(zustand);
        break;
    case kEinfrieren:
        // The bits are written high to low: functions, direction, then speed step. Wert 5 gives
        // "(1,0,1)" and "Einfrieren von Fahrstufe,Funktionen".
        t.ParamText = u'(' + num((wert >> 2) & 1) + u',' + num((wert >> 1) & 1) + u',' + num(wert & 1) + u')';
        t.Beschreibung = QStringLiteral("Einfrieren von ") + freeze_text(wert);
        break;
    default:
        break;
    }
    return t;
}

}  // namespace macro
