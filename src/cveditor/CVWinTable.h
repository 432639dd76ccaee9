#pragma once
// The CV editor's seven pages as data: one row per control or control array. The same rows create the
// controls, drive the plain bit, option and text bindings of the fill and the collect, and name the
// feature groups that hide the outputs a decoder type lacks.
#include "platform/ControlTable.h"

#include <QStringList>

#include <vector>

namespace cvpage {

// Feature groups: a set decoder flag DecFlagFm1..3 hides the controls of its group.
enum Group : int { Fm1 = 1, Fm2 = 2, Fm3 = 4, AllGroups = 7 };

// How the plain steps of the fill and the collect treat a control. Derived values, combos and the
// steps with rules of their own are code and carry None (or Combo, Shape: bound, but by code).
enum class Bind : int {
    None = 0,
    Text = 1,     // CV_Txt(cv): the whole CV as decimal text
    Bit = 2,      // check box: one bit of the CV
    OptPair = 3,  // option element 0 = bit clear, 1 = bit set
    Combo = 4,    // a combo bound to the CV by code
    Code = 5,     // bound to the CV by a step of its own (options, shapes, switches)
};

struct Row {
    plat::Kind kind = plat::Kind::Label;
    QString name{};
    std::vector<int> indexes{};  // empty: one control; else the array's elements in this order
    QString in{};                // the frame, tab control or empty for the form
    int page = -1;               // page of the tab control `in`
    plat::Place at{};            // of the first element, twips within the container
    int dx = 0, dy = 0;          // each further element moves by this much
    int wrap = 0;                // > 0: elements per line, lines dy apart, elements in a line dx apart
    QStringList captions{};      // per element in the order of `indexes` (or the single control's)
    Bind bind = Bind::None;
    int cv = -1;                 // bound CV; -1 with Text: the element's index is the CV
    int bit = -1;                // -1 with Bit: the element's index is the bit
    int groups = 0;              // feature groups of every element (with byOutput: a mask over them)
    int byOutput = -1;           // >= 0: element i stands for output i - byOutput (0 light, 1..7 A1..A7)
    int style = 0;               // as plat::ControlRow::style
    double fontSize = 0;         // points; 0: the window's font
    bool visible = true;
    bool enabled = true;
    int inIndex = -1;
};

// Feature groups of output n (0..7): A3, A4 in group 2; A5, A6 in groups 1 and 3; A7 in groups 1 and 2.
int outputGroups(int output);

// The pages' rows (after the header's, which CVWin makes itself).
const std::vector<Row>& pageRows();

// One plat::ControlRow per element, with cv, bit and role (groups | bind << 4) filled in.
std::vector<plat::ControlRow> expand(const std::vector<Row>& rows);

// What a built control's row says.
inline int groupsOf(const plat::ControlRow& r) { return r.role & AllGroups; }
inline Bind bindOf(const plat::ControlRow& r) { return static_cast<Bind>((r.role >> 4) & 0xF); }

}  // namespace cvpage
