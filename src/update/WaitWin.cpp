#include "update/WaitWin.h"

#include "app/Program.h"

WaitWin::WaitWin(Program& prg)
    : WaitLbl(this, QStringLiteral("WaitLbl")), Kaffee(this, QStringLiteral("Kaffee")) {
    WaitLbl.Move(240, 240, 3600, 375);
    WaitLbl.setAlignment(2);
    // Pictures from Conf; a missing one leaves an empty place, the animation runs all the same.
    for (int i = 0; i < 5; ++i) {
        auto& k = Kaffee.Load(i);
        k.setStretch(true);
        k.Move(1560, 720, 960, 960);
        k.LoadPicture(prg.path(QStringLiteral("Conf/Kaffee%1.png").arg(i)));
        k.setVisible(i == 0);
    }
    setClientSize(4080, 1920);
}
