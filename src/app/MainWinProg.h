#pragma once
#include "platform/Controls.h"
#include "platform/Form.h"

#include <QRect>
#include <QString>

class Program;

class MainWinProg {
public:
    explicit MainWinProg(Program& prg) : prg_(prg) {}
    virtual ~MainWinProg() = default;
    // Creates this part's controls on the main window inside `area` (twips).
    void buildProg(plat::Form& form, const QRect& area);

    plat::Frame* ProgFrame = nullptr;
    // The service controls of CV programming ("Lese CV's", loco data format, programming track).
    void buildProgService(plat::Form& form, const QRect& area);

protected:
    Program& prg_;
};
