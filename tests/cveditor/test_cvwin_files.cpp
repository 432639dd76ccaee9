// The CV editor's files from its menu: saving, opening, cancelled dialogs and files that cannot be used.
#include "cveditor/EditorFixture.h"

#include "cveditor/CvEditorFile.h"
#include "macro/Quandrix_Modul.h"
#include "platform/TextFile.h"

#include <QDir>
#include <QFileInfo>

namespace {

using namespace cvedtest;

// Title of every file-error box in these tests; the refused-values box in
// BadValuesRefuseTheSaveAfterTheFileWasChosen uses "Fehler" instead.
const QString kDateifehler = "Dateifehler";

// A file-error box's text: the message, then the file's path on its own line.
QString naming(const QString& text, const QString& file) { return text + "\r" + QDir::toNativeSeparators(file); }

// Adds file helpers to the editor fixture. Each save or load queues exactly one dialog answer and
// then triggers the window's menu.
class EditorFiles : public Editor {
public:
    // Every file these tests touch lives in the fixture's directory, env.dir.
    QString path(const QString& name) const { return env.dir.filePath(name); }
    // A failed read records a test failure and returns the list as it stands, usually empty, so
    // the caller's comparison fails too.
    QStringList fileLines(const QString& p) const {
        QStringList l;
        EXPECT_TRUE(plat::ReadLines(p, l));
        return l;
    }
    // A macro row in use, so that an erase shows.
    void putMacro() {
        auto& q = prg().Quandrix_Modul();
        q.macrotab(1, 1).Kommando = "start";
        q.macro_anzahl = 1;
        q.akt_macro = 1;
    }
    // Checks all three marks of an erase at once: row 1 is unused and both counters are back to 0.
    bool macroErased() {
        auto& q = prg().Quandrix_Modul();
        return !q.macrotab(1, 1).inUse() && q.macro_anzahl == 0 && q.akt_macro == 0;
    }
    // std::nullopt is the answer these tests use for a cancelled dialog.
    void save(std::optional<QString> name) {
        env.dialogs->names = {name};
        win().SpeichernMenu->trigger();
    }
    void load(std::optional<QString> name) {
        env.dialogs->names = {name};
        win().OeffnenMenu->trigger();
    }
};

TEST_F(EditorFiles, SaveWritesCommentCvsAndMappingBlockInPrintZones) {
    openLoaded();
    // Gives each entry of the high block a value that can be recognised: entry j holds j % 64. So
    // entry 1 is 1, entry 63 is 63 and entry 512 wraps to 0.
    for (int j = 0; j <= 512; ++j) form().CVImageHigh[j] = j % 64;
    win().KomTxt->setText("Lok 7, rot");
    save(path("lok.cv"));
    EXPECT_TRUE(prompts().isEmpty()) << prompts().join("|").toStdString();
    EXPECT_TRUE(win().Enabled());
    EXPECT_EQ(env.dialogs->titles, QStringList{"CV's speichern"});
    EXPECT_EQ(env.dialogs->filters, QStringList{"CV-File |*.cv"});
    EXPECT_EQ(env.dialogs->presets, QStringList{""});
    EXPECT_EQ(form().CVFileName, path("lok.cv"));

    QByteArray bytes;
    ASSERT_TRUE(plat::ReadFileBytes(path("lok.cv"), bytes));
    // Each line starts with a space and the number, padded so that the value starts at column 15.
    // " 1" plus 13 spaces and " 1001" plus 10 spaces are both 15 wide.
    EXPECT_TRUE(bytes.startsWith("Lok 7, rot\r\n 1             3 \r\n 2             1 \r\n"));
    const QStringList l = fileLines(path("lok.cv"));
    // 764 lines = 1 comment + 251 CV lines (CV1 to CV253 without CV7 and CV8) + 512 high-block
    // lines numbered 1001 to 1512.
    ASSERT_EQ(l.size(), 764);
    EXPECT_EQ(l[5], " 5" + QString(13, ' ') + "48 ");
    EXPECT_EQ(l[6], " 6" + QString(13, ' ') + "0 ") << "CV7 and CV8 are not in the file";
    EXPECT_EQ(l[7], " 9" + QString(13, ' ') + "0 ");
    EXPECT_EQ(l[252], " 1001" + QString(10, ' ') + "1 ");
    EXPECT_EQ(l[252 + 62], " 1063" + QString(10, ' ') + "63 ");
    EXPECT_EQ(l[763], " 1512" + QString(10, ' ') + "0 ");
    // Every CV the file holds is the decoder's own: the pages give back what they were filled with.
    const auto block = tester().block(cvBlock());
    for (const QString& line : l.mid(1, 251)) {
        const auto e = editorfile::entry(line);
        ASSERT_TRUE(e) << line.toStdString();
        // The tester's block is zero-based, so CV n is block[n - 1].
        EXPECT_EQ(e->second, block[e->first - 1]) << "CV" << e->first;
    }
    // Saving only writes a file; it sends nothing to the decoder.
    EXPECT_TRUE(tester().blockWrites().empty());

    // The next dialog starts with the file.
    save(std::nullopt);
    // This cancelled save only records the preset the dialog was opened with.
    EXPECT_EQ(env.dialogs->presets.last(), path("lok.cv"));
}

TEST_F(EditorFiles, SaveChangeOpenRestoresThePagesAndTheImage) {
    openLoaded();
    auto& box = win().ctl<plat::TextBox>("CV_Txt", 3);
    auto& swap = win().ctl<plat::CheckBox>("CV29_Bit_Chk", 0);
    auto& keys = win().ctl<plat::ComboBox>("CV148Combo");
    box.setText("77");
    swap.setValue(1);
    keys.setListIndex(9);
    save(path("lok.cv"));
    // CV29 starts at 6, and ticking bit 0 makes it 7. Combo index 9 stores 8, because index 0 is
    // "-" and index n is F(n-1).
    const BlockArray saved = form().CVImage;
    EXPECT_EQ(saved[3], 77);
    EXPECT_EQ(saved[29], 7);
    EXPECT_EQ(saved[148], 8);

    box.setText("12");
    swap.setValue(0);
    keys.setListIndex(2);
    // Leaves the window on another page so that the load shows it goes back to page 0.
    win().CVTab->setTab(5);
    load(path("lok.cv"));
    EXPECT_TRUE(prompts().isEmpty()) << prompts().join("|").toStdString();
    EXPECT_EQ(box.Text(), "77");
    EXPECT_EQ(swap.Value(), 1);
    EXPECT_EQ(keys.ListIndex(), 9);
    EXPECT_EQ(win().CVTab->Tab(), 0);
    EXPECT_EQ(form().CVImage, saved);
    EXPECT_TRUE(tester().blockWrites().empty());
}

TEST_F(EditorFiles, ACancelledDialogReadsAndWritesNothing) {
    openLoaded();
    putMacro();
    form().CVFileName = path("alt.cv");
    // A file that must stay unread and unwritten. If it were loaded, CV29 would become 38 instead
    // of staying 6.
    ASSERT_TRUE(plat::WriteLines(path("alt.cv"), {"alt", "29 38"}));
    win().KomTxt->setText("jetzt");
    // Runs both menus against the same state; after each cancel, the preset, the file name and the
    // window must be unchanged.
    for (const bool saving : {true, false}) {
        SCOPED_TRACE(saving);
        saving ? save(std::nullopt) : load(std::nullopt);
        EXPECT_EQ(env.dialogs->presets.last(), path("alt.cv"));
        EXPECT_EQ(form().CVFileName, path("alt.cv"));
        EXPECT_TRUE(win().Enabled());
    }
    EXPECT_EQ(fileLines(path("alt.cv")), (QStringList{"alt", "29 38"}));
    EXPECT_EQ(win().KomTxt->Text(), "jetzt");
    EXPECT_EQ(form().CVImage[29], 6);
    EXPECT_FALSE(macroErased());
    EXPECT_TRUE(prompts().isEmpty());
}

TEST_F(EditorFiles, OpeningAHandMadeFileChangesOnlyWhatItNames) {
    openLoaded();
    putMacro();
    // Cleared first, so the asserts at the end show that loading a file does not set these flags.
    form().LoknameGeaendert = false;
    form().FktMapGeaendert = false;
    win().CVTab->setTab(4);
    const BlockArray before = form().CVImage, highBefore = form().CVImageHigh;
    // Tests what the parser accepts. The comment line may contain a comma; a comma or a space
    // separates CV and value; "1005, 9" sets high entry 5; an upper-case extension is accepted. Of
    // these lines, only CV29 and high entry 5 change, so "261 1" and "7 99" (CV7, which the file
    // format leaves out) have no effect.
    ASSERT_TRUE(plat::WriteLines(path("hand.CV"), {"Kommentar, mit Komma", "29,38", "1005, 9", "261 1", "7 99"}));
    load(path("hand.CV"));
    EXPECT_TRUE(prompts().isEmpty()) << prompts().join("|").toStdString();
    EXPECT_EQ(env.dialogs->titles, QStringList{"CV's laden"});
    EXPECT_EQ(env.dialogs->filters, QStringList{"CV-File |*.cv"});
    EXPECT_EQ(form().CVFileName, path("hand.CV"));
    EXPECT_EQ(win().KomTxt->Text(), "Kommentar, mit Komma");
    EXPECT_TRUE(macroErased());
    EXPECT_EQ(win().CVTab->Tab(), 0);
    EXPECT_TRUE(win().Enabled());
    for (int n = 0; n <= 512; ++n) {
        EXPECT_EQ(form().CVImage[n], n == 29 ? 38 : before[n]) << n;
        EXPECT_EQ(form().CVImageHigh[n], n == 5 ? 9 : highBefore[n]) << n;
    }
    EXPECT_FALSE(form().LoknameGeaendert);
    EXPECT_FALSE(form().FktMapGeaendert);
    EXPECT_TRUE(tester().blockWrites().empty());
}

TEST_F(EditorFiles, AFileThatCannotBeUsedSaysSoAndChangesNothing) {
    openLoaded();
    putMacro();
    // A plain file named "datei". Saving to "datei/lok.cv" then needs a folder where this file
    // stands.
    ASSERT_TRUE(plat::WriteLines(path("datei"), {"kein Ordner"}));
    const BlockArray before = form().CVImage;

    // The file does not exist, so opening it fails before anything is read.
    load(path("fehlt.cv"));
    ASSERT_EQ(prompts(), QStringList{naming("Datei konnte nicht geöffnet werden!", path("fehlt.cv"))});
    EXPECT_EQ(env.boxes->boxes[0].title, kDateifehler);
    EXPECT_EQ(env.boxes->boxes[0].style, plat::vbCritical);
    EXPECT_FALSE(macroErased()) << "the table is erased only once the file opened";
    EXPECT_TRUE(win().Enabled());

    env.boxes->boxes.clear();
    save(path("datei/lok.cv"));  // a folder that is a file
    ASSERT_EQ(prompts(), QStringList{naming("Datei konnte nicht geschrieben werden!", path("datei/lok.cv"))});
    EXPECT_EQ(env.boxes->boxes[0].title, kDateifehler);
    EXPECT_EQ(env.boxes->boxes[0].style, plat::vbCritical);
    EXPECT_TRUE(win().Enabled());
    EXPECT_EQ(form().CVImage, before);
    EXPECT_EQ(fileLines(path("datei")), QStringList{"kein Ordner"});
}

// The next dialog starts at the file last written: not at one that could not be written or whose values
// were refused.
TEST_F(EditorFiles, ASaveThatWroteNothingKeepsTheFileLastWritten) {
    openLoaded();
    // A folder with the target's name, so that writing the file itself fails.
    ASSERT_TRUE(QDir().mkpath(path("ordner.cv")));
    struct Case {
        const char* what;
        QString name;
        int badCv;  // 0: none
        QString box;
    };
    const Case cases[] = {
        {"a folder in its place", path("ordner.cv"), 0, naming("Datei konnte nicht geschrieben werden!", path("ordner.cv"))},
        {"under a missing folder", path("fehlt/lok.cv"), 0,
         naming("Datei konnte nicht geschrieben werden!", path("fehlt/lok.cv"))},
        {"refused values", path("neu.cv"), 1, kBadValues + "1"},
    };
    // Runs every case twice: once with no file saved yet (the name stays empty) and once after a
    // successful save to alt.cv.
    for (const QString& before : {QString(), path("alt.cv")}) {
        if (!before.isEmpty()) save(before);
        ASSERT_EQ(form().CVFileName, before);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            env.boxes->boxes.clear();
            // Marks CV1's value as bad. The refusal box text is kBadValues followed by the CV
            // number.
            win().CVErr[1] = c.badCv;
            save(c.name);
            win().CVErr[1] = 0;
            EXPECT_EQ(prompts(), QStringList{c.box});
            EXPECT_EQ(form().CVFileName, before);
            // No case may leave a file at the chosen path.
            EXPECT_FALSE(QFileInfo(c.name).isFile());
            save(std::nullopt);
            EXPECT_EQ(env.dialogs->presets.last(), before);
        }
    }
    EXPECT_TRUE(QFileInfo(path("ordner.cv")).isDir());
}

