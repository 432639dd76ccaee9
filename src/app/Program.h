#pragma once
// The application object: owns the platform services, the one instance of every module and every window.
// Code reaches another module or window through it; tests build a fresh one per test. Windows are made
// on first use, so a test builds only the windows it touches.
#include "link/TesterJob.h"
#include "platform/Http.h"
#include "platform/Random.h"
#include "platform/Services.h"

#include <QString>
#include <cstdlib>
#include <memory>
#include <vector>

namespace plat {
class Form;
}

class LocoNet;
class BootKom;
class Start;
class Decoder;
class Update;
class Formular;
class DCC_Prog_Modul;
class Quandrix_Modul;
class MainWin;
class ComPortWin;
class LNCV_Prog;
class DCCProg;
class DCCProgSpeed;
class NeueCVZeile;
class CVWin;
class WaitWin;
class frmHelp;
class VersionKorvalin;
class SoundWin;
class Quandrix_Win;
class PWMVerlaufWin;
class FunktionmappingWin;

struct PlatformServices {
    std::unique_ptr<plat::Pump> pump;
    std::unique_ptr<plat::SerialPort> serial;
    std::unique_ptr<plat::MessageBoxes> boxes;
    std::unique_ptr<plat::FileDialogs> dialogs;
    std::unique_ptr<plat::ProgramExit> exit;
    std::unique_ptr<plat::Http> http;  // may be null until a test needs it
    QString programDir;                // folder of the executable: Conf/ and help/ lie here
    QString exeName = QStringLiteral("Korvalin");
};

class Program {
public:
    explicit Program(PlatformServices services);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // platform services
    plat::Pump& pump() { return *s_.pump; }
    plat::SerialPort& serial() { return *s_.serial; }
    bool hasSerial() const { return s_.serial != nullptr; }
    plat::MessageBoxes& boxes() { return *s_.boxes; }
    plat::FileDialogs& dialogs() { return *s_.dialogs; }
    plat::ProgramExit& exit() { return *s_.exit; }
    bool hasHttp() const { return s_.http != nullptr; }
    plat::Http& http();  // only when hasHttp()
    int MsgBox(const QString& prompt, int style = plat::vbOKOnly, const QString& title = QString()) {
        return s_.boxes->MsgBox(prompt, style, title);
    }
    // A question of a tester job whose "Ja" leads to the tester again (go on, write again, close anyway):
    // the tester may have come back while it stood, so a yes gives the port a new try
    // (TesterJobs::newAttempt). True on "Ja".
    bool AskAgainAtTester(const QString& prompt, int style, const QString& title = QString()) {
        if (MsgBox(prompt, style, title) != plat::vbYes) return false;
        Jobs().newAttempt();
        return true;
    }
    // The one box of a file that could not be read or written, title "Dateifehler", critical: the message,
    // the file's native path on its own line, then the reason when there is one. Every such box names its
    // file, so the user can find it.
    void FileErrorBox(const QString& text, const QString& path, const QString& reason = QString());
    static QString NotWrittenText() { return QStringLiteral("Datei konnte nicht geschrieben werden!"); }
    void NotWrittenBox(const QString& path, const QString& reason = QString()) {
        FileErrorBox(NotWrittenText(), path, reason);
    }
    [[noreturn]] void End() {
        s_.exit->End();
        std::abort();  // End never returns
    }

    // Program-folder paths: "Conf\\X", "conf/X", "help\\index.html" all resolve against the executable's
    // folder; "conf" and "Conf" name the one folder Conf.
    QString programDir() const { return s_.programDir; }
    QString path(const QString& relative) const;
    QString exeName() const { return s_.exeName; }

    // The program-wide tester job token (TesterJob.h).
    TesterJobs& Jobs() { return jobs_; }
    // The program's pseudo-random source (tests seed it).
    plat::Random& random() { return random_; }

    // modules
    ::LocoNet& LocoNet() { return *loconet_; }
    ::BootKom& BootKom() { return *bootkom_; }
    ::Start& Start() { return *start_; }
    ::Decoder& Decoder() { return *decoder_; }
    ::Update& Update() { return *update_; }
    ::Formular& Formular() { return *formular_; }
    ::DCC_Prog_Modul& DCC_Prog_Modul() { return *dccprogmodul_; }
    ::Quandrix_Modul& Quandrix_Modul() { return *quandrix_; }

    // windows, each made on first use
    ::MainWin& MainWin();
    ::ComPortWin& ComPortWin();
    ::LNCV_Prog& LNCV_Prog();
    ::DCCProg& DCCProg();
    ::DCCProgSpeed& DCCProgSpeed();
    ::NeueCVZeile& NeueCVZeile();
    bool hasDCCProgSpeed() const { return dccprogspeed_ != nullptr; }
    ::CVWin& CVWin();
    ::WaitWin& WaitWin();
    ::frmHelp& frmHelp();
    ::VersionKorvalin& VersionKorvalin();
    ::SoundWin& SoundWin();
    ::Quandrix_Win& Quandrix_Win();
    bool hasQuandrix_Win() const { return quandrixwin_ != nullptr; }
    ::PWMVerlaufWin& PWMVerlaufWin();
    ::FunktionmappingWin& FunktionmappingWin();
    bool hasFunktionmappingWin() const { return fktmapwin_ != nullptr; }
    // Whether the main window has been made (code that only updates it leaves it unmade otherwise).
    bool hasMainWin() const { return mainwin_ != nullptr; }
    // Makes ahead the windows a click must not wait for (the CV editor, whose pages take tens of
    // milliseconds): the program calls it once its event loop runs; tests make windows on first use.
    void prepareWindows();
    // Every window above, each made if it was not yet (walks over the whole program: a window added
    // here is in every such walk).
    std::vector<plat::Form*> windows();

private:
    template <class W>
    W& window(std::unique_ptr<W>& slot);

    PlatformServices s_;
    TesterJobs jobs_;
    plat::Random random_;
    std::unique_ptr<::LocoNet> loconet_;
    std::unique_ptr<::BootKom> bootkom_;
    std::unique_ptr<::Start> start_;
    std::unique_ptr<::Decoder> decoder_;
    std::unique_ptr<::Update> update_;
    std::unique_ptr<::Formular> formular_;
    std::unique_ptr<::DCC_Prog_Modul> dccprogmodul_;
    std::unique_ptr<::Quandrix_Modul> quandrix_;
    std::unique_ptr<::MainWin> mainwin_;
    std::unique_ptr<::ComPortWin> comportwin_;
    std::unique_ptr<::LNCV_Prog> lncvprog_;
    std::unique_ptr<::DCCProg> dccprog_;
    std::unique_ptr<::DCCProgSpeed> dccprogspeed_;
    std::unique_ptr<::NeueCVZeile> neuecvzeile_;
    std::unique_ptr<::CVWin> cvwin_;
    std::unique_ptr<::WaitWin> waitwin_;
    std::unique_ptr<::frmHelp> frmhelp_;
    std::unique_ptr<::VersionKorvalin> version_;
    std::unique_ptr<::SoundWin> soundwin_;
    std::unique_ptr<::Quandrix_Win> quandrixwin_;
    std::unique_ptr<::PWMVerlaufWin> pwmwin_;
    std::unique_ptr<::FunktionmappingWin> fktmapwin_;
    bool closing_ = false;
};
