#pragma once
// The LNCV window: reads and writes the LNCVs of the tester itself (article number 5820). All values
// pass through its text boxes; closing it only hides it.
#include "platform/Controls.h"
#include "platform/Form.h"

class Program;

class LNCV_Prog : public plat::Form {
public:
    explicit LNCV_Prog(Program& prg);

    static constexpr int ArticleNumber = 5820;

    plat::Frame ProgFrameLncv;  // "Programmierung:"
    plat::Label LncvLbl;        // "LNCV"
    plat::TextBox LNCV_NR_TXT;
    plat::Label GleichLbl;      // "="
    plat::TextBox LNCV_VAL_TXT;
    plat::Label ArtNrLbl;
    plat::TextBox LNArtNrTxt;   // shown only
    plat::Label ModAdrLbl;
    plat::TextBox LNModAdrTxt;  // shown only
    plat::CommandButton StartBut;
    plat::CommandButton EndBut;
    plat::CommandButton Rd_lncvBut;
    plat::CommandButton WR_lncvBut;

    void StartBut_Click();
    void EndBut_Click();
    void Rd_lncvBut_Click();
    void WR_lncvBut_Click();
    void Form_QueryUnload(int& cancel, int unloadMode) override;
    void Form_KeyUp(int& keyCode, int shift) override;

    // The LNCV number a read takes from LNCV_NR_TXT: leading-number parse, halves to even. False when it
    // does not fit the message's 16 bits (0 to 65535). A write takes both boxes as whole numbers only.
    static bool box_number(const QString& text, int& value);

private:
    Program& prg_;
};
