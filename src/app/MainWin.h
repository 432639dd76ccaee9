#pragma once
// The main window, assembled from its six parts, each a MainWinPart in files of its own: MainWinThrottle
// (frame "Fahrpult:"), MainWinProg ("Programmierung:" and the service controls, among them HexFileTxt, the
// result line that the SUSI sound test and the service panel write too), MainWinService (the COM port),
// MainWinSusi (the SUSI tests), MainWinServicePanel (below the visible part, kept in src/update) and
// MainWinMenus (menu bar, buttons, ende, help, wait-window animation); MainWinLayout.h places them. Other
// code reaches their controls as prg.MainWin().CVAdrTxt.
//
// The parts, as base classes, go before plat::Form deletes the controls, and no part unhooks a control's
// handler: a focus change while they go can only come from a control array taking the focus from its own
// elements (the array clears its hooks first), and the controls deleted after the parts no longer find
// their form. ~MainWin unhooks only what outlives the window: the link's display hooks and the serial
// port's failure hook.
//
// The keyboard throttle: a key that goes down or comes up while any plat::TextBox of the window has the
// focus is text (textBoxHasFocus, asked on key down and on key up), so a box added later needs no handler
// of its own; only F1 still opens the help from a text box.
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
