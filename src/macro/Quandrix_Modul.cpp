#include "macro/Quandrix_Modul.h"

#include "app/Program.h"
#include "dccprog/CvFiles.h"
#include "macro/MacroCompiler.h"
#include "macro/MacroDecompiler.h"
#include "macro/Quandrix_Win.h"
#include "platform/TextFile.h"

#include <QSaveFile>

namespace {

const QChar CR(13);

// CV 31 and 32 point the DCC window's CV 257..512 at the macro memory.
constexpr int kZeiger1 = 31, kZeiger1Wert = 8;
constexpr int kZeiger2 = 32, kZeiger2Wert = 5;

}  // namespace

Quandrix_Modul::Quandrix_Modul(Program& prg) : prg_(prg) {}

void Quandrix_Modul::erase_macrotab() {
    macrotab.erase();
    macro_anzahl = 0;
    akt_macro = 0;
}

QString Quandrix_Modul::source_path(const QString& imdDatei) {
    if (imdDatei.endsWith(QStringLiteral(".imd"), Qt::CaseInsensitive)) return imdDatei.chopped(4) + QStringLiteral(".im");
    return imdDatei + QStringLiteral(".im");
}

QString Quandrix_Modul::listing_path(const QString& imDatei) { return base_path(imDatei) + QStringLiteral(".lst"); }

// A window not made yet fills itself from the table when it opens.
void Quandrix_Modul::refresh_editor_window() {
    if (prg_.hasQuandrix_Win()) prg_.Quandrix_Win().show_table();
}

QString Quandrix_Modul::base_path(const QString& quellDatei) {
    // lastIndexOf from -1 searches backwards, so the last ".im" wins; because ".imd" starts with
    // ".im", "Lok.imd" also gives "Lok", and "a.im/Lok.im" gives "a.im/Lok".
    const qsizetype at = quellDatei.lastIndexOf(QStringLiteral(".im"), -1, Qt::CaseInsensitive);
    return at < 0 ? quellDatei : quellDatei.left(at);
}

CompileStatus Quandrix_Modul::compile(const QString& quellDatei, const QString& listDatei) {
    const QString notOpened = not_opened_text();
    const QString notWritten = not_written_text();

    QStringList lines;
    if (!plat::ReadLines(quellDatei, lines)) {
        prg_.FileErrorBox(notOpened, quellDatei);
        return CompileStatus::FileError;
    }
    // The listing replaces the old one only when it was written whole.
    QSaveFile listing(listDatei);
    // With the fallback off, a temporary file that cannot be made fails open() instead of writing
    // straight into the old listing, so the replacement stays all-or-nothing.
    listing.setDirectWriteFallback(false);
    if (!listing.open(QIODevice::WriteOnly)) {
        prg_.FileErrorBox(notOpened, listDatei);
        return CompileStatus::FileError;
    }

    const macro::CompileResult r = macro::compile_lines(lines);
    // Entries are copied before the listing is written and before the overflow test, so an
    // overflow or an unwritable listing still leaves the new bytes in QuandrixCV; entry 0 and
    // entries above kMemoryBytes are not touched.
    for (int k = 1; k <= macro::kMemoryBytes; ++k) QuandrixCV[static_cast<size_t>(k)] = r.bytes[static_cast<size_t>(k)];

    const QByteArray data = plat::JoinLinesCrLf(r.listing);
    // The && chain reaches commit() only after a complete write and a flush; an uncommitted
    // QSaveFile is discarded, so the old listing stays.
    const bool listed = listing.write(data) == data.size() && listing.flush() && listing.commit();
    // The overflow box comes before the listing check, so both boxes can appear for one compile.
    if (r.overflow)
        prg_.MsgBox(QStringLiteral("Speicherüberlauf Macrospeicher!") + CR +
                        QStringLiteral("Es passen nicht alle Macros in den Speicher!"),
                    plat::vbOKOnly | plat::vbCritical, QStringLiteral("Fehler"));
    if (!listed) {
        prg_.FileErrorBox(notWritten, listDatei);
        return CompileStatus::FileError;
    }
    // Returning here keeps any earlier _CV.CV and _CV.LST files as they were.
    if (r.overflow) return CompileStatus::Overflow;

    const QString base = base_path(quellDatei);
    const QString cvDatei = base + QStringLiteral("_CV.CV");
    const QString lstDatei = base + QStringLiteral("_CV.LST");
    // The two pointer CVs come first, then one entry per stored byte at CV 256+k; with stored = 3
    // the values are (31,8), (32,5), (257,b1), (258,b2), (259,b3).
    std::vector<std::pair<int, int>> values{{kZeiger1, kZeiger1Wert}, {kZeiger2, kZeiger2Wert}};
    std::vector<cvfiles::LstRow> rows{{cvfiles::printedCv(kZeiger1), QStringLiteral("CV-Zeiger 1")},
                                      {cvfiles::printedCv(kZeiger2), QStringLiteral("CV-Zeiger 2")}};
    for (int k = 1; k <= r.stored; ++k) {
        values.emplace_back(256 + k, r.bytes[static_cast<size_t>(k)]);
        rows.push_back({cvfiles::printedCv(256 + k), QStringLiteral("Quandrix CV ") + QString::number(k)});
    }
    if (!cvfiles::WriteFile(cvDatei, cvfiles::CvFileLines(lstDatei, values))) {
        prg_.FileErrorBox(notWritten, cvDatei);
        return CompileStatus::FileError;
    }
    if (!cvfiles::WriteFile(lstDatei, cvfiles::LstFileLines(true, QStringLiteral("Brasselhof 63480"), rows))) {
        prg_.FileErrorBox(notWritten, lstDatei);
        return CompileStatus::FileError;
    }
    // Statement errors are reported only after every file was written, so the listing and CV files
    // exist for them too.
    return r.errors > 0 ? CompileStatus::StatementErrors : CompileStatus::Ok;
}

bool Quandrix_Modul::recompile(const QString& quellDatei) {
    const macro::RecompileResult r = macro::recompile_memory(QuandrixCV, macrotab);
    if (r.tooMany)
        prg_.MsgBox(QStringLiteral("Es werden nur die ersten 50 Abläufe übernommen!"),
                    plat::vbOKOnly | plat::vbExclamation, QStringLiteral("Quandrix"));
    // The table and counts are set whether or not the source file could be written.
    const bool written = plat::WriteLinesAtomic(quellDatei, r.source);
    if (!written) prg_.FileErrorBox(not_written_text(), quellDatei);
    macro_anzahl = r.macros;
    akt_macro = r.macros > 0 ? 1 : 0;
    // Called after macro_anzahl and akt_macro are set, because show_table reads the count and
    // picks macro 1 itself.
    refresh_editor_window();
    return written;
}
