#pragma once
// The macro editor window: one macro at a time as rows of pictures and descriptions in the grid `Macro`,
// the tool palette `Auswahl`, the macro chooser, and the menus that keep the macros in files, add and
// delete macros and move the compiled macro memory to and from the decoder (block 121). The macro table
// itself lives in Quandrix_Modul and outlives the window. Opened from the CV editor through `oeffnen`.
//
// The caller stays disabled until the editor closes; the set-up runs once per opening. Row editing acts on
// the release of the palette tool. While a question is open the editor is disabled (plat::OwnerLock), so
// the answer lands in the row that asked, and a row is written only from a whole, valid answer. The
// transfer to the decoder is one tester job: it writes only a program that compiled Ok and never writes
// the block's second half before it was read in this opening; "Aus dem Decoder laden" reads into a copy.
#include "macro/MacroFragen.h"
#include "macro/MacroTab.h"
#include "platform/Controls.h"
#include "platform/Form.h"
#include "platform/Grid.h"

#include <QPixmap>
#include <QString>

#include <array>
#include <memory>
#include <optional>

class Program;
class Quandrix_Modul;
class MacroDialoge;

class Quandrix_Win : public plat::Form {
public:
    explicit Quandrix_Win(Program& prg);
    ~Quandrix_Win() override;

    static constexpr int kBilder = 36;        // picture table entries 0..35
    static constexpr int kWerkzeuge = 18;     // palette rows, tools 0..17
    static constexpr int kZeilePx = 40;       // height of a macro or palette row
    static constexpr int kHilfeMenu = 100250;
    static constexpr int kHilfeF1 = 100260;
    static inline const QString kPrompt = QStringLiteral("Ablauf bitte auswählen oder neu erstellen!");

    // Disables `caller` and shows the editor; closing the editor enables the caller and gives it the
    // focus again.
    void oeffnen(plat::Form& caller);

    // ---- controls ----
    plat::Frame Frame1;
    plat::ComboBox MacroCombo;
    plat::Label Label2;
    plat::Label MacroAnzLbl;
    plat::TextBox KomTxt;
    plat::Grid Macro;
    plat::Grid Auswahl;

    std::unique_ptr<plat::Menu> DateiMenu, OpenMenu, SpeichernMenu, BeendenMenu;
    std::unique_ptr<plat::Menu> MacroMenu, NeuMenu, ClearMenu;
    std::unique_ptr<plat::Menu> DecoderMenu, AusDecMenu, ZumDecMenu;
    std::unique_ptr<plat::Menu> HelpMenu, Help;

    // ---- window state ----
    bool daten_ungesichert = false;  // the macros came from the decoder and were neither saved nor written
    int akt_werkzeug = 0;            // the palette tool, 0..17
    int Zeile_von = 0;               // source row of a pending row move, 0 for none
    QString Bild_Pfad;               // the picture folder (Conf/), with a trailing separator
    std::array<QString, kBilder> Bild_Datei{};
    std::array<QString, 31> Auswahl_Text{};

    // ---- the grid ----
    // The grid's empty form: head row and one empty row, column widths and row heights, bold centred heads.
    void clear_macrotab();
    // Shows macro akt_macro of the table (rows 1..MaxRow in use; the grid ends with the last of them).
    void write_macro_to_macrotab();
    // The start and end rows of a new macro (macro akt_macro).
    void set_anfangswert_ins_macro_setzen();
    // Grid row `gridRow` shows the pictures and description of table row `tableRow` of macro akt_macro.
    void show_row(int gridRow, int tableRow);
    // Grid row `gridRow` without pictures and text.
    void clear_row(int gridRow);
    // Picture `index` of the picture table; a null picture for 0, an index outside the table or a file
    // that is missing or unreadable.
    QPixmap bild(int index) const;
    // After the table was rebuilt as a whole (read back from the decoder): count, chooser, macro 1.
    void show_table();

    // ---- row editing ----
    // Fills the command of the grid's current row through its question (tool: the palette tool that is
    // placed, or the row's Befehl when it is edited again). False when the row was left as it was (no
    // answer, a jump without a target, an answer the row cannot hold, a number that is no command).
    bool Parameter(int tool);
    // Puts a jump label on the row under the pointer; false when the row was left as it was.
    bool Marke();
    // The seven parameter dialogs (made on first use) and the questions the rows are built from; tests
    // put their own answers in place of the dialogs (nullptr: the dialogs again).
    MacroDialoge& dialoge();
    macro::MacroFragen& fragen();
    void setFragen(macro::MacroFragen* fragen) { fragen_ = fragen; }

    // ---- handlers ----
    void Form_Activate() override;
    void Form_Resize() override;
    void Form_KeyUp(int& keyCode, int shift) override;
    void Form_QueryUnload(int& cancel, int unloadMode) override;
    void Form_Unload(int& cancel) override;
    void Form_Terminate();
    void BeendenMenu_Click();
    void Help_Click();
    void MacroCombo_Click();
    void MacroCombo_Change();
    void Auswahl_MouseMove(int button, int shift, float x, float y);
    void Auswahl_MouseUp(int button, int shift, float x, float y);
    void Macro_MouseDown(int button, int shift, float x, float y);
    void Macro_MouseMove(int button, int shift, float x, float y);
    void Macro_MouseUp(int button, int shift, float x, float y);
    void OpenMenu_Click();
    void SpeichernMenu_Click();
    void NeuMenu_Click();
    void ClearMenu_Click();
    void ZumDecMenu_Click();
    void AusDecMenu_Click();

    // The source file the decoder commands use: beside the editor file, else "QuandrixTempFile.im" in
    // the program folder (in the user's data folder when the program folder is not writable).
    QString decoder_source_path() const;

    // The macro grid's pointer for a tool: arrow, the eraser/insert/move icons, the cross.
    void set_pointer(int tool);

private:
    void buildMenus();
    // The grid's last row (the macro's end row).
    int letzte() const { return Macro.Rows() - 1; }
    // Rows 2 .. second-to-last: the rows that may be moved, deleted or given a command.
    bool innen(int r) const { return r >= 2 && r <= letzte() - 1; }
    void verschieben(int von, int nach);
    void loeschen(int r);
    void einfuegen(int r);
    void befehl_setzen(int r, int tool);
    // The row of macro akt_macro, or nullptr when no macro is chosen or the row is outside the table.
    MacroZeile* zeile(int r);
    void fill_combo(int count);
    void show_count();
    void show_prompt();
    void load_pictures();
    // The name chosen in the dialog (empty when the user chose none), or no value when the user cancelled.
    std::optional<QString> choose(bool save, const QString& title, const QString& preset);
    void file_error(const QString& path);
    // A tester job runs (a transfer): the menus that change the table or the files wait for it.
    bool busy() const;
    Quandrix_Modul& q();

    Program& prg_;
    std::unique_ptr<MacroDialoge> dialoge_;
    macro::MacroFragen* fragen_ = nullptr;
    bool kopfGedrueckt_ = false;  // the last press was on the head row
    // The macro the grid shows; 0 while it shows the prompt. Edits act only on the macro in view: after a
    // reopening akt_macro still names the macro of the last opening, which the prompt hides.
    int gezeigt_ = 0;
    bool zeigtAktMacro() const;
    std::array<QPixmap, kBilder> bilder_{};
    QPixmap copyBild_;
};
