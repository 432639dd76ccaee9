#pragma once
// The COM port dialog: asks for the port number, opens the port and stores the number in the
// configuration file; the service access code typed into its box opens the LNCV window instead.
// Closing it other than by OK ends the program.
#include "platform/Controls.h"
#include "platform/Form.h"

#include <QString>

class Program;

class ComPortWin : public plat::Form {
public:
    explicit ComPortWin(Program& prg);

    static inline const QString ServiceCode = QStringLiteral("4093");
    static constexpr int HelpContext = 100070;

    plat::Label Label1;
    plat::TextBox ComPortNrTxt;
    plat::CommandButton OKButton;

    void Form_Activate() override;
    void ComPortNrTxt_Change();
    void OKButton_Click();
    void Form_KeyUp(int& keyCode, int shift) override;
    // Window button, system close or unload: the program ends at once.
    void Form_QueryUnload(int& cancel, int unloadMode) override;

private:
    Program& prg_;
};
