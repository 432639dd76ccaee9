// The CV editor's files: "Datei"/"speichern" and "Datei"/"öffnen".
#include "app/Program.h"
#include "cveditor/CVWin.h"
#include "cveditor/CvEditorFile.h"
#include "cveditor/Formular.h"
#include "link/TesterJob.h"
#include "macro/Quandrix_Modul.h"
#include "platform/TextFile.h"
#include "platform/WindowWaits.h"

void CVWin::SpeichernMenu_Click() {
    TesterJob job(prg_);
    if (!job) return;
    auto& f = prg_.Formular();
    plat::CommandLock off(*this);
    const auto name = prg_.dialogs().ChooseSave(QStringLiteral("CV's speichern"), editorfile::kFilter, f.CVFileName);
    if (!name || name->isEmpty()) return;  // a cancel writes nothing, whatever the preset
    // The name is remembered only once the file was written: the next dialog's preset is a real file.
    if (refuse_bad_values()) {
        CVFehler = false;  // so the next "beenden" is checked anew
        return;
    }
    BlockArray image = f.CVImage;
    cvwin_to_cv(image);
    // The old file stays whole when the new one cannot be written.
    if (!plat::WriteLinesAtomic(*name, editorfile::lines(KomTxt->Text(), image, f.CVImageHigh))) {
        prg_.NotWrittenBox(*name);
        return;
    }
    f.CVFileName = *name;
    f.CVImage = image;
}

void CVWin::OeffnenMenu_Click() {
    TesterJob job(prg_);
    if (!job) return;
    auto& f = prg_.Formular();
    plat::CommandLock off(*this);
    const auto name = prg_.dialogs().ChooseOpen(QStringLiteral("CV's laden"), editorfile::kFilter, f.CVFileName);
    if (!name || name->isEmpty()) return;  // a cancel reads nothing, whatever the preset
    f.CVFileName = *name;
    const auto contents = editorfile::read(*name);
    if (!contents) {
        prg_.FileErrorBox(QStringLiteral("Datei konnte nicht geöffnet werden!"), *name);
        return;
    }
    // Without a single CV line it is some other file: its first line is no comment, and the macro
    // table must not be lost to it.
    if (contents->entries.empty()) {
        prg_.FileErrorBox(QStringLiteral("Falsches Dateiformat!"), *name);
        return;
    }
    prg_.Quandrix_Modul().erase_macrotab();
    if (contents->comment) KomTxt->setText(*contents->comment);
    editorfile::apply(*contents, f.CVImage, f.CVImageHigh);
    cv_to_cvwin(f.CVImage);
    showPage(0);
}
