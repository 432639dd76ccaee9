#pragma once
// The DCC window's new-row dialog: a CV number, its explanation and the table's name. The window waits
// for it (NewRowWait); "OK" and every way of closing end the wait.
#include "platform/ControlTable.h"
#include "platform/Controls.h"
#include "platform/Form.h"

class Program;

class NeueCVZeile : public plat::Form {
public:
    explicit NeueCVZeile(Program& prg);

    plat::TextBox* CvTabNameTxt = nullptr;
    plat::TextBox* CVNrTxT = nullptr;
    plat::TextBox* CVErklTxt = nullptr;
    plat::CommandButton* Command1 = nullptr;
    plat::ControlTable controls;

    // "OK" ended the wait (not the close box, which is a cancel).
    bool Accepted = false;

    // Ends a running wait as a cancel and hides the dialog (its window is closing under it).
    void CancelWait();

    void Command1_Click();
    void Form_Activate() override;
    void Form_QueryUnload(int& cancel, int unloadMode) override;
    void Form_KeyUp(int& keyCode, int shift) override;

private:
    void endWait();
    Program& prg_;
};
