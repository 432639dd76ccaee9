#pragma once
// A macro row as the tests write it: command and picture, keyword, parameter text, description, condition.
#include "macro/MacroTab.h"

#include <QString>

namespace macrotest {

inline MacroZeile macroRow(int befehl, const QString& kommando, const QString& param, const QString& text,
                           int bed = 0, int zst = 0, int wert = 0) {
    MacroZeile z;
    z.Befehl = befehl;
    z.BefehlBild = befehl;
    z.Kommando = kommando;
    z.ParamText = param;
    z.Beschreibung = text;
    z.Bedingung = bed;
    z.Zustand = zst;
    z.Wert = wert;
    return z;
}

}  // namespace macrotest
