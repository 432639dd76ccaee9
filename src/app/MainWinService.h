#pragma once
#include "platform/Controls.h"
#include "platform/Form.h"

#include <QRect>
#include <QString>

class Program;

class MainWinService {
public:
    explicit MainWinService(Program& prg) : prg_(prg) {}
    virtual ~MainWinService() = default;
    // Creates this part's controls on the main window inside `area` (twips).
    void buildService(plat::Form& form, const QRect& area);

    plat::TextBox* ComPortNrTxt = nullptr;
    plat::CommandButton* OpenComBut = nullptr;
    plat::TextBox* AusgTxt = nullptr;

protected:
    Program& prg_;
};
