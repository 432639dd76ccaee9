#pragma once
// The fixture of the DCC window's tests: the main window against the simulated tester with the DCC
// window opened through "Sonstige", the tester's log cleared.
#include "app/test_throttle_support.h"
#include "dccprog/DCCProg.h"
#include "dccprog/DCC_Prog_Modul.h"

#include <QApplication>

namespace throttletest {

class DccWindowTest : public MainWinTest {
protected:
    void SetUp() override {
        MainWinTest::SetUp();
        mw().ProgAltMenu->trigger();  // "Sonstige"
        QApplication::processEvents();
        env.tester.clearLog();
    }
    DCCProg& dcc() { return prg().DCCProg(); }
    DCC_Prog_Modul& mod() { return prg().DCC_Prog_Modul(); }
};

}  // namespace throttletest
