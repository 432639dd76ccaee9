#pragma once
// The tester's version and serial number, asked anew each time the window becomes active.
#include "platform/Controls.h"
#include "platform/Form.h"

class Program;

class VersionKorvalin : public plat::Form {
public:
    explicit VersionKorvalin(Program& prg);

    plat::Label VerTitelLbl;
    plat::Label Ver_lbl;
    plat::Label SeriTitelLbl;
    plat::Label Seri_lbl;
    plat::CommandButton OKBut;

    void Form_Activate() override;
    void Form_KeyUp(int& keyCode, int shift) override;
    void OKBut_Click();

private:
    Program& prg_;
};
