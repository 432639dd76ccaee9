#pragma once
// The main window, assembled from its six parts: throttle, CV programming, service area, SUSI tests, service
// panel and menus (each a MainWinPart).
#include "app/MainWinMenus.h"
#include "app/MainWinProg.h"
#include "app/MainWinService.h"
#include "app/MainWinSusi.h"
#include "app/MainWinThrottle.h"
#include "platform/Controls.h"
#include "platform/Form.h"
#include "update/MainWinServicePanel.h"

#include <memory>

class Program;

class MainWin : public plat::Form,
                public MainWinThrottle,
                public MainWinProg,
                public MainWinService,
                public MainWinSusi,
                public MainWinServicePanel,
                public MainWinMenus {
public:
    explicit MainWin(Program& prg);
    ~MainWin() override;

    // ---- socket display "Decoder Fassungen (außer NEM651 u. Gleis):" ----
    plat::Frame* DecStecker = nullptr;
    // index = bit of the status message's socket mask (0..6, no 4)
    std::unique_ptr<plat::ControlArray<plat::Shape>> DecPlug;
    std::unique_ptr<plat::ControlArray<plat::Label>> Label15;

    // The tester's status message (t, v): short circuit, overheating, sockets in use.
    void Statusmeldung_anzeigen(int t, int v);

    void Form_KeyDown(int& keyCode, int shift) override;
    void Form_KeyUp(int& keyCode, int shift) override;
    // Every way out of the main window goes through ende.
    void Form_QueryUnload(int& cancel, int unloadMode) override;

private:
    void buildSockets(const QRect& area);
    Program& prg_;
};
