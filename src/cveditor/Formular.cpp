#include "cveditor/Formular.h"

Formular::Formular(Program& prg) : prg_(prg) {}
