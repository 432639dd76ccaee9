/*
 * A dialog for a new row of the DCC window's CV table: a table name, a CV number, an explanation
 * and an OK button, all built from kRows. The DCC window waits while its NewRowWait is set. OK,
 * CancelWait and closing the form each clear it through endWait, and Accepted records whether OK
 * was the way out.
 */
#include "dccprog/NeueCVZeile.h"

#include "app/HelpContexts.h"
#include "app/MainWin.h"
#include "app/Program.h"
#include "dccprog/DCCProg.h"

namespace {

using plat::Kind;
// Positions are left, top, width and height in the form's units; the names must match the get
// calls in the constructor.
const plat::ControlRow kRows[] = {
    {.kind = Kind::Label, .name = "NameLbl", .at = {240, 240, 1560, 300}, .caption = QStringLiteral("Name Tabelle:")},
    {.kind = Kind::TextBox, .name = "CvTabNameTxt", .at = {1860, 180, 3600, 375}},
    {.kind = Kind::Label, .name = "CvNrLbl", .at = {240, 780, 1560, 300}, .caption = QStringLiteral("CV-Nr:")},
    {.kind = Kind::TextBox, .name = "CVNrTxT", .at = {1860, 720, 900, 375}},
    {.kind = Kind::Label, .name = "ErklLbl", .at = {240, 1320, 1560, 300}, .caption = QStringLiteral("Erklärung:")},
    {.kind = Kind::TextBox, .name = "CVErklTxt", .at = {1860, 1260, 3600, 375}},
    {.kind = Kind::CommandButton, .name = "Command1", .at = {4260, 1920, 1200, 420}, .caption = QStringLiteral("OK")},
};

}  // namespace

NeueCVZeile::NeueCVZeile(Program& prg) : plat::Form(&prg.DCCProg()), controls(this), prg_(prg) {
    setObjectName(QStringLiteral("NeueCVZeile"));
    setCaption(QStringLiteral("CV-Tabelle: neue Zeile"));
    setKeyPreview(true);
    setHelpContextID(helpctx::NeueCVZeile.context);
    controls.build(kRows);
    // The controls are looked up by the names that kRows gives them.
    CvTabNameTxt = controls.get<plat::TextBox>("CvTabNameTxt");
    CVNrTxT = controls.get<plat::TextBox>("CVNrTxT");
    CVErklTxt = controls.get<plat::TextBox>("CVErklTxt");
    Command1 = controls.get<plat::CommandButton>("Command1");
    Command1->Click = [this] { Command1_Click(); };
    setDefaultButton(Command1);
    setClientSize(5700, 2580);
}

void NeueCVZeile::endWait() {
    // Clearing NewRowWait ends the DCC window's wait.
    prg_.DCCProg().NewRowWait = 0;
}

void NeueCVZeile::CancelWait() {
    // Accepted is set before the wait ends, so the waiter sees the answer once NewRowWait is 0.
    Accepted = false;
    endWait();
    Hide();
}

void NeueCVZeile::Command1_Click() {
    Accepted = true;
    // The form is not hidden here; only the wait ends, with Accepted true.
    endWait();
}

// Each time the form is activated, typing starts in the CV number box.
void NeueCVZeile::Form_Activate() { CVNrTxT->SetFocus(); }

void NeueCVZeile::Form_QueryUnload(int& cancel, int unloadMode) {
    (void)cancel, (void)unloadMode;
    // cancel is not touched, so the form closes.
    endWait();  // however it closes, the caller's wait ends
}

void NeueCVZeile::Form_KeyUp(int& keyCode, int shift) {
    (void)shift;
    prg_.MainWin().help_f1(*this, keyCode);
}
