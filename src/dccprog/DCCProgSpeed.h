#pragma once
// The speed-table editor: CV 67 to 94 as a curve over the 28 speed steps, edited by dragging its points
// or by typing a CV and a value. It edits the CV editor's image (SpeedCaller 0) or the DCC window's
// (SpeedCaller 1), and for the DCC window reads and writes the table through transfer list 1.
// The window works in pixels.
//
// Both openers show it as their child (plat::ShowChild). The CV editor does not refill its pages on the
// return: no page shows CV 67 to 94, and a refill would drop the user's unsaved edits. Texts the openers
// put into its two boxes go through show_boxes and are never taken as typing.
#include "platform/ControlTable.h"
#include "platform/Controls.h"
#include "platform/Form.h"

class Program;
class DCC_Prog_Modul;

class DCCProgSpeed : public plat::Form {
public:
    explicit DCCProgSpeed(Program& prg);

    static constexpr int Points = 28;
    static constexpr int FirstCv = 67;  // point i belongs to CV 67 + i, drawn over speed step i + 1

    plat::Line* XAchse = nullptr;
    plat::Line* YAchse = nullptr;
    plat::ControlArray<plat::Shape>* Pkt = nullptr;   // 0..27
    plat::ControlArray<plat::Line>* PLine = nullptr;  // 0..26: segment i joins point i and i + 1
    plat::TextBox* CVAdrTxt = nullptr;
    plat::TextBox* CVValTxt = nullptr;
    plat::CheckBox* Y255Chk = nullptr;
    plat::CommandButton* RDTabBut = nullptr;
    plat::CommandButton* WRTabBut = nullptr;
    plat::CommandButton* Cancel = nullptr;
    plat::CommandButton* OKBut = nullptr;
    plat::ControlTable controls;

    // The whole curve from the caller's image.
    void CV_Speed_Tabelle_zeichnen();
    // The curve from the DCC window's image; the points and segments shown or hidden.
    void draw_dcc_curve(bool pointsVisible);
    // Texts put into the two boxes by code: only shown, never taken as the user's input.
    void show_boxes(const QString& cv, const QString& value);

    void Form_Activate() override;
    void Form_MouseDown(int button, int shift, float x, float y) override;
    void Form_MouseMove(int button, int shift, float x, float y) override;
    void Form_QueryUnload(int& cancel, int unloadMode) override;
    void Form_KeyUp(int& keyCode, int shift) override;
    void CVAdrTxt_Change();
    void CVValTxt_Change();
    void Y255Chk_Click();
    void RDTabBut_Click();
    void WRTabBut_Click();
    void Cancel_Click();
    void OKBut_Click();

private:
    DCC_Prog_Modul& mod();
    bool editsDcc() const;
    int scale() const;
    int dx() const;
    int dy() const;
    // The caller's image at a CV of the table.
    int imageValue(int cv, bool dcc) const;
    void setImageValue(int cv, int value);
    QString valueText(int cv) const;
    void draw(bool dcc, bool pointsVisible);
    int pick(double x, double y) const;
    void setBox(plat::TextBox& box, const QString& text);
    bool codeText_ = false;   // a box's text is being set by code
    bool activating_ = false; // the scale box is set by the activation
    Program& prg_;
};