// A file without a single CV line is no CV file: opening it must not replace the comment with its first
// line nor empty the macro table, and the user must hear why nothing happened.
TEST_F(EditorFiles, AFileWithoutCvLinesIsRefusedAsTheWrongFormat) {
    static const char picture[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe 3 x\r\n";
    // sizeof includes the literal's terminating null, so 1 is subtracted; building the QByteArray
    // from the length keeps the embedded nulls.
    const QByteArray noise(picture, sizeof picture - 1);
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"leer.cv", QByteArray()},
        {"nurkommentar.cv", "Lok 7\r\n"},
        {"bild.cv", noise},
        {"text.cv", "Liebe Kunden,\r\nanbei die Daten.\r\n-1 5\r\n3.5 7\r\n"},
    };
    openLoaded();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set again on every pass, so each case starts from a table that is in use, a known
        // comment and page 4.
        putMacro();
        env.boxes->boxes.clear();
        win().KomTxt->setText("jetzt");
        win().CVTab->setTab(4);
        const BlockArray before = form().CVImage, highBefore = form().CVImageHigh;
        QFile f(path(c.name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        f.close();

        load(path(c.name));
        // Every case gets the same wrong-format box: an empty file, a comment alone, non-text
        // bytes, and text whose number lines are negative or fractional.
        ASSERT_EQ(prompts(), QStringList{naming("Falsches Dateiformat!", path(c.name))});
        EXPECT_EQ(env.boxes->boxes[0].title, kDateifehler);
        EXPECT_EQ(env.boxes->boxes[0].style, plat::vbCritical);
        EXPECT_EQ(win().KomTxt->Text(), "jetzt");
        EXPECT_FALSE(macroErased());
        EXPECT_EQ(form().CVImage, before);
        EXPECT_EQ(form().CVImageHigh, highBefore);
        EXPECT_EQ(win().CVTab->Tab(), 4);
        EXPECT_TRUE(win().Enabled());
    }
    EXPECT_TRUE(tester().blockWrites().empty());
}

TEST_F(EditorFiles, BadValuesRefuseTheSaveAfterTheFileWasChosen) {
    openLoaded();
    win().CVErr[1] = 1;
    save(path("lok.cv"));
    // The dialog was still shown once, so the value check runs only after a file has been chosen.
    EXPECT_EQ(env.dialogs->titles.size(), 1);
    EXPECT_EQ(prompts(), QStringList{kBadValues + "1"});
    EXPECT_EQ(env.boxes->boxes[0].title, "Fehler");
    EXPECT_EQ(env.boxes->boxes[0].style, plat::vbCritical);
    EXPECT_FALSE(QFile::exists(path("lok.cv")));
    EXPECT_TRUE(win().Enabled());

    // Corrected, the next close goes through.
    win().CVErr[1] = 0;
    // With the mark cleared, closing the window passes the same value check and returns to the
    // main window.
    win().BeendenMenu->trigger();
    expectBackInMain();
}

}  // namespace
