#pragma once
// Module Quandrix_Modul: the decoder macros as the program holds them. The macro table the editor shows and
// keeps in files, the compiled macro memory (CV 257..512, travelling to the decoder as block 121), the
// compiler (source -> memory, listing and the DCC window's CV files) and the decompiler (memory -> table
// and source). The editor window works on this state.
//
// compile returns a CompileStatus, and only Ok may go to the decoder. The decompiler walks entries 1..255
// only (the compiler leaves entry 256 at 255) and turns bytes it cannot express into rows or lines that
// fail to compile, so a memory read back never compiles into different bytes silently. erase_macrotab
// empties the table, also for the CV editor's file load and the sound upload.
#include "link/BlockArray.h"
#include "macro/MacroTab.h"

#include <QString>

class Program;

// What a compilation came to. Anything but Ok means the memory must not go to the decoder.
enum class CompileStatus {
    Ok,
    StatementErrors,  // at least one statement in error (see the listing); the rest was compiled
    Overflow,         // the program does not fit into 255 bytes; no CV files were written
    FileError,        // the source could not be read or an output file not written (a box said which)
};

class Quandrix_Modul {
public:
    explicit Quandrix_Modul(Program& prg);

    MacroTab macrotab;
    int macro_anzahl = 0;  // macros 1..macro_anzahl are in use
    int akt_macro = 0;     // the macro shown in the editor, 0 for none
    // Entries 1..256 are CV 257..512; 257..512 the rest of block 121, which neither direction touches.
    BlockArray QuandrixCV{};
    // QuandrixCV holds block 121 as read from the decoder in this opening of the editor, so its second
    // half may be written back; until then a write reads the block first.
    bool QuandrixCVGeladen = false;

    bool Quandrix_offen = false;  // the editor window has been set up in this opening
    QString imd_datei;            // the current editor file; empty until one was opened or saved
    QString im_datei;             // the source file of the last decoder command

    // The source file beside an editor file: "Lok.imd" gives "Lok.im" (any case of ".imd"); a path
    // without ".imd" gets ".im" appended.
    static QString source_path(const QString& imdDatei);
    // The listing beside a source file: its path up to the last ".im", then ".lst".
    static QString listing_path(const QString& imDatei);

    // Every row of every macro back to the empty record; no macro left, none chosen.
    void erase_macrotab();

    // Compiles the source file into QuandrixCV (entries 1..256), writes the listing and, without an
    // overflow, base_CV.CV and base_CV.LST beside the source (base: the source path up to its last
    // ".im"). A source or listing that cannot be opened leaves QuandrixCV unchanged.
    CompileStatus compile(const QString& quellDatei, const QString& listDatei);

    // Rebuilds macrotab, macro_anzahl and akt_macro from QuandrixCV and writes the macros as source lines
    // to the file. False when the file could not be written (a box said so; the table is filled anyway).
    bool recompile(const QString& quellDatei);

    // The source path up to its last ".im" (any case); the whole path when there is none.
    static QString base_path(const QString& quellDatei);
    // The macro editor's words before the path of a file it could not write or open.
    static QString not_written_text() { return QStringLiteral("Datei konnte nicht geschrieben werden:"); }
    static QString not_opened_text() { return QStringLiteral("Datei konnte nicht geöffnet werden:"); }

private:
    // The editor window refills its macro list, count label and grid from the table.
    void refresh_editor_window();

    Program& prg_;
};
