#pragma once
#include "platform/Controls.h"
#include "platform/Form.h"

#include <QRect>
#include <QString>

class Program;

class MainWinThrottle {
public:
    explicit MainWinThrottle(Program& prg) : prg_(prg) {}
    virtual ~MainWinThrottle() = default;
    // Creates this part's controls on the main window inside `area` (twips).
    void buildThrottle(plat::Form& form, const QRect& area);

    // The stop/go button and its indicator (set_power and the status message paint them).
    plat::Frame* FahrpultFrame = nullptr;
    plat::CommandButton* StopGoBut = nullptr;
    plat::Shape* StopGoCntrl = nullptr;
    void StopGoBut_Click() {}
    // The keyboard throttle (the main window previews keys).
    void throttleKeyDown(int& keyCode, int shift) { (void)keyCode; (void)shift; }
    void throttleKeyUp(int& keyCode, int shift) { (void)keyCode; (void)shift; }
    bool keyInText = false;

protected:
    Program& prg_;
};
