#include "cveditor/CVWin.h"

CVWin::CVWin(Program& prg) : prg_(prg) {}

void CVWin::cv_to_cvwin(const BlockArray& image) { CV7_Label.setCaption(QString::number(image[7])); }
