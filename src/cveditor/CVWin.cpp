#include "cveditor/CVWin.h"

#include "app/MainWin.h"
#include "app/Program.h"

CVWin::CVWin(Program& prg) : KomTxt(this, QStringLiteral("KomTxt")), CV7_Label(this, QStringLiteral("CV7_Label")), prg_(prg) {
    setCaption(QStringLiteral("Morventa 2"));
    KomTxt.Move(120, 120, 6000, 315);
    CV7_Label.Move(120, 555, 1500, 255);
    setClientSize(6240, 1020);
}

void CVWin::cv_to_cvwin(const BlockArray& image) { CV7_Label.setCaption(QString::number(image[7])); }

void CVWin::Form_Unload(int& cancel) {
    (void)cancel;
    auto& main = prg_.MainWin();
    main.setEnabled(true);
    main.buttons(QStringLiteral("on"));
    main.activate();
}
