/*
 * Carries the CV values the user changed in the editor across a rescue. note() compares the
 * editor's fields with the block it read, before the rescue replaces that block. apply() copies
 * those values into the block the rescue writes, but only when it is the same decoder. After a
 * successful write, written() forgets them; otherwise say_lost() names them as not written.
 * changes_ stays empty when nothing is pending, and its applied flag links apply() to the later
 * calls.
 */
#include "update/RescueEditorChanges.h"

#include "app/Program.h"
#include "cveditor/CVWin.h"
#include "cveditor/Formular.h"
#include "update/Decoder.h"

#include <QStringList>
#include <algorithm>

void RescueEditorChanges::note() {
    // Reset first so a note with no read data or no change leaves nothing from an earlier rescue.
    changes_.reset();
    auto& win = prg_.CVWin();
    if (!win.DatenGeladen) return;
    Changes changes;
    changes.read = prg_.Formular().CVImage;  // nothing replaced it since the editor's read
    BlockArray edited = changes.read;
    win.cvwin_to_cv(edited);
    // CV7 and the bootloader request are the rescue's; the identification is the decoder's.
    for (int n = 1; n <= 512; ++n)
        if (edited[n] != changes.read[n] && n != 7 && !(n >= 254 && n <= 256) && !(n >= 261 && n <= 272))
            changes.values.push_back({n, edited[n]});
    // Only a non-empty set is kept, so a present changes_ always names at least one CV.
    if (!changes.values.empty()) changes_ = std::move(changes);
}

void RescueEditorChanges::apply(BlockArray& cv) {
    if (!changes_) return;
    auto& why = changes_->followUp;
    // The reason stays in followUp and applied stays false, so say_lost names the values with it.
    if (!Decoder::same_decoder(cv, changes_->read)) {
        why = QStringLiteral("Der Decoder im Tester ist nicht der, den der Editor gelesen hat: Typ oder "
                             "Seriennummer sind andere.");
        return;
    }
    // A value a byte cannot hold would stop the write before its erase: then none is taken.
    for (const auto& [n, v] : changes_->values)
        if (v < 0 || v > 255) {
            why = QStringLiteral("CV") + QString::number(n) +
                  QStringLiteral(" hat einen Wert außerhalb von 0 bis 255.");
            return;
        }
    // Every value was checked above, so either all changes are taken or none.
    for (const auto& [n, v] : changes_->values) cv[n] = v;
    changes_->applied = true;
}

void RescueEditorChanges::written() {
    // Changes that were never applied stay for say_lost.
    if (changes_ && changes_->applied) changes_.reset();
}

void RescueEditorChanges::say_lost() {
    if (!changes_) return;
    QStringList cvs;
    for (const auto& [n, v] : changes_->values) cvs << QStringLiteral("CV") + QString::number(n);
    // A write that emptied the block kept it with the changes: the rescue offered again writes them.
    if (changes_->applied) {
        const auto kept = prg_.Decoder().kept().blocks();
        // Example: with changes {CV1=3}, the follow-up is added only if a kept block of this
        // decoder holds 3 in CV1.
        const bool withChanges = std::any_of(kept.begin(), kept.end(), [this](const KeptCvStore::Block& k) {
            return Decoder::same_decoder(k.cv, changes_->read) &&
                   std::all_of(changes_->values.begin(), changes_->values.end(),
                               [&k](const auto& c) { return k.cv[std::size_t(c.first)] == c.second; });
        });
        if (withChanges)
            changes_->followUp = QStringLiteral("Sie sind mit dem CV-Block gespeichert und werden geschrieben, "
                                                "wenn die Rettung wieder angeboten wird.");
    }
    prg_.MsgBox(QStringLiteral("Die im CV-Editor geänderten Werte (") + cvs.join(QStringLiteral(", ")) +
                    QStringLiteral(") wurden nicht in den Decoder geschrieben.") +
                    (changes_->followUp.isEmpty() ? QString() : QStringLiteral("\n") + changes_->followUp),
                plat::vbOKOnly | plat::vbExclamation, QStringLiteral("Decoder-Update"));
    // Cleared after the message, so a second call says nothing.
    changes_.reset();
}
