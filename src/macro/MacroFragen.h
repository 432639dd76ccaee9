#pragma once
// The questions the macro editor asks while it builds a row: a label, a condition, a flag, a direction,
// a speed step, an output or function, the freeze items. The window asks through this interface; the
// real answers come from the seven parameter dialogs (MacroDialoge.h), tests answer directly.
// The words, ranges and texts of the language are in MacroSprache.h.
#include "macro/MacroSprache.h"

#include <QString>

namespace macro {

// A condition question: the presets go in, the answer comes back in the same fields.
struct ParaFrage {
    int Bedingung = 0;  // condition kind 1..14, 0 none chosen
    int Zustand = 0;    // state 0/1 of kinds 1..12
    int Wert = 0;       // number of kinds 8..13 (for 12 the flag number)
    int Befehl = 0;     // in: the command (palette tool) the condition is for; 9 words a wait
    QString Caption;    // in: the dialog's caption
    bool zeitWaehlbar = false;   // in: kind 13 (wait time) can be chosen
    bool immerWaehlbar = false;  // in: kind 14 ("immer") can be chosen
};

class MacroFragen {
public:
    virtual ~MacroFragen() = default;
    // Each question starts from the values passed in and leaves the answer in them. False when no answer
    // came (the question could not be shown); the values are then unchanged.

    // A label 1..3, or 4 for the start when `startWaehlbar`; left as it was when nothing was chosen.
    virtual bool marke(int& nr, bool startWaehlbar) = 0;
    virtual bool bedingung(ParaFrage& frage) = 0;
    // Flag 0..7 and its value 0/1.
    virtual bool variable(int& nr, int& wert) = 0;
    // 0 backward, 1 forward, 2 reverse.
    virtual bool richtung(int& wert) = 0;
    // Speed step 0..255.
    virtual bool fahrstufe(int& wert) = 0;
    // modus 0 output 0..7, 1 function 0..44; zustand 0 off, 1 on, 2 toggle.
    virtual bool ausgang_funktion(int modus, int& nr, int& zustand) = 0;
    // 1 speed step, 2 direction, 4 functions.
    virtual bool einfrieren(int& bits) = 0;
};

}  // namespace macro
