#pragma once
// The main window's service area: the COM port test ("OpenCom") and the output box that the service
// panel shares.
#include "app/MainWinPart.h"
#include "platform/Controls.h"
#include "platform/Form.h"

#include <QRect>
#include <QString>

class MainWinService : public MainWinPart {
public:
    MainWinService(Program& prg, ::MainWin& win) : MainWinPart(prg, win) {}
    virtual ~MainWinService() = default;
    // Creates this part's controls on the main window inside `area` (twips).
    void buildService(plat::Form& form, const QRect& area);

    plat::Frame* ServiceFrame = nullptr;
    plat::Label* ComPortLbl = nullptr;
    plat::TextBox* ComPortNrTxt = nullptr;
    plat::CommandButton* OpenComBut = nullptr;
    plat::TextBox* AusgTxt = nullptr;

    void OpenComBut_Click();
    enum class PortState { Open, Failed, Closed };
    // The port's present state in the output box, for every way that opens or closes it:
    // "** ComPort o.k. **", "** ComPort Fehler **" or "** ComPort geschlossen **".
    void showPortState(PortState state);
    void showPortState(bool open) { showPortState(open ? PortState::Open : PortState::Failed); }
    // "** ComPort Fehler **": "OpenCom" could not open the port, or the open port failed.
    void showPortFailed() { showPortState(PortState::Failed); }
    // The configured port number in the service area's ComPort box, so "OpenCom" opens that port.
    void showPortNumber(int n);
};
