#pragma once
// The main window's CV programming: one CV with its bits, the pointer CVs 31 and 32, and the service
// controls "Lese CV's", loco data format and programming track.
#include "app/MainWinPart.h"
#include "platform/Controls.h"
#include "platform/Form.h"
#include "platform/UpDown.h"

#include <QRect>
#include <QString>

#include <functional>
#include <memory>

class MainWinProg : public MainWinPart {
public:
    MainWinProg(Program& prg, ::MainWin& win);
    virtual ~MainWinProg();
    // Creates this part's controls on the main window inside `area` (twips).
    void buildProg(plat::Form& form, const QRect& area);
    // The service controls of CV programming ("Lese CV's", loco data format, programming track).
    void buildProgService(plat::Form& form, const QRect& area);

    // ---- frame "Programmierung:" ----
    plat::Frame* ProgFrame = nullptr;
    plat::Label* CVAdrLbl = nullptr;
    plat::TextBox* CVAdrTxt = nullptr;
    plat::UpDown* UpDownCVAdr = nullptr;
    plat::Label* CVValLbl = nullptr;
    plat::TextBox* CVValTxt = nullptr;
    plat::UpDown* UpDownCVVal = nullptr;
    plat::Label* CVBitLbl = nullptr;
    std::unique_ptr<plat::ControlArray<plat::CheckBox>> CV_Bit;  // index = bit
    plat::CommandButton* ReadCvBut = nullptr;
    plat::CommandButton* WriteCvBut = nullptr;
    plat::Label* ZeigerLbl = nullptr;
    plat::Label* CV31Lbl = nullptr;
    plat::TextBox* CV31Txt = nullptr;
    plat::Label* CV32Lbl = nullptr;
    plat::TextBox* CV32Txt = nullptr;
    plat::CommandButton* ReadIdxCvBut = nullptr;
    plat::CommandButton* WriteCvIdxBut = nullptr;

    // ---- service controls ----
    plat::CommandButton* LeseCVBut = nullptr;
    plat::CommandButton* LokDatenFormatReadBut = nullptr;
    plat::CommandButton* LokDatenFormatWriteBut = nullptr;
    plat::TextBox* LokCfgTxt = nullptr;
    plat::CommandButton* ProgGl_But = nullptr;
    plat::Label* CVErrLbl = nullptr;
    plat::TextBox* CVErrTxt = nullptr;
    plat::Label* CVErrLegendLbl = nullptr;
    // Result line of the service functions (the SUSI sound test, the service panel).
    plat::TextBox* HexFileTxt = nullptr;

    // ---- handlers ----
    void CVAdrTxt_Change();
    void CVValTxt_Change();
    void CV_Bit_MouseUp(int index, int button, int shift, float x, float y);
    void CV31Txt_Change();
    void CV32Txt_Change();
    void ReadCvBut_Click();
    void WriteCvBut_Click();
    void ReadIdxCvBut_Click();
    void WriteCvIdxBut_Click();
    void LeseCVBut_Click();
    void LokDatenFormatReadBut_Click();
    void LokDatenFormatWriteBut_Click();
    void ProgGl_But_Click();

    // The check of a pointer-CV box (0..255).
    void err_cv(plat::TextBox& box);

private:
    bool progReadCv(int cv, int& value, int& status);
    bool progWriteCv(int cv, int value, int& status);
    // One exchange of the panel on the programming track: the tester job, the buttons off and the track
    // powered while it runs, the buttons on again afterwards.
    void onProgTrack(const std::function<void()>& exchange);
    // CV `cv` read into `box`; a failure shows "-" there and its box. False on a failure.
    bool readCvInto(int cv, plat::TextBox& box);
    // CV `cv` written; a failure shows its box. False on a failure.
    bool writeCv(int cv, int value);
    // The loco address of the throttle when it is one (1..9999); false, and "Lok-Adr" marked, when not.
    bool progLocoAddress(int& address);
};
