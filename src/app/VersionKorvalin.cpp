/*
 * Shows the tester's software version and serial number. Each activation queries both through
 * LocoNet under a tester job, OK hides the window, and released keys go to the main window's F1
 * help.
 */
#include "app/VersionKorvalin.h"

#include "app/HelpContexts.h"
#include "app/MainWin.h"
#include "app/Program.h"
#include "link/LocoNet.h"
#include "link/TesterJob.h"

// Sizes and positions are in twips. Asking for the main window as parent makes it if it does not
// exist yet.
VersionKorvalin::VersionKorvalin(Program& prg)
    : plat::Form(&prg.MainWin()),  // kept above the main window
      VerTitelLbl(this, QStringLiteral("VerTitelLbl"), QStringLiteral("Software-Version:")),
      Ver_lbl(this, QStringLiteral("Ver_lbl"), QStringLiteral("-")),
      SeriTitelLbl(this, QStringLiteral("SeriTitelLbl"), QStringLiteral("Seriennummer:")),
      Seri_lbl(this, QStringLiteral("Seri_lbl"), QStringLiteral("-")),
      OKBut(this, QStringLiteral("OKBut"), QStringLiteral("OK")),
      prg_(prg) {
    setObjectName(QStringLiteral("VersionKorvalin"));
    setCaption(QStringLiteral("58200 Version & Seriennummer"));
    setKeyPreview(true);
    setHelpContextID(helpctx::Version);
    setClientSize(5280, 1920);
    VerTitelLbl.Move(240, 240, 1800, 300);
    Ver_lbl.Move(2160, 240, 2760, 300);
    SeriTitelLbl.Move(240, 660, 1800, 300);
    Seri_lbl.Move(2160, 660, 2760, 300);
    OKBut.Move(1800, 1200, 1500, 435);
    OKBut.Click = [this] { OKBut_Click(); };
    setDefaultButton(&OKBut);
}

void VersionKorvalin::Form_Activate() {
    // Activated while another job talks to the tester: ask another time.
    TesterJob job(prg_);
    if (!job) return;
    // Both labels start as "-" until a query first succeeds.
    auto& ln = prg_.LocoNet();
    // A failed query leaves its label as it was.
    if (ln.TX_Version_lesen()) Ver_lbl.setCaption(ln.TX_Version);
    if (ln.TX_Info_lesen()) Seri_lbl.setCaption(ln.TX_Info);
}

void VersionKorvalin::Form_KeyUp(int& keyCode, int shift) {
    (void)shift;
    // Every released key goes to help_f1 with this window as the context. shift is not used.
    prg_.MainWin().help_f1(*this, keyCode);
}

// The window is hidden, not destroyed, so Program keeps the instance and the next activation
// queries the tester again.
void VersionKorvalin::OKBut_Click() { Hide(); }
