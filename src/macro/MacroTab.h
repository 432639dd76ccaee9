#pragma once
// The macro table: macros 0..50 by rows 0..500 of MacroZeile. The editor uses macros 1..50 and rows from
// 1 upward; a row is in use when it holds a command (Kommando not empty) or a jump label: a label with no
// command of its own (two labels in a row, a label closing a macro) is shown, saved and compiled like any row.
#include <QString>

#include <stdexcept>
#include <vector>

// One macro row. The field order is also the order of the fields in the editor file.
struct MacroZeile {
    int Befehl = 0;        // command kind, numbered like the palette tools (3 start .. 17 reload speed)
    int BefehlBild = 0;    // picture of the command column (Befehl, or 28..31 for a jump)
    QString Kommando;      // keyword of the source line ("start", "speed", ...); empty: row not in use
    QString ParamText;     // parameter list written directly behind the keyword, e.g. "(fahrbit,1)"
    int Bedingung = 0;     // condition dialog index (start/end/skip/wait), flag number (setflag)
    int Zustand = 0;       // tested state, direction, or output/function state
    int Wert = 0;          // condition number, label, value, speed step, number or freeze bits
    QString Beschreibung;  // German description shown in the parameter column
    int LabelBild = 0;     // picture of the label column (25..27 for m1..m3)
    QString LabelText;     // "m1:" .. "m3:", empty for no label
    int LabelNr = 0;       // 1..3, 0 for no label

    bool operator==(const MacroZeile&) const = default;
    bool inUse() const { return !Kommando.isEmpty() || !LabelText.isEmpty(); }
};

// The empty record: all numbers 0, all texts empty.
inline const MacroZeile leer_zeile{};

class MacroTab {
public:
    static constexpr int MaxMacro = 50;  // macros 1..50 (0 unused)
    static constexpr int MaxRow = 500;   // rows 1..500 (0 unused)

    MacroTab() : rows_(static_cast<size_t>(MaxMacro + 1) * (MaxRow + 1)) {}

    static bool valid(int m, int r) { return m >= 0 && m <= MaxMacro && r >= 0 && r <= MaxRow; }

    // Indexes that come from input must be checked with valid() first: a bad index here is a bug.
    MacroZeile& operator()(int m, int r) { return rows_[index(m, r)]; }
    const MacroZeile& operator()(int m, int r) const { return rows_[index(m, r)]; }

    // Every record of every macro back to leer_zeile.
    void erase() {
        for (MacroZeile& z : rows_) z = leer_zeile;
    }
    // Rows 0..500 of one macro back to leer_zeile.
    void eraseMacro(int m) {
        for (int r = 0; r <= MaxRow; ++r) (*this)(m, r) = leer_zeile;
    }

    bool operator==(const MacroTab&) const = default;

private:
    static size_t index(int m, int r) {
        if (!valid(m, r)) throw std::out_of_range("macrotab index");
        return static_cast<size_t>(m) * (MaxRow + 1) + static_cast<size_t>(r);
    }
    std::vector<MacroZeile> rows_;
};
