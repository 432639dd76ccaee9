#pragma once
#include "platform/Controls.h"
#include "platform/Form.h"

#include <QRect>
#include <QString>

class Program;

class MainWinMenus {
public:
    explicit MainWinMenus(Program& prg) : prg_(prg) {}
    virtual ~MainWinMenus() = default;
    // Creates this part's controls on the main window inside `area` (twips).
    void buildMenus(plat::Form& form, const QRect& area);

    // Service buttons of this part ("Update ausführen", "Load IDU - File", "Datenbank Check", "LNCV").
    void buildMenuButtons(plat::Form& form, const QRect& area);
    void buttons(const QString& mode) { (void)mode; }
    void ende() {}
    void show_help(int context) { (void)context; }
    plat::Menu* IntMenu = nullptr;

protected:
    Program& prg_;
};
