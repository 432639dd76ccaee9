/*
 * Wires the application object together. The constructor builds every module at once, each holding
 * a reference back to the Program. Every window accessor goes through one template that makes its
 * window on the first call and returns the same instance afterwards. The destructor sets closing_
 * and then releases the windows, so the modules are released only after every window destructor
 * has run.
 */
#include "app/Program.h"

#include "app/MainWin.h"
#include "app/Start.h"
#include "app/VersionKorvalin.h"
#include "app/frmHelp.h"
#include "cveditor/CVWin.h"
#include "cveditor/Formular.h"
#include "dccprog/DCCProg.h"
#include "dccprog/DCCProgSpeed.h"
#include "dccprog/NeueCVZeile.h"
#include "dccprog/DCC_Prog_Modul.h"
#include "dccprog/LNCV_Prog.h"
#include "dccprog/SoundWin.h"
#include "link/BootKom.h"
#include "link/ComPortWin.h"
#include "link/LocoNet.h"
#include "macro/Quandrix_Modul.h"
#include "macro/Quandrix_Win.h"
#include "cveditor/PWMVerlaufWin.h"
#include "cveditor/FunktionmappingWin.h"
#include "platform/Http.h"
#include "update/Decoder.h"
#include "update/Update.h"
#include "update/WaitWin.h"

#include <QDir>

// The services' owning pointers move into s_. The modules are made eagerly, in this order, each
// given *this. Because the members are declared in the same order, they are destroyed in reverse,
// after the destructor body has already released the windows.
Program::Program(PlatformServices services) : s_(std::move(services)) {
    loconet_ = std::make_unique<::LocoNet>(*this);
    bootkom_ = std::make_unique<::BootKom>(*this);
    start_ = std::make_unique<::Start>(*this);
    decoder_ = std::make_unique<::Decoder>(*this);
    update_ = std::make_unique<::Update>(*this);
    formular_ = std::make_unique<::Formular>(*this);
    dccprogmodul_ = std::make_unique<::DCC_Prog_Modul>(*this);
    quandrix_ = std::make_unique<::Quandrix_Modul>(*this);
}

Program::~Program() {
    // Windows go first: their handlers reach the modules. None is made any more from here on.
    closing_ = true;
    // The main window goes last, after frmHelp and VersionKorvalin, which were constructed with it
    // as their parent.
    soundwin_.reset();
    fktmapwin_.reset();
    pwmwin_.reset();
    quandrixwin_.reset();
    version_.reset();
    frmhelp_.reset();
    waitwin_.reset();
    neuecvzeile_.reset();
    dccprogspeed_.reset();
    cvwin_.reset();
    dccprog_.reset();
    lncvprog_.reset();
    comportwin_.reset();
    mainwin_.reset();
}

plat::Http& Program::http() {
    Q_ASSERT_X(s_.http, "Program::http", "no HTTP service: ask hasHttp() first");
    return *s_.http;
}

template <class W>
W& Program::window(std::unique_ptr<W>& slot) {
    // The slot is filled once and kept, and later calls return that object. The assertion trips
    // when a window would be built after the destructor set closing_.
    if (!slot) {
        Q_ASSERT_X(!closing_, "Program", "window made while the program is taken down");
        slot = std::make_unique<W>(*this);
    }
    return *slot;
}

::MainWin& Program::MainWin() { return window(mainwin_); }
::ComPortWin& Program::ComPortWin() { return window(comportwin_); }
::LNCV_Prog& Program::LNCV_Prog() { return window(lncvprog_); }
::DCCProg& Program::DCCProg() { return window(dccprog_); }
::DCCProgSpeed& Program::DCCProgSpeed() { return window(dccprogspeed_); }
::NeueCVZeile& Program::NeueCVZeile() { return window(neuecvzeile_); }
::CVWin& Program::CVWin() { return window(cvwin_); }
::WaitWin& Program::WaitWin() { return window(waitwin_); }
::frmHelp& Program::frmHelp() { return window(frmhelp_); }
::VersionKorvalin& Program::VersionKorvalin() { return window(version_); }
::SoundWin& Program::SoundWin() { return window(soundwin_); }
::Quandrix_Win& Program::Quandrix_Win() { return window(quandrixwin_); }
::PWMVerlaufWin& Program::PWMVerlaufWin() { return window(pwmwin_); }
::FunktionmappingWin& Program::FunktionmappingWin() { return window(fktmapwin_); }

// Only the CV editor is made ahead. A second call finds the slot filled and builds nothing.
void Program::prepareWindows() { CVWin(); }

std::vector<plat::Form*> Program::windows() {
    // Going through the accessors makes every window that is still missing, so after this call all
    // fourteen slots are filled. The main window is first, so the windows parented on it find it
    // already made.
    return {&MainWin(),   &ComPortWin(),    &LNCV_Prog(),     &DCCProg(),       &DCCProgSpeed(),  &NeueCVZeile(),
            &CVWin(),     &WaitWin(),       &frmHelp(),       &VersionKorvalin(), &SoundWin(),    &Quandrix_Win(),
            &PWMVerlaufWin(), &FunktionmappingWin()};
}

void Program::FileErrorBox(const QString& text, const QString& path, const QString& reason) {
    const QChar cr(13);  // the line break of the program's boxes
    QString prompt = text + cr + QDir::toNativeSeparators(path);
    // Example: text "X", path "Conf/a.cfg" and no reason give two lines, "X" and the path with
    // native separators. A reason adds a third line.
    if (!reason.isEmpty()) prompt += cr + reason;
    MsgBox(prompt, plat::vbOKOnly | plat::vbCritical, QStringLiteral("Dateifehler"));
}

QString Program::path(const QString& relative) const {
    QString r = relative;
    r.replace('\\', '/');
    while (r.startsWith('/')) r.remove(0, 1);
    // Backslashes become slashes, and empty segments are dropped. Only the first segment's case is
    // folded. Example: "\\CONF\\\\x.cfg" gives the parts "CONF" and "x.cfg", which resolve to
    // "Conf/x.cfg" under programDir. Later segments keep their case.
    QStringList parts = r.split('/', Qt::SkipEmptyParts);
    if (!parts.isEmpty()) {
        if (parts.first().compare("conf", Qt::CaseInsensitive) == 0) parts.first() = "Conf";
        else if (parts.first().compare("help", Qt::CaseInsensitive) == 0) parts.first() = "help";
    }
    return QDir(s_.programDir).filePath(parts.join('/'));
}
