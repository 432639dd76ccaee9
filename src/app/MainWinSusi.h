#pragma once
// The main window's SUSI tests in its service area: read and write one SUSI CV, set the tester's SUSI
// clock, put two bytes on the bus, load the fixed test sound file and wait for a SUSI acknowledge.
#include "app/MainWinPart.h"
#include "platform/Controls.h"
#include "platform/Form.h"

#include <QRect>
#include <QString>

#include <memory>

class MainWinSusi : public MainWinPart {
public:
    MainWinSusi(Program& prg, ::MainWin& win) : MainWinPart(prg, win) {}
    virtual ~MainWinSusi() = default;
    // Creates this part's controls on the main window inside `area` (twips).
    void buildSusi(plat::Form& form, const QRect& area);

    plat::CommandButton* SUSI_CV_lesen_but = nullptr;
    plat::CommandButton* SUSI_CV_schreiben_but = nullptr;
    plat::TextBox* SUSICVADRTxT = nullptr;
    plat::TextBox* SUSICVVALTxT = nullptr;
    plat::CommandButton* SUSI_setclk_but = nullptr;
    std::unique_ptr<plat::ControlArray<plat::TextBox>> SUSI_ClkByte;  // 0 left (high), 1 right (low)
    plat::CommandButton* SusiBut = nullptr;
    std::unique_ptr<plat::ControlArray<plat::TextBox>> SUSI_Byte;
    plat::CommandButton* SusiLoadSndBut = nullptr;
    plat::CommandButton* Wait_for_ack_but = nullptr;

    // The fixed sound file of "SUSI Sound laden" (not shipped).
    static constexpr const char* kTestSoundFile = "Conf/SusiTest.ds3";

    void SUSI_CV_lesen_but_Click();
    void SUSI_CV_schreiben_but_Click();
    void SUSI_setclk_but_Click();
    void SusiBut_Click();
    void SusiLoadSndBut_Click();
    void Wait_for_ack_but_Click();

private:
    void ausgabe(const QString& text);
};
