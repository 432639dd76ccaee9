#pragma once
// The main window's throttle: loco address, speed, direction, functions F0 to F28, stop/go and the
// keyboard throttle.
#include "app/MainWinPart.h"
#include "platform/Controls.h"
#include "platform/Form.h"

#include <QRect>
#include <QString>

#include <memory>

class MainWinThrottle : public MainWinPart {
public:
    MainWinThrottle(Program& prg, ::MainWin& win);
    virtual ~MainWinThrottle();
    // Creates this part's controls on the main window inside `area` (twips).
    void buildThrottle(plat::Form& form, const QRect& area);

    // ---- controls of the frame "Fahrpult:" ----
    plat::Frame* FahrpultFrame = nullptr;
    // The stop/go button and its indicator (set_power and the status message paint them).
    plat::CommandButton* StopGoBut = nullptr;
    plat::Shape* StopGoCntrl = nullptr;
    plat::Label* LadrLbl = nullptr;
    plat::TextBox* LadrTxt = nullptr;
    plat::CommandButton* SearchAdrBut = nullptr;
    plat::Label* AdrLbl = nullptr;
    plat::VScrollBar* SpeedSlider = nullptr;  // speed = 127 - position
    plat::Label* SpeedLbl = nullptr;
    plat::TextBox* SpeedTxt = nullptr;
    std::unique_ptr<plat::ControlArray<plat::CommandButton>> DirBut;  // index = direction
    std::unique_ptr<plat::ControlArray<plat::Shape>> DirCntrl;
    std::unique_ptr<plat::ControlArray<plat::CheckBox>> FXChk;        // F0 .. F28

    // ---- state ----
    int Lok_Slot = 0;   // slot of the current loco (0 until the first loco request)
    int Lok_Speed = 0;  // 0..127 from slider and keys; the text box may store any 16-bit value
    // The last key went down in one of the main window's text boxes: its release is no throttle key.
    bool keyInText = false;

    // ---- handlers ----
    void LadrTxt_LostFocus();
    void SearchAdrBut_Click();
    void SpeedSlider_Change();
    void SpeedTxt_Change();
    void DirBut_Click(int index);
    void FXChk_Click(int index);
    void StopGoBut_Click();
    // The keyboard throttle (the main window previews keys; MainWin forwards its Form_KeyDown/KeyUp). A key
    // that goes down while any text box of the window has the focus is text, not a throttle key.
    void throttleKeyDown(int& keyCode, int shift);
    void throttleKeyUp(int& keyCode, int shift);

    // Displays of the loco request's answer (LocoNet's hooks).
    void Richtung_anzeigen(int direction);
    void Funktionen_anzeigen(int dirf, int snd);

    // Track power through the shared switch (caption, indicator and the two tester commands); part of
    // the caller's tester job.
    void throttlePower(const QString& mode);
    // Leaving a decoder window (CV editor, sound window, the rescue's end): track power on and the
    // throttle to speed 0, which the slider's change sends within the caller's tester job.
    void power_on_and_stop();

private:
    int fxValue(int i) const;  // value of FXChk(i), 0 or 1
    bool textBoxHasFocus();
    void sendSpeed(int speed);
    bool throttleReadCv(int cv, int& value, int& status);
};
