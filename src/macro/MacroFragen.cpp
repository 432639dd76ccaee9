#include "macro/MacroFragen.h"

#include "macro/MacroDecompiler.h"

#include <array>

namespace macro {

namespace {

struct Art {
    const char* caption;
    const char* zustand0;
    const char* zustand1;
    const char* wort;        // the condition word of the parameter text
    const char* text0;       // description for state 0 (the number follows where `mitZahl`)
    const char* text1;
    const char* nachZahl0;   // text behind the number (" aus" in "wenn F5 aus")
    const char* nachZahl1;
};

// Kinds 1..14 (index k - 1).
const std::array<Art, kBedingungen> kArten = {{
    {"Fahrt oder Halt:", "Halt", "Fahrt", "fahrbit", "wenn Lok steht", "wenn Lok fährt", "", ""},
    {"Eingang 1 (SUSI Data) abfragen:", "Low", "High", "eingang1", "wenn Eingang1 = 0V", "wenn Eingang1 = 3.3V", "", ""},
    {"Eingang 2 (SUSI Clock) abfragen:", "Low", "High", "eingang2", "wenn Eingang2 = 0V", "wenn Eingang2 = 3.3V", "", ""},
    {"Eingang 3 (Aux8) abfragen:", "Low", "High", "eingang3", "wenn Eingang3 = 0V", "wenn Eingang3 = 3.3V", "", ""},
    {"ABC Bremsstrecke:", "nein", "erkannt", "abcbremsen", "wenn keine ABC Bremsstrecke", "wenn ABC Bremsstrecke erreicht",
     "", ""},
    {"ABC Langsamfahrt:", "nein", "erkannt", "abclangsam", "wenn keine ABC Langsamfahrtstrecke",
     "wenn ABC Langsamfahrtstrecke erreicht", "", ""},
    {"DC Bremsstrecke:", "nein", "erkannt", "dc", "wenn keine DC Bremsstrecke", "wenn DC Bremsstrecke erreicht", "", ""},
    {"Funktion:", "aus", "ein", "function", "wenn F", "wenn F", " aus", " ein"},
    {"SUSI Funktion aus Mapping:", "aus", "ein", "susifx", "wenn SUSIF", "wenn SUSIF", " aus", " ein"},
    {"momentane Fahrstufe:", "ungleich", "gleich", "istfahrstufe", "wenn IST-Fahrstufe ungleich ",
     "wenn IST-Fahrstufe gleich ", "", ""},
    {"Soll-Fahrstufe:", "ungleich", "gleich", "sollfahrstufe", "wenn SOLL-Fahrstufe ungleich ",
     "wenn SOLL-Fahrstufe gleich ", "", ""},
    {"Variable mit der Nummer:", "= 0", "= 1", "flag", "wenn Variable ", "wenn Variable ", " = 0", " = 1"},
    {"Wartzeit in 0,2s Schritten:", "", "", "time", "", "", "", ""},
    {"immer", "", "", "", "", "", "", ""},
}};

const Art* art(int k) { return k >= 1 && k <= kBedingungen ? &kArten[static_cast<size_t>(k - 1)] : nullptr; }

QString u8(const char* s) { return QString::fromUtf8(s); }

}  // namespace

QString bedingung_caption(int k) { return art(k) ? u8(art(k)->caption) : QString(); }

QString zustand_caption(int k, int zustand) {
    if (k < 1 || k > 12) return {};
    return u8(zustand == 1 ? art(k)->zustand1 : art(k)->zustand0);
}

int zahl_min(int k) { return k == 9 ? 22 : 0; }
int zahl_max(int k) { return k == 8 ? 44 : k == 9 ? 28 : 255; }

bool zahl_gueltig(const QString& text, int min, int max) {
    for (const QChar c : text)
        if (c < u'0' || c > u'9') return false;
    const int v = zahl_wert(text);
    return v >= min && v <= max;
}

int zahl_wert(const QString& text) {
    long long v = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9') break;
        v = v * 10 + (c.unicode() - u'0');
        if (v > 2147483647LL) return 2147483647;
    }
    return static_cast<int>(v);
}

ParaTexte bedingung_texte(int k, int zustand, int wert, int befehl) {
    ParaTexte t;
    const Art* a = art(k);
    if (!a) return t;
    const QString w = u8(a->wort);
    const QString s = k <= 12 ? QString::number(zustand == 1 ? 1 : 0) : QString();
    const QString n = hat_zahl(k) ? QString::number(wert) : QString();
    const bool ein = zustand == 1;
    if (k <= 7) t.Beschreibung = u8(ein ? a->text1 : a->text0);
    else if (k <= 12) t.Beschreibung = u8(ein ? a->text1 : a->text0) + n + u8(ein ? a->nachZahl1 : a->nachZahl0);
    else if (k == 13) t.Beschreibung = wait_text(wert);
    else t.Beschreibung = QStringLiteral(" Macro Ende!");

    if (w.isEmpty()) t.Text.clear();
    else if (s.isEmpty()) t.Text = u'(' + w + QStringLiteral(",,") + n + u')';
    else if (n.isEmpty()) t.Text = u'(' + w + u',' + s + u')';
    else t.Text = u'(' + w + u',' + s + u',' + n + u')';

    // A wait waits "for" its condition.
    if (befehl == 9) {
        const int i = t.Beschreibung.indexOf(QStringLiteral("wenn"), 0, Qt::CaseInsensitive);
        if (i >= 0) t.Beschreibung = QStringLiteral("auf") + t.Beschreibung.mid(i + 4);
    }
    return t;
}

QString freeze_text(int bits) {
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

}  // namespace macro
