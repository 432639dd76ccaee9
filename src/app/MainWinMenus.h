#pragma once
// The main window's menu bar and window-level handlers: opening the other windows, the internet option,
// the program information, the tester version window, help, the wait-window animation, the service
// buttons of the update, and the orderly end of the program.
#include "app/MainWinPart.h"
#include "platform/Controls.h"
#include "platform/Form.h"

#include <QRect>
#include <QString>
#include <QStringList>

#include <memory>

class MainWinMenus : public MainWinPart {
public:
    MainWinMenus(Program& prg, ::MainWin& win);
    virtual ~MainWinMenus();
    // Creates this part's controls on the main window inside `area` (twips).
    void buildMenus(plat::Form& form, const QRect& area);

    // Service buttons of this part ("Update ausführen", "Load IDU - File", "Datenbank Check", "LNCV").
    void buildMenuButtons(plat::Form& form, const QRect& area);

    // ---- menu bar ----
    std::unique_ptr<plat::Menu> DateiMenu;
    std::unique_ptr<plat::Menu> BeendenMenu;
    std::unique_ptr<plat::Menu> ProgMenü;
    std::unique_ptr<plat::Menu> MV2Menu;
    std::unique_ptr<plat::Menu> SoundPrgMenu;
    std::unique_ptr<plat::Menu> ProgAltMenu;
    std::unique_ptr<plat::Menu> OptMenu;
    std::unique_ptr<plat::Menu> ComPortMenu;
    std::unique_ptr<plat::Menu> IntMenu;
    std::unique_ptr<plat::Menu> InfoMenu;
    std::unique_ptr<plat::Menu> HilfeMenu;
    std::unique_ptr<plat::Menu> ProgramminfoMenu;
    std::unique_ptr<plat::Menu> KV58200Ver;

    // ---- service buttons ----
    plat::CommandButton* UpdateBut = nullptr;
    plat::CommandButton* LoadIduFileBut = nullptr;
    plat::CommandButton* Datenbankchk = nullptr;
    plat::CommandButton* LNCVBut = nullptr;

    // ---- wait-window animation ----
    plat::Timer TimerWait;  // 200 ms; show_wait switches it
    int WaitBildNr = 0;     // the picture Kaffee(WaitBildNr) now shown, 0..4

    // ---- module-level values ----
    QString HelpAnker;  // anchor of the last help request ("#top", "#main_menu", ...)
    int InetState = 0;  // last state reported by the internet control

    // The program's version as the information box shows it.
    static constexpr int VersionMajor = 1, VersionMinor = 0, VersionRevision = 6;

    // ---- handlers ----
    void BeendenMenu_Click();
    void MV2Menu_Click();
    void SoundPrgMenu_Click();
    void ProgAltMenu_Click();
    void ComPortMenu_Click();
    void IntMenu_Click();
    void HilfeMenu_Click();
    void ProgramminfoMenu_Click();
    void KV58200Ver_Click();
    void LNCVBut_Click();
    void LoadIduFileBut_Click();
    void UpdateBut_Click();
    void Datenbankchk_Click();
    void TimerWait_Timer();
    void Inet1_StateChanged(int state);

    // "on" enables the throttle and programming frames, "off" disables them; other texts do nothing.
    void buttons(const QString& mode);
    // Shows the CV editor as this window's child: the main window and its frames are off until the editor
    // is hidden, which gives them back and makes the main window active (every close, the rescue's ending).
    void show_cv_editor();
    // A list with nothing selected gets its first entry selected.
    static void check_listindex(plat::ComboBox& list);
    static void check_listindex(plat::ListBox& list);
    // Switches the tester to its safe state and ends the program. Runs once: a second way out while
    // the first still talks to the tester does nothing.
    void ende();

    // Opens the help viewer at the anchor of a help context number.
    void show_help(int context);
    // The anchor of a help context number; "#top" for a number without one.
    static QString help_anchor(int context);
    // The help key (F1) rule of every window: 1000 when the screen's active control is named "MainWin",
    // else the help context of the window's active control (the window's own when no control has the
    // focus or the focused one has none). help_key applies it and opens the help.
    static int help_context(const plat::Form& window);
    void help_key(const plat::Form& window);
    // Every window's key-up handler calls this: F1 (key code 112) opens the help by the rule above.
    // True when the key was F1.
    bool help_f1(const plat::Form& window, int keyCode);
    // A window's "?" > "Hilfe" entry: the help at the window's own page.
    void help_window(const plat::Form& window);

    // The decoder list check's outcome: the update files named in the list that cannot be opened.
    QStringList DatenbankFehlend;

private:
    bool endeRunning_ = false;
    // The internet menu's download is running (it pumps events, but is no tester job).
    bool menuJob_ = false;
};
