#include "app/Program.h"

#include "app/MainWin.h"
#include "app/Start.h"
#include "app/VersionKorvalin.h"
#include "app/frmHelp.h"
#include "cveditor/CVWin.h"
#include "cveditor/Formular.h"
#include "dccprog/DCCProg.h"
#include "dccprog/DCC_Prog_Modul.h"
#include "dccprog/LNCV_Prog.h"
#include "link/BootKom.h"
#include "link/ComPortWin.h"
#include "link/LocoNet.h"
#include "macro/Quandrix_Modul.h"
#include "platform/Http.h"
#include "update/Decoder.h"
#include "update/Update.h"
#include "update/WaitWin.h"

#include <QDir>
#include <stdexcept>

Program::Program(PlatformServices services) : s_(std::move(services)) {
    loconet_ = std::make_unique<::LocoNet>(*this);
    bootkom_ = std::make_unique<::BootKom>(*this);
    start_ = std::make_unique<::Start>(*this);
    decoder_ = std::make_unique<::Decoder>(*this);
    update_ = std::make_unique<::Update>(*this);
    formular_ = std::make_unique<::Formular>(*this);
    dccprogmodul_ = std::make_unique<::DCC_Prog_Modul>(*this);
    quandrix_ = std::make_unique<::Quandrix_Modul>(*this);
    mainwin_ = std::make_unique<::MainWin>(*this);
    comportwin_ = std::make_unique<::ComPortWin>(*this);
    lncvprog_ = std::make_unique<::LNCV_Prog>(*this);
    dccprog_ = std::make_unique<::DCCProg>(*this);
    cvwin_ = std::make_unique<::CVWin>(*this);
    waitwin_ = std::make_unique<::WaitWin>(*this);
    frmhelp_ = std::make_unique<::frmHelp>(*this);
    version_ = std::make_unique<::VersionKorvalin>(*this);
}

Program::~Program() {
    // Windows go first: their handlers reach the modules.
    version_.reset();
    frmhelp_.reset();
    waitwin_.reset();
    cvwin_.reset();
    dccprog_.reset();
    lncvprog_.reset();
    comportwin_.reset();
    mainwin_.reset();
}

plat::Http& Program::http() {
    if (!s_.http) throw std::logic_error("no HTTP service configured");
    return *s_.http;
}

QString Program::path(const QString& relative) const {
    QString r = relative;
    r.replace('\\', '/');
    while (r.startsWith('/')) r.remove(0, 1);
    QStringList parts = r.split('/', Qt::SkipEmptyParts);
    if (!parts.isEmpty()) {
        if (parts.first().compare("conf", Qt::CaseInsensitive) == 0) parts.first() = "Conf";
        else if (parts.first().compare("help", Qt::CaseInsensitive) == 0) parts.first() = "help";
    }
    return QDir(s_.programDir).filePath(parts.join('/'));
}
