// File dialogs: a cancel told from a choice, in the real dialog and in the scripted double; filters
// that match names in either letter case.
#include "platform/Doubles.h"
#include "platform/QtGerman.h"
#include "platform/RealServices.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLibraryInfo>
#include <QPushButton>
#include <QTranslator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileSystemModel>
#include <QListView>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

using namespace plat;

namespace {

// Each row gives a filter of "description|patterns" pairs, with patterns split by ';', and the
// result FileFilterMatches must return for the name. Only the last path part is matched, in either
// case: "Lok.Cv" matches "*.cv", while "/tmp/a.cv/x.txt" does not. "*.*" needs a dot, so "README"
// fails. An empty filter, or one with no '|' part, matches nothing.
TEST(FileDialogs, FilterPatternsMatchEitherLetterCase) {
    const struct {
        const char* filter;
        const char* name;
        bool matches;
    } cases[] = {
        {"CV-File|*.cv", "x.CV", true},
        {"CV-File|*.cv", "/home/u/Lok.Cv", true},
        {"CV-File|*.cv", "x.cvx", false},
        {"CV-File|*.cv", "/tmp/a.cv/x.txt", false},  // the folder's name does not count
        {"IduFile |*.IDU", "update.idu", true},
        {"Text|*.txt;*.lst|CV|*.cv", "listing.LST", true},
        {"Text|*.txt;*.lst|CV|*.cv", "a.cv", true},
        {"Text|*.txt;*.lst|CV|*.cv", "a.im", false},
        {"Alle|*.*", "README", false},
        {"Alle|*.*", "x.y", true},
        {"", "x.cv", false},
        {"no patterns", "x.cv", false},
    };
    // The streamed filter and name tell which row failed.
    for (const auto& c : cases) EXPECT_EQ(FileFilterMatches(c.filter, c.name), c.matches) << c.filter << " " << c.name;
}

// The double answers each call with the next entry of `names`: a string is a choice, even an empty
// one, and std::nullopt is a cancel. It also records each call's title, filter and preset.
TEST(FileDialogs, ScriptedDoubleTellsACancelFromAChoice) {
    ScriptedFileDialogs d;
    // Three scripted answers: a path, a cancel and an empty choice. The fourth call finds the
    // script used up.
    d.names = {QString("/a/b.scv"), std::nullopt, QString()};
    EXPECT_EQ(d.ChooseSave("Alle Susi CV's speichern", "SCV-File|*.scv", "old.scv"), QString("/a/b.scv"));
    EXPECT_EQ(d.ChooseOpen("Susi CV's laden", "SCV-File|*.scv", "old.scv"), std::nullopt);
    EXPECT_EQ(d.ChooseOpen("t", "f", "p"), QString()) << "an empty name is a choice the caller judges";
    EXPECT_EQ(d.ChooseOpen("t", "f", "p"), std::nullopt) << "an empty script cancels";
    // first() is the ChooseSave call, so its arguments were recorded before the ChooseOpen calls.
    EXPECT_EQ(d.titles.first(), "Alle Susi CV's speichern");
    EXPECT_EQ(d.filters.first(), "SCV-File|*.scv");
    EXPECT_EQ(d.presets.first(), "old.scv");
}

// Runs `act` on the file dialog as soon as it is open and modal.
void onDialog(std::function<void(QFileDialog&)> act) {
    // ChooseOpen blocks in the dialog's modal loop, so `act` is queued on a zero timer before the
    // call and runs once that loop spins. `act` is captured by value because onDialog has returned
    // by then. ASSERT_NE only leaves the lambda, so the dialog stays open if no file dialog is
    // modal.
    QTimer::singleShot(0, [act] {
        auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        act(*d);
    });
}

// One cancel and one choice against the real dialog. The second also checks that "CV-File|*.cv" is
// shown as Qt's "CV-File (*.cv)" filter.
TEST(FileDialogs, RealDialogTellsACancelFromAChoice) {
    QTemporaryDir dir;
    const QString file = dir.filePath("Lok.CV");
    // The file must exist so that selectFile in the open dialog can pick it.
    QFile(file).open(QIODevice::WriteOnly);
    QtFileDialogs dialogs;

    // Queued before ChooseOpen; reject makes the call return std::nullopt, not an empty string.
    onDialog([](QFileDialog& d) { d.reject(); });
    EXPECT_EQ(dialogs.ChooseOpen("CV-Datei laden", "CV-File|*.cv", file), std::nullopt);

    onDialog([&](QFileDialog& d) {
        EXPECT_EQ(d.windowTitle(), "CV-Datei laden");
        EXPECT_EQ(d.nameFilters(), QStringList{"CV-File (*.cv)"});
        d.selectFile(file);
        // Runs the dialog's accept slot by name, which ends the modal loop with the selected file
        // as the result.
        QMetaObject::invokeMethod(&d, "accept");
    });
    // The preset is empty here, so the returned path can only come from selectFile.
    EXPECT_EQ(dialogs.ChooseOpen("CV-Datei laden", "CV-File|*.cv", QString()), file);
}

// makeDialog builds the dialog without running it, so the test can reach its file model and its
// "listView" child and read which entries the view offers for the filter.
TEST(FileDialogs, RealDialogListsNamesInEitherLetterCase) {
    QTemporaryDir dir;
    for (const char* n : {"x.CV", "y.cv", "z.txt"}) QFile(dir.filePath(n)).open(QIODevice::WriteOnly);
    auto d = QtFileDialogs::makeDialog(QFileDialog::AcceptOpen, "CV-Datei laden", "CV-File|*.cv",
                                       dir.filePath("none.cv"));
    auto* model = d->findChild<QFileSystemModel*>();
    auto* view = d->findChild<QListView*>("listView");
    ASSERT_TRUE(model && view);
    // The model reads the folder in the background.
    const QModelIndex folder = model->index(dir.path());
    // The model loads the folder asynchronously. For up to 5000 ms the loop asks it to fetch more,
    // then spins a local event loop that ends on directoryLoaded or after 50 ms, until the folder
    // has at least two rows.
    QElapsedTimer waited;
    waited.start();
    while (model->rowCount(folder) < 2 && waited.elapsed() < 5000) {
        if (model->canFetchMore(folder)) model->fetchMore(folder);
        QEventLoop loop;
        QObject::connect(model, &QFileSystemModel::directoryLoaded, &loop, &QEventLoop::quit);
        QTimer::singleShot(50, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // A row counts as offered only if the view neither hides it nor disables it.
    QStringList offered;
    const QModelIndex root = view->rootIndex();
    for (int r = 0; r < view->model()->rowCount(root); ++r) {
        const QModelIndex i = view->model()->index(r, 0, root);
        if (!view->isRowHidden(r) && (view->model()->flags(i) & Qt::ItemIsEnabled)) offered << i.data().toString();
    }
    // Sorting makes the comparison independent of the model's row order.
    offered.sort();
    EXPECT_EQ(offered, QStringList({"x.CV", "y.cv"}));
}

// With Qt's German catalogue installed, as the program does at start, the file dialogs read German.
TEST(FileDialogs, RealDialogReadsGermanWithQtsCatalogue) {
    // Skips when Qt's translations path holds no qtbase_de.qm.
    if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_de.qm"))
        GTEST_SKIP() << "Qt's German catalogue is not installed (qt6-translations-l10n)";
    QTranslator* german = installQtGerman(*QCoreApplication::instance());
    ASSERT_NE(german, nullptr);
    // The destructor removes and deletes the translator when the test ends, also when an ASSERT
    // returns early, so later tests see untranslated dialogs.
    struct Uninstall {
        QTranslator* t;
        ~Uninstall() {
            QCoreApplication::removeTranslator(t);
            delete t;
        }
    } uninstall{german};
    QTemporaryDir dir;
    // These are filled inside the dialog, because it is gone once ChooseOpen returns.
    QString cancel, lookIn, fileName;
    onDialog([&](QFileDialog& d) {
        if (auto* box = d.findChild<QDialogButtonBox*>("buttonBox"); box && box->button(QDialogButtonBox::Cancel))
            cancel = box->button(QDialogButtonBox::Cancel)->text();
        if (auto* l = d.findChild<QLabel*>("lookInLabel")) lookIn = l->text();
        // remove('&') drops the mnemonic marker from the label text.
        if (auto* l = d.findChild<QLabel*>("fileNameLabel")) fileName = l->text().remove('&');
        d.reject();
    });
    EXPECT_EQ(QtFileDialogs().ChooseOpen("CV-Datei laden", "CV-File|*.cv", dir.filePath("Lok.cv")), std::nullopt);
    EXPECT_EQ(cancel, "Abbrechen");
    EXPECT_EQ(lookIn, "Suchen in:");
    EXPECT_EQ(fileName, "Dateiname:");
}

}  // namespace
