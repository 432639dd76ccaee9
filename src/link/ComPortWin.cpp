#include "link/ComPortWin.h"

#include "app/MainWin.h"
#include "app/Program.h"
#include "app/Start.h"
#include "dccprog/LNCV_Prog.h"
#include "platform/VbText.h"

#include <cstdint>

ComPortWin::ComPortWin(Program& prg)
    : plat::Form(&prg.MainWin()),
      Label1(this, QStringLiteral("Label1"), QStringLiteral("Nummer des ComPorts:")),
      ComPortNrTxt(this, QStringLiteral("ComPortNrTxt")),
      OKButton(this, QStringLiteral("OKButton"), QStringLiteral("OK")),
      prg_(prg) {
    // The main window stays usable while the menu waits for a port; buried behind it, this window would
    // leave a main window that cannot close.
    setDialogWindow();
    setObjectName(QStringLiteral("ComPortWin"));
    setCaption(QStringLiteral("ComPort Nummer"));
    setKeyPreview(true);
    setHelpContextID(HelpContext);
    ComPortNrTxt.setHelpContextID(HelpContext);
    OKButton.setHelpContextID(HelpContext);

    Label1.Move(240, 300, 2280, 300);
    ComPortNrTxt.Move(2580, 240, 900, 375);
    OKButton.Move(1320, 900, 1200, 450);
    setClientSize(3840, 1620);
    setDefaultButton(&OKButton);

    ComPortNrTxt.Change = [this] { ComPortNrTxt_Change(); };
    OKButton.Click = [this] { OKButton_Click(); };
}

void ComPortWin::Form_Activate() {
    QString port;
    if (prg_.Start().read_config_port(port)) ComPortNrTxt.setText(port);
}

void ComPortWin::ComPortNrTxt_Change() {
    if (ComPortNrTxt.Text() != ServiceCode) return;
    // The service path: the LNCV window on the port as it is set; the file stays untouched.
    auto& port = prg_.serial();
    const bool open = port.portOpen() || port.setPortOpen(true);
    prg_.MainWin().showPortState(open);
    if (!open) {
        prg_.MsgBox(QStringLiteral("ComPort konnte nicht geöffnet werden!"), plat::vbOKOnly | plat::vbCritical,
                    QStringLiteral("Fehler"));
        return;
    }
    prg_.Start().ComPort_gesetzt = true;
    Hide();
    prg_.LNCV_Prog().Show();
}

void ComPortWin::OKButton_Click() {
    auto& start = prg_.Start();
    const QString text = ComPortNrTxt.Text();
    int n = 0;
    // The number as typed (not rounded) goes into the file; the port gets it rounded.
    if (!Start::port_number(text, n) || !start.open_port(n)) {
        prg_.MsgBox(QStringLiteral("ComPort konnte nicht geöffnet werden!"), plat::vbOKOnly | plat::vbCritical,
                    QStringLiteral("Fehler"));
        return;
    }
    // The port is open and works for this run, stored or not.
    if (!start.store_port(text))
        prg_.FileErrorBox(QStringLiteral("Die Einstellungen konnten nicht gespeichert werden!"), start.configPath(),
                          QStringLiteral("Der ComPort gilt nur bis zum Programmende."));
    Hide();
    start.ComPort_gesetzt = true;
}

void ComPortWin::Form_KeyUp(int& keyCode, int shift) {
    (void)shift;
    prg_.MainWin().help_f1(*this, keyCode);
}

void ComPortWin::Form_QueryUnload(int& cancel, int unloadMode) {
    (void)cancel;
    (void)unloadMode;
    prg_.End();
}
