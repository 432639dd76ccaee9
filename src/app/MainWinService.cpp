/*
 * Builds the service frame, with a port-number box, the "OpenCom" button and the output box that
 * other parts also write to, and opens a COM port on demand. OpenComBut_Click runs inside a tester
 * job: it parses the port number, switches the serial link, shows the outcome through
 * showPortState, then turns power on and sends one test CV read.
 */
#include "app/MainWinService.h"

#include "app/MainWin.h"
#include "app/Program.h"
#include "app/Start.h"
#include "link/LocoNet.h"
#include "link/TesterJob.h"

void MainWinService::buildService(plat::Form& form, const QRect& area) {
    ServiceFrame = new plat::Frame(&form, "ServiceFrame", QStringLiteral("Service:"));
    ServiceFrame->Move(area.x(), area.y(), area.width(), area.height());
    ComPortLbl = new plat::Label(ServiceFrame, "ComPortLbl", QStringLiteral("ComPort:"));
    ComPortLbl->Move(180, 420, 900, 300);
    ComPortNrTxt = new plat::TextBox(ServiceFrame, "ComPortNrTxt");
    ComPortNrTxt->Move(1140, 360, 720, 375);
    OpenComBut = new plat::CommandButton(ServiceFrame, "OpenComBut", QStringLiteral("OpenCom"));
    OpenComBut->Move(1980, 330, 1320, 420);
    OpenComBut->Click = [this] { OpenComBut_Click(); };
    AusgTxt = new plat::TextBox(ServiceFrame, "AusgTxt");
    AusgTxt->setText(QStringLiteral("-"));
    // The width leaves a 180-twip margin on each side: left at 180, width area.width() - 360.
    AusgTxt->Move(180, 900, area.width() - 360, 375);
}

void MainWinService::OpenComBut_Click() {
    TesterJob job(prg_);
    // A job that evaluates false ends the click before the port is touched.
    if (!job) return;
    auto& start = prg_.Start();
    int n = 0;
    // The working port stays until the new one has opened.
    if (!Start::port_number(ComPortNrTxt->Text(), n) || !prg_.serial().switchPort(n)) {
        // A bad number and a failed switch both show the same "Fehler" text.
        showPortFailed();
        return;
    }
    showPortState(true);
    start.set_power(QStringLiteral("on"));
    int value = 0, status = 0;
    prg_.LocoNet().read_cv_tx(0, value, status);  // a test exchange; its answer is not used
}

void MainWinService::showPortState(PortState state) {
    switch (state) {
    case PortState::Open: AusgTxt->setText(QStringLiteral("** ComPort o.k. **")); return;
    case PortState::Failed: AusgTxt->setText(QStringLiteral("** ComPort Fehler **")); return;
    case PortState::Closed: AusgTxt->setText(QStringLiteral("** ComPort geschlossen **")); return;
    }
}

void MainWinService::showPortNumber(int n) { ComPortNrTxt->setText(QString::number(n)); }
