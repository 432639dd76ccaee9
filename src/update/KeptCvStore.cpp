/*
 * Keeps CV blocks on disk, one per decoder, as parsed keptblock entries. Every public call starts
 * with a fresh read(): the lines come from plat::ReadLines, within MaxFileBytes, and go through
 * keptblock::parse. No list is held between calls, only the Program and Decoder references. keep()
 * and forget() change the parsed list and hand it to write(), which replaces the whole file, or
 * removes it when no entry is left. blocks() and holds() only read; they filter the entries by the
 * type Decoder finds in each block and that type's flash layout.
 */
#include "update/KeptCvStore.h"

#include "app/Program.h"
#include "platform/TextFile.h"
#include "update/Decoder.h"
#include "update/FlashLayout.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>

KeptCvStore::KeptCvStore(Program& prg, Decoder& dec) : prg_(prg), dec_(dec) {}

namespace {

// "Zeile 7" or "Zeilen 40 bis 72, 90": the lines a read could not take.
QString lines_text(const std::vector<std::pair<int, int>>& damaged) {
    QStringList parts;
    for (const auto& [first, last] : damaged)
        parts << (first == last ? QString::number(first)
                                : QString::number(first) + QStringLiteral(" bis ") + QString::number(last));
    // Only a single one-line range reads as singular: one range 40..72 still gives "Zeilen 40 bis
    // 72".
    const bool one = damaged.size() == 1 && damaged.front().first == damaged.front().second;
    return (one ? QStringLiteral("Zeile ") : QStringLiteral("Zeilen ")) + parts.join(QStringLiteral(", "));
}

}  // namespace

QString KeptCvStore::path() const { return prg_.path(File); }

std::optional<keptblock::Read> KeptCvStore::read() {
    // A missing file is an empty Read, not none, so keep() goes on to write a new file and
    // forget() finds nothing to drop.
    if (!QFileInfo::exists(path())) return keptblock::Read{};
    QStringList lines;
    // A file that ReadLines refuses gives none here; a file it reads but whose first line is not
    // the header gives none from parse.
    if (!plat::ReadLines(path(), lines, MaxFileBytes)) return std::nullopt;
    return keptblock::parse(lines);
}

bool KeptCvStore::write(const keptblock::Read& from, const std::vector<keptblock::Kept>& kept) {
    // With no entry left the file is removed instead of written empty; a file already gone counts
    // as written.
    const bool written = kept.empty() ? !QFile::exists(path()) || QFile::remove(path())
                                      : plat::WriteLinesAtomic(path(), keptblock::lines(kept));
    // The box comes only after a successful write, since only then are the damaged lines really
    // gone: the new file is built from the whole entries alone.
    if (written && !from.damaged.empty())
        prg_.FileErrorBox(QStringLiteral("Nicht lesbare Zeilen der Datei wurden beim Schreiben weggelassen!"), path(),
                          QStringLiteral("Weggelassen: ") + lines_text(from.damaged) +
                              QStringLiteral(". Die lesbaren gespeicherten CV-Blöcke bleiben erhalten."));
    return written;
}

bool KeptCvStore::keep(const BlockArray& cv, int blockNr) {
    const QString notSaved = QStringLiteral("Die Werte des leeren CV-Blocks des Decoders ") + dec_.decoder_words(cv) +
                             QStringLiteral(" sind nicht gespeichert, nur bis zum Schließen des Fensters im Programm.");
    const auto onDisk = read();
    if (!onDisk) {
        // Nothing of it can be told apart: replaced, it would take every other decoder's values with it.
        prg_.FileErrorBox(QStringLiteral("Datei konnte nicht gelesen werden!"), path(),
                          notSaved + QStringLiteral(" Die Datei wird nicht ersetzt: was sie enthält, bleibt, wie es ist."));
        return false;
    }
    // The newest last, in place of an older block of the same decoder.
    std::vector<keptblock::Kept> all = onDisk->kept;
    // Matches by Decoder::same_decoder alone, whatever the block number, so a block of the same
    // decoder kept at another number is replaced too.
    const auto older = [&cv](const keptblock::Kept& k) { return Decoder::same_decoder(k.cv, cv); };
    // Taken before erase_if, which leaves no match to find afterwards.
    const bool hadOlder = std::any_of(all.begin(), all.end(), older);
    std::erase_if(all, older);
    all.push_back({blockNr, cv});
    if (write(*onDisk, all)) return true;
    // The other decoders' blocks stay as the file holds them; an older block of this decoder goes if it can,
    // so that it is not taken for the values just lost.
    all.pop_back();
    // The second write runs only when an older block was removed; if it fails too, that older
    // block is still on disk and the box says so.
    const bool olderStays = hadOlder && !write(*onDisk, all);
    prg_.NotWrittenBox(path(), notSaved +
                                   (olderStays ? QStringLiteral(" Ein älterer gespeicherter Stand dieses Decoders bleibt "
                                                                "in der Datei.")
                                               : QString()) +
                                   QStringLiteral(" Gespeicherte Werte anderer Decoder bleiben erhalten."));
    return false;
}

std::vector<KeptCvStore::Block> KeptCvStore::blocks() {
    std::vector<Block> usable;
    const auto onDisk = read();
    if (!onDisk) return usable;
    // keep() appends the newest entry last, so walking backwards gives newest first.
    for (auto k = onDisk->kept.rbegin(); k != onDisk->kept.rend(); ++k) {
        const int record = dec_.record_of_cv_block(k->cv);
        // Record 0 names no type; a record whose DecTab entry flashlayout::listed does not know
        // also gives null, and the block is skipped.
        const FlashLayout* layout = record == 0 ? nullptr : flashlayout::listed(dec_.DecTab[record][3]);
        // A block kept under another number than its type's CV block is left out here but stays in
        // the file.
        if (layout && layout->cvBlock() == k->blockNr) usable.push_back({k->blockNr, k->cv, record});
    }
    return usable;
}

bool KeptCvStore::holds(const BlockArray& cv) {
    // Goes through blocks(), so an entry that blocks() leaves out does not count as held.
    const auto kept = blocks();
    return std::any_of(kept.begin(), kept.end(), [&cv](const Block& k) { return Decoder::same_decoder(k.cv, cv); });
}

void KeptCvStore::forget(const BlockArray& cv, int blockNr) {
    // A file that cannot be read stays as it is.
    const auto onDisk = read();
    if (!onDisk) return;
    std::vector<keptblock::Kept> all = onDisk->kept;
    const auto ofThisDecoder = [&](const keptblock::Kept& k) {
        // Unlike keep(), both the block number and the decoder must match: a block of this decoder
        // kept under another number stays.
        return k.blockNr == blockNr && Decoder::same_decoder(k.cv, cv);
    };
    // The file is rewritten only when something was removed, so a file with damaged lines is left
    // as it is, and no box shows, when nothing of this decoder is in it; a failed write is not
    // reported from here.
    if (std::erase_if(all, ofThisDecoder) > 0) write(*onDisk, all);
}
