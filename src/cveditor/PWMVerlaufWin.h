#pragma once
// The light-effect curve editor: one of the decoder's eight curves at a time as 64 points joined by
// segments, points dragged with the mouse, a comment per curve, the curves kept in *.pwm files, and
// the curve block written to the decoder when the editor closes.
//
// Opened by the CV editor's "Verlauf ändern" (a tester job that reads the curve block into a copy; a
// failed read opens nothing) as its child (plat::ShowChild). The point positions are
// DCC_Prog_Modul::KurvenPunkte, shared with the speed-table editor. Form_MouseDown/Move keep the exact
// 5-twip pick rule; a real pointer on a point's circle is handed on at the point's own position
// (pointerEvent). The closing question comes once per opening; after Yes a failed block write keeps the
// editor open with its curves.
#include "platform/ControlTable.h"
#include "platform/Controls.h"
#include "platform/Form.h"

#include <memory>

class Program;

class PWMVerlaufWin : public plat::Form {
public:
    explicit PWMVerlaufWin(Program& prg);
    ~PWMVerlaufWin() override;

    // ---- controls ----
    plat::Line* YAchse = nullptr;
    plat::Line* XAchse = nullptr;
    plat::ControlArray<plat::Shape>* Pkt = nullptr;   // 0..63
    plat::ControlArray<plat::Line>* PLine = nullptr;  // 0..62: segment i joins points i and i + 1
    plat::ComboBox* IdxCombo = nullptr;
    plat::TextBox* KomTxt = nullptr;
    plat::Label* XValLbl = nullptr;
    plat::Label* YValLbl = nullptr;
    plat::ControlTable& controls() { return table_; }

    std::unique_ptr<plat::Menu> DateiMenue, OeffnenMenu, SpeichernMenu, BeendenMenu;
    std::unique_ptr<plat::Menu> HelpMenu, HilfeMenu;

    bool Beendet = false;  // the closing has run for this opening

    // ---- handlers ----
    void Form_Load() override;
    void Form_Activate() override;
    void Form_QueryUnload(int& cancel, int unloadMode) override;
    void Form_Unload(int& cancel) override;
    void Form_KeyUp(int& keyCode, int shift) override;
    // Positions in twips of the client area, exactly as given (the pick square is 5 twips).
    void Form_MouseDown(int button, int shift, float x, float y) override;
    void Form_MouseMove(int button, int shift, float x, float y) override;
    void IdxCombo_Click();
    void IdxCombo_Change();
    void KomTxt_Change();
    void OeffnenMenu_Click();
    void SpeichernMenu_Click();
    void BeendenMenu_Click();
    void HilfeMenu_Click();

    // Draws curve n (0..7) from the curve block and notes the points' positions.
    void PWM_Kurve_zeichnen(int n);

protected:
    // A real pointer lands on a point's circle, not on its 5-twip square.
    void pointerEvent(PointerAction action, int button, int shift, float x, float y) override;

private:
    void buildControls();
    void buildMenus();
    // Horizontal and vertical step of the drawing, from the axes.
    int stepX() const;
    int stepY() const;
    // The point whose circle holds (x, y), or -1.
    int pointUnder(double x, double y) const;
    // The segments at point p follow its stored position.
    void moveSegmentsOf(int p);

    Program& prg_;
    plat::ControlTable table_{this};
    double grabDy_ = 0;  // pointer below the grabbed point's position, kept while dragging
};
