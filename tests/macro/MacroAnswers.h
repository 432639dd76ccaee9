#pragma once
// Answers to the macro editor's questions without dialogs: each question records its presets and gives
// the scripted answer. `waehrend` runs while a question is open (to look at the editor meanwhile).
#include "macro/MacroFragen.h"

#include <QStringList>

#include <functional>

namespace macrotest {

class Antworten : public macro::MacroFragen {
public:
    bool antwortet = true;  // false: the question could not be shown
    int marke_nr = 1;
    macro::ParaFrage para{.Bedingung = 1, .Zustand = 1, .Wert = 0, .Befehl = 0, .Caption = {}};
    int nr = 0, wert = 0, zustand = 0, bits = 0;
    std::function<void()> waehrend;

    QStringList gefragt;          // one entry per question, with its presets
    macro::ParaFrage paraGefragt;  // the last condition question as asked

    bool marke(int& n, bool start) override {
        note(QStringLiteral("marke %1 %2").arg(n).arg(start ? "start" : "-"));
        if (!antwortet) return false;
        n = marke_nr;
        return true;
    }
    bool bedingung(macro::ParaFrage& f) override {
        paraGefragt = f;
        note(QStringLiteral("bedingung %1 %2 %3").arg(f.Bedingung).arg(f.Zustand).arg(f.Wert));
        if (!antwortet) return false;
        f.Bedingung = para.Bedingung;
        f.Zustand = para.Zustand;
        f.Wert = para.Wert;
        return true;
    }
    bool variable(int& n, int& w) override {
        note(QStringLiteral("variable %1 %2").arg(n).arg(w));
        if (!antwortet) return false;
        n = nr;
        w = wert;
        return true;
    }
    bool richtung(int& w) override {
        note(QStringLiteral("richtung %1").arg(w));
        if (!antwortet) return false;
        w = wert;
        return true;
    }
    bool fahrstufe(int& w) override {
        note(QStringLiteral("fahrstufe %1").arg(w));
        if (!antwortet) return false;
        w = wert;
        return true;
    }
    bool ausgang_funktion(int modus, int& n, int& z) override {
        note(QStringLiteral("ausgfkt %1 %2 %3").arg(modus).arg(n).arg(z));
        if (!antwortet) return false;
        n = nr;
        z = zustand;
        return true;
    }
    bool einfrieren(int& b) override {
        note(QStringLiteral("einfrieren %1").arg(b));
        if (!antwortet) return false;
        b = bits;
        return true;
    }

private:
    void note(const QString& s) {
        gefragt << s;
        if (waehrend) waehrend();
    }
};

}  // namespace macrotest
