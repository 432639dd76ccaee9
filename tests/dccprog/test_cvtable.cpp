// The DCC window's CV table: rows through the new-row dialog, marks, value and bit editing, deleting,
// and the window's *.CV and *.LST files.
#include "app/MainWin.h"
#include "app/frmHelp.h"
#include "DccWindowTest.h"
#include "dccprog/DCCProg.h"
#include "dccprog/DCC_Prog_Modul.h"
#include "dccprog/NeueCVZeile.h"
#include "support/Input.h"

#include <QDir>
#include <QFileInfo>

#include <functional>

using namespace throttletest;
using namespace testsupport;

namespace {

constexpr int kRed = 255;

// A file-error box's text: the message, then the file's path on its own line.
QString naming(const QString& text, const QString& file) { return text + "\r" + QDir::toNativeSeparators(file); }

class CvTable : public DccWindowTest {
protected:
    DCCProg& win() { return dcc(); }
    plat::Grid& grid() { return *win().Tabelle; }

    // While the window waits for the new-row dialog: fill it in and press "OK" (or its close box).
    void answerDialog(const QString& cv, const QString& text, const QString& name = QString(), bool ok = true) {
        auto* owner = &answered_;
        answered_ = false;
        env.pump->addPoller(owner, [=, this](double) {
            auto& d = prg().NeueCVZeile();
            if (answered_ || !d.isVisible()) return;
            answered_ = true;
            focusedOnOpen_ = d.ActiveControl() == d.CVNrTxT;
            d.CVNrTxT->setText(cv);
            d.CVErklTxt->setText(text);
            if (!name.isNull()) d.CvTabNameTxt->setText(name);
            if (ok) press(*d.Command1);
            else d.closeRequest();
        });
    }
    void insertRow(const QString& cv, const QString& text, const QString& name = QString(), bool ok = true) {
        answerDialog(cv, text, name, ok);
        win().CVTab_einf->trigger();
        env.pump->removePollers(&answered_);
        ASSERT_TRUE(answered_) << "the dialog was shown";
    }
    QStringList column(int c) {
        QStringList l;
        for (int r = 1; r < grid().Rows(); ++r) l << grid().TextMatrix(r, c);
        return l;
    }
    QStringList cells(int row, int from, int to) {
        QStringList l;
        for (int c = from; c <= to; ++c) l << grid().TextMatrix(row, c);
        return l;
    }
    void buildRows(std::initializer_list<int> cvs) {
        for (int cv : cvs) insertRow(QString::number(cv), QStringLiteral("CV ") + QString::number(cv));
    }
    bool answered_ = false;
    bool focusedOnOpen_ = false;
};

// ---- rows -----------------------------------------------------------------------------------------------

TEST_F(CvTable, RowsStayInCvOrderAndASecondRowOfACvReplacesTheFirst) {
    insertRow("29", "Konfiguration", "Lok 1");
    EXPECT_TRUE(focusedOnOpen_) << "the dialog opens with the focus in the CV box";
    EXPECT_FALSE(prg().NeueCVZeile().isVisible());
    EXPECT_EQ(win().TabNameTxt->Caption(), "Lok 1");
    insertRow("3", "Anfahren");
    insertRow("17", "Adresse hoch");
    EXPECT_EQ(column(0), (QStringList{"3", "17", "29"}));
    EXPECT_EQ(column(2), (QStringList{"Anfahren", "Adresse hoch", "Konfiguration"}));
    EXPECT_EQ(cells(2, 3, 11), QStringList(9, "-"));

    // A mark and a value on row 17 go with the replaced row; the rows moved keep theirs.
    clickGridCell(grid(), 2, 1);
    clickGridCell(grid(), 3, 1);
    grid().setTextMatrix(2, 3, "12");
    insertRow("17", "Adresse");
    EXPECT_EQ(column(0), (QStringList{"3", "17", "29"}));
    EXPECT_EQ(grid().TextMatrix(2, 2), "Adresse");
    EXPECT_EQ(grid().TextMatrix(2, 1), "") << "the replaced row is unmarked";
    EXPECT_EQ(grid().TextMatrix(2, 3), "-");
    EXPECT_EQ(grid().TextMatrix(3, 1), " ");
    insertRow("5", "Vmax");
    EXPECT_EQ(column(0), (QStringList{"3", "5", "17", "29"}));
    EXPECT_EQ(column(1), (QStringList{"", "", "", " "})) << "the mark moved down with its row";
    EXPECT_FALSE(grid().CellPicture(4, 1).isNull());
    EXPECT_EQ(grid().Row(), 2);
    EXPECT_EQ(grid().Col(), 1);
}

TEST_F(CvTable, TheDialogRefusesCvNumbersOutsideOneTo1023) {
    struct Case {
        const char* typed;
        const char* row;  // nullptr: no row
    };
    const Case cases[] = {
        {"0", nullptr}, {"1024", nullptr}, {"abc", nullptr}, {"", nullptr}, {"-5", nullptr},
        {"99999", nullptr}, {"1", "1"}, {"1023", "1023"}, {"3.6", "4"}, {" 12x", "12"},
    };
    for (const auto& c : cases) {
        win().CVTAB_Clrall->trigger();
        insertRow(c.typed, "x", "Name");
        if (c.row) EXPECT_EQ(column(0), QStringList{c.row}) << c.typed;
        else EXPECT_EQ(grid().Rows(), 1) << c.typed;
        EXPECT_TRUE(env.boxes->boxes.empty()) << c.typed;
    }
}

TEST_F(CvTable, TheCloseBoxEndsTheWaitAsACancel) {
    insertRow("8", "Hersteller", "Lok 1");
    insertRow("9", "x", "neu", /*ok=*/false);
    EXPECT_EQ(column(0), QStringList{"8"});
    EXPECT_EQ(win().TabNameTxt->Caption(), "Lok 1");
    EXPECT_FALSE(prg().NeueCVZeile().isVisible());
    // The next opening starts with an empty CV box and the current name (read before the answer: pollers
    // run in the order they were added).
    QString shownName, shownCv = "?";
    env.pump->addPoller(&shownName, [&](double) {
        auto& d = prg().NeueCVZeile();
        if (d.isVisible() && shownCv == "?") shownName = d.CvTabNameTxt->Text(), shownCv = d.CVNrTxT->Text();
    });
    answerDialog("10", "y");
    win().CVTab_einf->trigger();
    env.pump->removePollers(&answered_);
    env.pump->removePollers(&shownName);
    EXPECT_EQ(shownName, "Lok 1");
    EXPECT_EQ(shownCv, "");
    EXPECT_EQ(column(0), (QStringList{"8", "10"}));
}

// The DCC window closed under a waiting dialog: the dialog goes with it as a cancel, and the main window
// the user is back at can open the window and the dialog again.
TEST_F(CvTable, ClosingTheWindowUnderTheDialogCancelsTheDialog) {
    insertRow("3", "Anfahren", "Lok 1");
    enum { Open, Closed, Done } step = Open;
    double closedAt = 0;
    bool stillWaiting = false;
    env.pump->addPoller(&step, [&](double now) {
        auto& d = prg().NeueCVZeile();
        if (step == Open && d.isVisible()) {
            d.CVNrTxT->setText("5");
            d.CVErklTxt->setText("Vmax");
            d.CvTabNameTxt->setText("neu");
            win().closeRequest();  // the DCC window's close box
            step = Closed;
            closedAt = now;
        } else if (step == Closed && now > closedAt + 2.0) {
            // Still waiting long after: the user finds the dialog later and presses its OK.
            stillWaiting = true;
            step = Done;
            press(*d.Command1);
        }
    });
    win().CVTab_einf->trigger();
    env.pump->removePollers(&step);
    ASSERT_NE(step, Open) << "the dialog was shown";
    EXPECT_FALSE(stillWaiting) << "the close ended the wait";
    EXPECT_FALSE(prg().NeueCVZeile().isVisible());
    EXPECT_FALSE(win().isVisible());
    EXPECT_TRUE(mw().isVisible());
    EXPECT_TRUE(mw().Enabled());
    EXPECT_EQ(win().NewRowWait, 0);

    // Back in the main window: the DCC window opens with its table as it was, and its dialog works again.
    mw().ProgAltMenu->trigger();
    ASSERT_TRUE(win().isVisible());
    EXPECT_GT(win().width(), 100);
    EXPECT_EQ(column(0), QStringList{"3"});
    EXPECT_EQ(win().TabNameTxt->Caption(), "Lok 1");
    insertRow("5", "Vmax");
    EXPECT_EQ(column(0), (QStringList{"3", "5"}));
}

TEST_F(CvTable, InsertKeyAndRightClickOpenTheDialogTooAndF1ShowsHelp) {
    buildRows({3});
    answerDialog("29", "Konfiguration");
    gridKey(grid(), Qt::Key_Insert);
    env.pump->removePollers(&answered_);
    EXPECT_TRUE(answered_);
    answerDialog("5", "Vmax");
    clickGridCell(grid(), 1, 2, Qt::RightButton);
    env.pump->removePollers(&answered_);
    EXPECT_TRUE(answered_);
    EXPECT_EQ(column(0), (QStringList{"3", "5", "29"}));

    // F1 in the dialog opens the help.
    auto& d = prg().NeueCVZeile();
    d.Show();
    sendF1(*d.CVNrTxT);
    EXPECT_TRUE(prg().frmHelp().isVisible());
    d.Hide();
}

TEST_F(CvTable, ZeileLoeschenActsOnlyOnAWholeSelectedRow) {
    struct Case {
        const char* how;
        int row, col;
        Qt::MouseButton button;
        bool byKey;
        QStringList left;
    };
    const Case cases[] = {
        {"value cell, menu", 2, 3, Qt::LeftButton, false, {"3", "17", "29"}},
        {"explanation, Delete key", 2, 2, Qt::LeftButton, true, {"3", "17", "29"}},
        {"CV cell, right button", 2, 0, Qt::RightButton, false, {"3", "17", "29"}},
        {"CV cell, menu", 2, 0, Qt::LeftButton, false, {"3", "29"}},
        {"CV cell, Delete key", 3, 0, Qt::LeftButton, true, {"3", "17"}},
        {"first row", 1, 0, Qt::LeftButton, true, {"17", "29"}},
    };
    for (const auto& c : cases) {
        win().CVTAB_Clrall->trigger();
        buildRows({29, 3, 17});
        clickGridCell(grid(), 1, 2);
        clickGridCell(grid(), c.row, c.col, c.button);
        if (c.byKey) gridKey(grid(), Qt::Key_Delete);
        else win().CVTab_clr->trigger();
        EXPECT_EQ(column(0), c.left) << c.how;
    }
    win().CVTAB_Clrall->trigger();
    EXPECT_EQ(grid().Rows(), 1);
    EXPECT_EQ(win().TabNameTxt->Caption(), "----");
    win().ClrRow(0);
    win().ClrRow(5);
    EXPECT_EQ(grid().Rows(), 1);
}

// ---- marks and bits -------------------------------------------------------------------------------------

TEST_F(CvTable, TheOpHeadMarksOrUnmarksEveryRowAndAClickTogglesOne) {
    // With the head row alone nothing happens.
    clickGridCell(grid(), 0, 1);
    clickGridCell(grid(), 0, 1, Qt::RightButton);
    EXPECT_EQ(grid().Rows(), 1);

    buildRows({3, 17, 29});
    clickGridCell(grid(), 0, 1);
    EXPECT_EQ(column(1), QStringList(3, " "));
    for (int r = 1; r <= 3; ++r) EXPECT_EQ(grid().CellPicture(r, 1).toImage(), win().HakenPic->Picture().toImage());
    clickGridCell(grid(), 2, 1);
    EXPECT_EQ(column(1), (QStringList{" ", "", " "}));
    EXPECT_EQ(grid().CellPicture(2, 1).toImage(), win().LeerPic->Picture().toImage());
    EXPECT_TRUE(win().row_marked(1));
    EXPECT_FALSE(win().row_marked(2));
    clickGridCell(grid(), 0, 1, Qt::RightButton);
    EXPECT_EQ(column(1), QStringList(3, ""));
    clickGridCell(grid(), 2, 1);
    EXPECT_EQ(column(1), (QStringList{"", " ", ""}));
}

TEST_F(CvTable, BitCellsToggleByClickOrKeyAndTheValueFollows) {
    buildRows({3});
    for (int c = 4; c <= 11; ++c) grid().setTextMatrix(1, c, "0");
    grid().setTextMatrix(1, 3, "0");
    struct Step {
        int col;
        const char* key;  // nullptr: a click
        const char* value;
        const char* cell;
    };
    const Step steps[] = {
        {11, nullptr, "1", "1"}, {4, nullptr, "129", "1"}, {11, nullptr, "128", "0"},
        {6, "1", "160", "1"}, {6, "0", "128", "0"}, {6, "7", "128", "0"},
    };
    for (const auto& s : steps) {
        clickGridCell(grid(), 1, s.col);
        if (s.key) {
            // A click toggled it already; put it back first so the key alone decides.
            clickGridCell(grid(), 1, s.col);
            gridKey(grid(), Qt::Key_0 + (s.key[0] - '0'), s.key);
        }
        EXPECT_EQ(grid().TextMatrix(1, 3), s.value) << s.col << (s.key ? s.key : "");
        EXPECT_EQ(grid().TextMatrix(1, s.col), s.cell) << s.col;
    }
    // A bit cell showing "-" stays "-", the value is made from the other bits.
    grid().setTextMatrix(1, 5, "-");
    clickGridCell(grid(), 1, 5);
    EXPECT_EQ(grid().TextMatrix(1, 5), "-");
    EXPECT_EQ(grid().TextMatrix(1, 3), "128");
}

// ---- editing the value cell -----------------------------------------------------------------------------

TEST_F(CvTable, DigitsTypedIntoTheValueCell) {
    struct Case {
        const char* before;
        const char* typed;  // "<" is Backspace, "#" Delete
        const char* after;
        bool red;
    };
    const Case cases[] = {
        {"-", "007", "7", false},        {"-", "123456", "12345", true}, {"12", "5", "125", false},
        {"12", "5<", "12", false},       {"12", "<<", "", false},        {"-", "0", "0", false},
        {"7", "x.", "7", false},         {"-", "300", "300", true},      {"300", "#", "30", false},
        {"255", "", "255", false},
    };
    buildRows({3});
    for (const auto& c : cases) {
        clickGridCell(grid(), 1, 2);
        grid().setTextMatrix(1, 3, c.before);
        grid().setCellForeColor(1, 3, 0);
        clickGridCell(grid(), 1, 3);
        EXPECT_TRUE(win().Editing);
        EXPECT_EQ(grid().TextMatrix(1, 3), QString(c.before) + "|");
        EXPECT_EQ(grid().CellAlignment(1, 3), plat::flexAlignRightCenter);
        for (const char* p = c.typed; *p; ++p) {
            if (*p == '<') gridKey(grid(), Qt::Key_Backspace, "\b");
            else if (*p == '#') gridKey(grid(), Qt::Key_Delete);
            else gridKey(grid(), *p >= 'a' ? Qt::Key_X : (*p == '.' ? Qt::Key_Period : Qt::Key_0 + (*p - '0')), QString(QChar(*p)));
        }
        EXPECT_EQ(grid().CellForeColor(1, 3) == kRed, c.red) << c.before << " + " << c.typed;
        clickGridCell(grid(), 1, 2);
        EXPECT_FALSE(win().Editing);
        EXPECT_EQ(grid().TextMatrix(1, 3), c.after) << c.before << " + " << c.typed;
        EXPECT_EQ(grid().CellAlignment(1, 3), plat::flexAlignCenterCenter);
    }
}

TEST_F(CvTable, ThreeHundredIsRedAndLeavingSetsTheBitsOfItsLowByte) {
    buildRows({3, 29});
    clickGridCell(grid(), 2, 3);
    for (const char* d : {"3", "0", "0"}) gridKey(grid(), Qt::Key_0 + (d[0] - '0'), d);
    EXPECT_EQ(grid().CellForeColor(2, 3), kRed);
    EXPECT_EQ(grid().TextMatrix(2, 3), "300|");
    clickGridCell(grid(), 1, 0);
    EXPECT_EQ(grid().TextMatrix(2, 3), "300");
    EXPECT_EQ(cells(2, 4, 11), (QStringList{"0", "0", "1", "0", "1", "1", "0", "0"}));
    EXPECT_EQ(mod().CVWert[29], DCC_Prog_Modul::NoValue) << "a table edit stays in the table";
}

// A value cell still in edit when a read brings the CV from the decoder: the cell shows what was read
// (under the cursor) and keeps it when it is left, and the next write sends that value, not the digits
// typed before.
TEST_F(CvTable, AReadDuringAnEditShowsTheDecodersValue) {
    struct Case {
        const char* how;
        std::function<void()> read;
    };
    const Case cases[] = {
        {"Decoder lesen", [this] { press(*win().DecRdUserList); }},
        {"Decoder auslesen", [this] { press(*win().DecRdCVBut); }},
        {"single read",
         [this] {
             win().CVAdrTxt->setText("3");
             press(*win().RDCVBut);
         }},
    };
    buildRows({3});
    clickGridCell(grid(), 1, 1);
    ASSERT_TRUE(win().row_marked(1));
    for (const auto& c : cases) {
        win().NeuDecMenu->trigger();
        tester().setCv(3, 2);
        clickGridCell(grid(), 1, 3);
        ASSERT_TRUE(win().Editing);
        gridKey(grid(), Qt::Key_7, "7");
        c.read();
        for (int tick = 0; tick < 3; ++tick) {
            env.pump->advance(0.2);  // the cursor blinks on the last place
            EXPECT_EQ(grid().TextMatrix(1, 3).chopped(1), "2") << c.how;
        }
        clickGridCell(grid(), 1, 2);
        EXPECT_EQ(grid().TextMatrix(1, 3), "2") << c.how;
        EXPECT_EQ(cells(1, 4, 11), (QStringList{"0", "0", "0", "0", "0", "0", "1", "0"})) << c.how;
        tester().setCv(3, 99);
        press(*win().DecWrUserList);
        EXPECT_EQ(tester().cv(3), 2) << c.how;
    }
    EXPECT_TRUE(env.boxes->boxes.empty());
}

// The window shown again (activated) while a value cell is in edit: the cell shows the image's value,
// and typing goes on in it.
TEST_F(CvTable, AnActivationDuringAnEditLetsTheEditGoOn) {
    buildRows({3});
    mod().CVWert[3] = 12;
    clickGridCell(grid(), 1, 3);
    gridKey(grid(), Qt::Key_3, "3");
    gridKey(grid(), Qt::Key_0, "0");
    gridKey(grid(), Qt::Key_0, "0");
    EXPECT_EQ(grid().CellForeColor(1, 3), kRed);
    win().Form_Activate();
    EXPECT_TRUE(win().Editing);
    EXPECT_EQ(grid().TextMatrix(1, 3), "12|");
    EXPECT_NE(grid().CellForeColor(1, 3), kRed);
    gridKey(grid(), Qt::Key_5, "5");
    clickGridCell(grid(), 1, 2);
    EXPECT_EQ(grid().TextMatrix(1, 3), "125");
    EXPECT_EQ(cells(1, 4, 11), (QStringList{"0", "1", "1", "1", "1", "1", "0", "1"}));
}

TEST_F(CvTable, TheEditCursorBlinksEvery200MsOnlyWhileACellIsEdited) {
    buildRows({3});
    grid().setTextMatrix(1, 3, "12");
    clickGridCell(grid(), 1, 3);
    QStringList seen;
    for (int i = 0; i < 4; ++i) {
        env.pump->advance(0.2);
        seen << grid().TextMatrix(1, 3);
    }
    // The phase starts where the last edit left it; the two shapes alternate.
    EXPECT_TRUE(seen == (QStringList{"12 ", "12|", "12 ", "12|"}) || seen == (QStringList{"12|", "12 ", "12|", "12 "}))
        << seen.join(";").toStdString();
    clickGridCell(grid(), 1, 2);
    env.pump->advance(1.0);
    EXPECT_EQ(grid().TextMatrix(1, 3), "12");
    EXPECT_FALSE(win().Timer_Tabelle.Enabled());
}

// ---- files ----------------------------------------------------------------------------------------------

class CvFilesWin : public CvTable {
protected:
    QString path(const QString& name) { return env.dir.filePath(name); }
    QByteArray bytes(const QString& name) {
        QFile f(path(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    void write(const QString& name, const QByteArray& b) {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(b);
    }
    void load(const QString& file) {
        env.dialogs->names.push_back(file);
        win().LoadMenu->trigger();
    }
    // Saves the table as `name`, clears it and loads the file again.
    void saveClearAndLoadTable(const QString& name) {
        env.dialogs->names.push_back(path(name));
        win().CVTabSave->trigger();
        win().CVTAB_Clrall->trigger();
        env.dialogs->names.push_back(path(name));
        win().CVTabLoad->trigger();
    }
    std::vector<std::pair<int, int>> values() {
        std::vector<std::pair<int, int>> v;
        for (int n = 1; n <= DCC_Prog_Modul::LastCv; ++n)
            if (mod().CVWert[n] != DCC_Prog_Modul::NoValue) v.emplace_back(n, mod().CVWert[n]);
        return v;
    }
};

TEST_F(CvFilesWin, BothFilesAreWrittenByteForByteAndReadBackEqual) {
    insertRow("29", "Konfiguration", "Lok 1");
    insertRow("3", "Anfahren");
    env.dialogs->names.push_back(path("lok.LST"));
    win().CVTabSave->trigger();
    EXPECT_EQ(bytes("lok.LST"), "LST-Datei\r\nLok 1\r\n3             Anfahren\r\n29            Konfiguration\r\n");
    EXPECT_EQ(env.dialogs->titles.last(), "Datei mit CV-Liste speichern unter");
    EXPECT_EQ(env.dialogs->filters.last(), "Listendateien *.LST|*.LST");

    mod().CVWert[1] = 3;
    mod().CVWert[29] = 6;
    env.dialogs->names.push_back(path("lok.CV"));
    win().SaveAsMenu->trigger();
    EXPECT_EQ(bytes("lok.CV"), "\"CV-Datei\"\r\n\"" + path("lok.LST").toUtf8() + "\"\r\n1,3\r\n29,6\r\n");
    EXPECT_EQ(win().Caption(), "DCC Programmierung - Datei: lok.CV");
    EXPECT_EQ(env.dialogs->presets.last(), "");
    EXPECT_EQ(env.dialogs->filters.last(), "CV_Dateien *.CV|*.CV");

    // "Speichern" writes the current file without asking.
    mod().CVWert[5] = 200;
    const int dialogs = env.dialogs->titles.size();
    win().SaveMenu->trigger();
    EXPECT_EQ(env.dialogs->titles.size(), dialogs);
    EXPECT_TRUE(bytes("lok.CV").endsWith("1,3\r\n5,200\r\n29,6\r\n"));

    // A new decoder and an empty table; loading brings back CVs, table and name.
    win().NeuDecMenu->trigger();
    win().CVTAB_Clrall->trigger();
    load(path("lok.CV"));
    EXPECT_EQ(values(), (std::vector<std::pair<int, int>>{{1, 3}, {5, 200}, {29, 6}}));
    EXPECT_EQ(column(0), (QStringList{"3", "29"}));
    EXPECT_EQ(column(2), (QStringList{"Anfahren", "Konfiguration"}));
    EXPECT_EQ(win().TabNameTxt->Caption(), "Lok 1");
    EXPECT_EQ(cells(2, 3, 11), (QStringList{"6", "0", "0", "0", "0", "0", "1", "1", "0"}));
    EXPECT_EQ(win().CVTxt->at(1).Text(), "3");
    EXPECT_EQ(win().Caption(), "DCC Programmierung - Datei: lok.CV");
    EXPECT_EQ(env.dialogs->titles.last(), "Datei mit CV's laden");
    EXPECT_TRUE(env.boxes->boxes.empty());
}

// A list named with double quotes keeps its link through a save and an open, and the next save writes
// the same path again.
TEST_F(CvFilesWin, AListPathWithQuotesSurvivesSaveAndOpen) {
    insertRow("3", "Anfahren", "Lok 1");
    const QString lst = path("Lok \"1\".LST");
    env.dialogs->names.push_back(lst);
    win().CVTabSave->trigger();
    mod().CVWert[3] = 12;
    env.dialogs->names.push_back(path("lok.CV"));
    win().SaveAsMenu->trigger();
    const QByteArray saved = bytes("lok.CV");
    EXPECT_EQ(saved, "\"CV-Datei\"\r\n\"" + lst.toUtf8() + "\"\r\n3,12\r\n");

    win().NeuDecMenu->trigger();
    win().CVTAB_Clrall->trigger();
    load(path("lok.CV"));
    EXPECT_EQ(mod().LstFile, lst);
    EXPECT_EQ(win().TabNameTxt->Caption(), "Lok 1");
    EXPECT_EQ(column(0), QStringList{"3"});
    EXPECT_EQ(column(3), QStringList{"12"});
    EXPECT_TRUE(env.boxes->boxes.empty());
    win().SaveMenu->trigger();
    EXPECT_EQ(bytes("lok.CV"), saved);

    // Files written before keep reading as they did: a trailing comma, blanks, no closing quote.
    struct Case {
        QByteArray line;
        QString read;
    };
    const Case cases[] = {
        {"\"a.LST\",", path("a.LST")},
        {"  \"a.LST\"  ", path("a.LST")},
        {"\"a.LST", path("a.LST")},
        {"a.LST", path("a.LST")},
    };
    for (const auto& c : cases) {
        write("o.CV", "\"CV-Datei\"\r\n" + c.line + "\r\n");
        load(path("o.CV"));
        EXPECT_EQ(mod().LstFile, c.read) << c.line.constData();
    }
}

TEST_F(CvFilesWin, TheCompilersVariantsAndABareListNameReadAlike) {
    QDir().mkpath(path("sub"));
    write("sub/m_CV.LST", "\"LST-Datei\"\r\nBrasselhof 63480\r\n 31           CV-Zeiger 1\r\n 512          Quandrix CV 256\r\n");
    write("sub/m_CV.CV", "\"CV-Datei\"\r\n\"m_CV.LST\"\r\n31,0\r\n512,7\r\n");
    load(path("sub/m_CV.CV"));
    EXPECT_EQ(mod().LstFile, path("sub/m_CV.LST"));
    EXPECT_EQ(win().TabNameTxt->Caption(), "Brasselhof 63480");
    EXPECT_EQ(column(0), (QStringList{"31", "512"}));
    EXPECT_EQ(column(2), (QStringList{"CV-Zeiger 1", "Quandrix CV 256"}));
    EXPECT_EQ(column(3), (QStringList{"0", "7"}));
    // Texts with a comma or a leading quote survive the round trip.
    insertRow("40", "Licht, vorne", "Lok, neu");
    insertRow("41", "\"Sound\" an");
    saveClearAndLoadTable("q.LST");
    EXPECT_EQ(win().TabNameTxt->Caption(), "Lok, neu");
    EXPECT_EQ(column(2), (QStringList{"CV-Zeiger 1", "Licht, vorne", "'Sound' an", "Quandrix CV 256"}));
}

TEST_F(CvFilesWin, DamagedAndHostileFilesGiveAClearBoxAndNothingOutsideTheImage) {
    struct Case {
        const char* name;
        QByteArray content;
        std::vector<std::pair<int, int>> values;
        const char* box;  // nullptr: none
    };
    const QString skipped = "Ungültige Einträge in der CV-Datei wurden übersprungen!";
    const Case cases[] = {
        {"wrong first item", "\"LST-Datei\"\r\n\"\"\r\n1,3\r\n", {}, "Falsches Dateiformat!"},
        {"empty file", "", {}, "Falsches Dateiformat!"},
        {"binary", QByteArray("\x00\xff\x81,\r\n", 6), {}, "Falsches Dateiformat!"},
        {"huge numbers", "\"CV-Datei\"\r\n\"\"\r\n99999999999999999999,3\r\n5,1e300\r\n1e400,1\r\n7,8\r\n", {{7, 8}}, "skipped"},
        {"out of range", "\"CV-Datei\"\r\n\"\"\r\n0,1\r\n1025,0\r\n-1,3\r\n4,256\r\n4,-1\r\n1024,255\r\n", {{1024, 255}}, "skipped"},
        {"damaged pairs", "\"CV-Datei\"\r\n\"\"\r\nabc,5\r\n3\r\n1,2,3\r\n2,x\r\n9,9\r\n", {{9, 9}}, "skipped"},
        {"no list line", "\"CV-Datei\"\r\n", {}, nullptr},
        {"fractions round", "\"CV-Datei\"\r\n\"\"\r\n3.5,2.5\r\n", {{4, 2}}, nullptr},
    };
    buildRows({3});
    for (const auto& c : cases) {
        env.boxes->boxes.clear();
        write("x.CV", c.content);
        load(path("x.CV"));
        EXPECT_EQ(values(), c.values) << c.name;
        if (!c.box) {
            EXPECT_TRUE(env.boxes->boxes.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(env.boxes->boxes.size(), 1u) << c.name;
        EXPECT_EQ(env.boxes->boxes[0].prompt, naming(QString(c.box) == "skipped" ? skipped : QString(c.box), path("x.CV")))
            << c.name;
        EXPECT_EQ(env.boxes->boxes[0].title, "Dateifehler");
        EXPECT_EQ(env.boxes->boxes[0].style, plat::vbCritical);
    }
    // A file without its list line, or with an empty one, loads no table: the grid stays.
    EXPECT_EQ(column(0), QStringList{"3"});
    EXPECT_EQ(mod().LstFile, QString());
}

// A file that "Laden" refused is not the window's file: "Speichern" asks for a name instead of writing
// the CVs over it (a list file picked by mistake, a large file of another kind).
TEST_F(CvFilesWin, ARefusedFileIsNotSavedOver) {
    struct Case {
        const char* name;
        QByteArray content;
        qint64 size;  // grown to this size with zeros
        const char* box;
    };
    const Case cases[] = {
        {"lok.LST", "LST-Datei\r\nLok 1\r\n3             Anfahren\r\n", 0, "Falsches Dateiformat!"},
        {"film.CV", "\"CV-Datei\"\r\n", 17 * 1024 * 1024, "Datei konnte nicht geöffnet werden!"},
    };
    write("gut.CV", "\"CV-Datei\"\r\n\"\"\r\n1,3\r\n");
    for (const auto& c : cases) {
        write(c.name, c.content);
        if (c.size > 0) {
            ASSERT_TRUE(QFile::resize(path(c.name), c.size));
        }
        const QByteArray before = bytes(c.name);
        load(path("gut.CV"));
        env.boxes->boxes.clear();
        load(path(c.name));
        EXPECT_EQ(env.boxes->prompts(), QStringList{naming(c.box, path(c.name))}) << c.name;
        EXPECT_EQ(win().Caption(), "DCC Programmierung") << c.name;
        EXPECT_EQ(mod().CVFile, QString()) << c.name;
        mod().CVWert[5] = 9;
        const int asked = env.dialogs->titles.size();
        env.dialogs->names.push_back(std::nullopt);
        win().SaveMenu->trigger();
        ASSERT_EQ(env.dialogs->titles.size(), asked + 1) << c.name;
        EXPECT_EQ(env.dialogs->titles.last(), "Datei mit CV's speichern unter") << c.name;
        EXPECT_TRUE(bytes(c.name) == before) << c.name;
    }
}

// A text pasted with its line breaks (from a decoder manual, say) into the new-row dialog: the list file
// keeps one line per row, so the name and every row read back.
TEST_F(CvFilesWin, LineBreaksInANameOrExplanationDoNotBreakTheListFile) {
    insertRow("5", "Zeile eins\nZeile zwei", "Lok\r\n7");
    insertRow("7", "danach\r");
    saveClearAndLoadTable("umbruch.LST");
    EXPECT_TRUE(env.boxes->boxes.empty()) << env.boxes->prompts().join(" | ").toStdString();
    EXPECT_EQ(win().TabNameTxt->Caption(), "Lok 7");
    EXPECT_EQ(column(0), (QStringList{"5", "7"}));
    EXPECT_EQ(column(2), (QStringList{"Zeile eins Zeile zwei", "danach "}));
}

TEST_F(CvFilesWin, AListFileThatCannotBeReadLeavesTheTableAndAWrongOneSaysSo) {
    insertRow("3", "Anfahren", "Lok 1");
    QDir().mkpath(path("ordner.LST"));
    struct Case {
        const char* lst;
        QByteArray content;  // written when not null
        QStringList rows;
        const char* name;
        const char* box;  // nullptr: none
    };
    const Case cases[] = {
        {"ordner.LST", QByteArray(), {"3"}, "Lok 1", nullptr},
        {"fehlt.LST", QByteArray(), {"3"}, "Lok 1", nullptr},
        {"falsch.LST", "CV-Datei\r\nx\r\n5 y\r\n", {"3"}, "Lok 1", "Falsches Dateiformat!"},
        {"leer.LST", "LST-Datei\r\nOhne Zeilen\r\n", {"3"}, "Ohne Zeilen", nullptr},
        {"kaputt.LST", "LST-Datei\r\nHalb\r\n7 a\r\nxyz b\r\n9 c\r\n", {"7"}, "Halb",
         "Ungültige Einträge in der CV-Datei wurden übersprungen!"},
        {"riesig.LST", "LST-Datei\r\nGross\r\n1e300 a\r\n-4 b\r\n", {"1E+300", "-4"}, "Gross", nullptr},
    };
    for (const auto& c : cases) {
        env.boxes->boxes.clear();
        if (!c.content.isNull()) write(c.lst, c.content);
        write("t.CV", "\"CV-Datei\"\r\n\"" + QByteArray(c.lst) + "\"\r\n");
        load(path("t.CV"));
        EXPECT_EQ(column(0), c.rows) << c.lst;
        EXPECT_EQ(win().TabNameTxt->Caption(), c.name) << c.lst;
        EXPECT_EQ(env.boxes->prompts(), c.box ? QStringList{naming(c.box, path(c.lst))} : QStringList{}) << c.lst;
    }
    // A hostile list of many rows stops at the table's limit.
    QByteArray many = "LST-Datei\r\nViele\r\n";
    for (int i = 0; i < DCCProg::MaxTableRows + 50; ++i) many += "1 x\r\n";
    write("viele.LST", many);
    env.boxes->boxes.clear();
    env.dialogs->names.push_back(path("viele.LST"));
    win().CVTabLoad->trigger();
    EXPECT_EQ(grid().Rows(), DCCProg::MaxTableRows + 1);
    EXPECT_EQ(env.boxes->prompts(),
              QStringList{naming("Ungültige Einträge in der CV-Datei wurden übersprungen!", path("viele.LST"))})
        << "the rows left out are said";
}

// A list that stops at a line without a CV number says so: saving the shortened table over the file
// would otherwise lose the rows after it without a word.
TEST_F(CvFilesWin, AListThatStopsEarlySaysSoBeforeItsShortenedTableIsSaved) {
    write("lok.LST", "LST-Datei\r\nLok 7\r\n3             Anfahren\r\nCV5           Vmax\r\n29            Konfiguration\r\n");
    QStringList shownAtTheBox;
    env.boxes->onBox = [&](const plat::ScriptedMessageBoxes::Box&) {
        shownAtTheBox = column(0);
        return 0;
    };
    env.dialogs->names.push_back(path("lok.LST"));
    win().CVTabLoad->trigger();
    env.boxes->onBox = nullptr;
    EXPECT_EQ(env.dialogs->titles.last(), "Datei mit CV-Liste laden");
    EXPECT_EQ(column(0), QStringList{"3"}) << "loading still stops at the damaged line";
    EXPECT_EQ(win().TabNameTxt->Caption(), "Lok 7");
    ASSERT_EQ(env.boxes->boxes.size(), 1u);
    EXPECT_EQ(env.boxes->boxes[0].prompt,
              naming("Ungültige Einträge in der CV-Datei wurden übersprungen!", path("lok.LST")));
    EXPECT_EQ(env.boxes->boxes[0].title, "Dateifehler");
    EXPECT_EQ(env.boxes->boxes[0].style, plat::vbCritical);
    EXPECT_EQ(shownAtTheBox, QStringList{"3"}) << "the box comes over the rows that were read";
}

TEST_F(CvFilesWin, CancelledDialogsWriteNothingAndAFailedWriteSaysSo) {
    mod().CVWert[1] = 3;
    env.dialogs->names.push_back(path("a.CV"));
    win().SaveAsMenu->trigger();
    const QByteArray before = bytes("a.CV");
    mod().CVWert[2] = 9;
    env.dialogs->names.push_back(std::nullopt);
    win().SaveAsMenu->trigger();
    EXPECT_EQ(bytes("a.CV"), before) << "a cancel writes nothing";
    EXPECT_EQ(env.dialogs->presets.last(), path("a.CV"));
    EXPECT_EQ(mod().CVFile, path("a.CV"));
    EXPECT_EQ(win().Caption(), "DCC Programmierung - Datei: a.CV");

    insertRow("3", "x", "T");
    env.dialogs->names.push_back(path("t.LST"));
    win().CVTabSave->trigger();
    const QByteArray lst = bytes("t.LST");
    insertRow("4", "y");
    env.dialogs->names.push_back(std::nullopt);
    win().CVTabSave->trigger();
    EXPECT_EQ(bytes("t.LST"), lst);
    EXPECT_EQ(mod().LstFile, path("t.LST"));

    // A file that cannot be written: the box, and the old file is still there.
    write("blocker", "x");
    env.dialogs->names.push_back(path("blocker/b.CV"));
    win().SaveAsMenu->trigger();
    EXPECT_EQ(env.boxes->prompts(), QStringList{naming("Datei konnte nicht geschrieben werden!", path("blocker/b.CV"))});
    EXPECT_EQ(env.boxes->boxes.back().title, "Dateifehler");
    EXPECT_EQ(bytes("blocker"), "x");

    // A cancelled "Laden" forgets the file but keeps the values; "Speichern" then asks for a name.
    env.dialogs->names.push_back(std::nullopt);
    win().LoadMenu->trigger();
    EXPECT_EQ(win().Caption(), "DCC Programmierung");
    EXPECT_EQ(mod().CVFile, "");
    EXPECT_EQ(mod().CVWert[1], 3);
    env.dialogs->names.push_back(std::nullopt);
    win().SaveMenu->trigger();
    EXPECT_EQ(env.dialogs->titles.last(), "Datei mit CV's speichern unter");
}

// A file is named (caption, "Speichern", the *.CV file's list line, the next dialog's preset) only once
// it was written: a failed "Speichern unter" keeps the name of the file last written, or none.
TEST_F(CvFilesWin, AFailedSaveKeepsTheNameOfTheFileLastWritten) {
    QDir().mkpath(path("ordner.CV"));
    QDir().mkpath(path("ordner.LST"));
    insertRow("3", "Anfahren", "Lok 1");
    mod().CVWert[3] = 12;
    struct Case {
        const char* cv;   // written first; nullptr: nothing yet
        const char* lst;
        const char* caption;
    };
    const Case cases[] = {
        {nullptr, nullptr, "DCC Programmierung"},
        {"a.CV", "a.LST", "DCC Programmierung - Datei: a.CV"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        const QString cv = c.cv ? path(c.cv) : QString();
        const QString lst = c.lst ? path(c.lst) : QString();
        if (c.lst) {
            env.dialogs->names.push_back(lst);
            win().CVTabSave->trigger();
            env.dialogs->names.push_back(cv);
            win().SaveAsMenu->trigger();
        }
        env.boxes->boxes.clear();

        env.dialogs->names.push_back(path("ordner.LST"));
        win().CVTabSave->trigger();
        env.dialogs->names.push_back(path("ordner.CV"));
        win().SaveAsMenu->trigger();
        EXPECT_EQ(env.boxes->prompts(), (QStringList{naming("Datei konnte nicht geschrieben werden!", path("ordner.LST")),
                                                     naming("Datei konnte nicht geschrieben werden!", path("ordner.CV"))}));
        for (const auto& b : env.boxes->boxes) EXPECT_EQ(b.title, "Dateifehler");
        EXPECT_TRUE(QFileInfo(path("ordner.CV")).isDir());
        EXPECT_EQ(win().Caption(), c.caption);
        EXPECT_EQ(mod().CVFile, cv);
        EXPECT_EQ(mod().LstFile.value_or(QString()), lst);

        // The next dialogs start at the files last written.
        env.dialogs->names.push_back(std::nullopt);
        win().CVTabSave->trigger();
        EXPECT_EQ(env.dialogs->presets.last(), lst);
        env.dialogs->names.push_back(std::nullopt);
        win().SaveAsMenu->trigger();
        EXPECT_EQ(env.dialogs->presets.last(), cv);

        // "Speichern" writes the file last written, naming the list last written, or asks for a name.
        mod().CVWert[5] = 200;
        const int asked = env.dialogs->titles.size();
        env.dialogs->names.push_back(std::nullopt);
        win().SaveMenu->trigger();
        if (c.cv) {
            EXPECT_EQ(env.dialogs->titles.size(), asked);
            EXPECT_EQ(bytes(c.cv), "\"CV-Datei\"\r\n\"" + lst.toUtf8() + "\"\r\n3,12\r\n5,200\r\n");
        } else {
            ASSERT_EQ(env.dialogs->titles.size(), asked + 1);
            EXPECT_EQ(env.dialogs->titles.last(), "Datei mit CV's speichern unter");
        }
        mod().CVWert[5] = DCC_Prog_Modul::NoValue;
    }
}

TEST_F(CvFilesWin, ACvFileSavedBeforeAnyListHasAnEmptyListLineAndLoadsNoTable) {
    mod().CVWert[8] = 85;
    env.dialogs->names.push_back(path("n.CV"));
    win().SaveAsMenu->trigger();
    EXPECT_EQ(bytes("n.CV"), "\"CV-Datei\"\r\n\r\n8,85\r\n");
    buildRows({8});
    load(path("n.CV"));
    EXPECT_EQ(column(0), QStringList{"8"});
    EXPECT_EQ(column(3), QStringList{"85"});
    EXPECT_TRUE(env.boxes->boxes.empty());
}

}  // namespace

namespace {

// Loading a list while a value cell is edited: the edit ends in its own row, none starts in another.
TEST_F(CvFilesWin, ALoadDuringAnEditLeavesNoEditBehind) {
    buildRows({3, 17, 29});
    grid().setTextMatrix(1, 3, "77");
    clickGridCell(grid(), 3, 3);
    ASSERT_TRUE(win().Editing);
    write("l.LST", "LST-Datei\r\nNeu\r\n5 a\r\n6 b\r\n7 c\r\n8 d\r\n");
    env.dialogs->names.push_back(path("l.LST"));
    win().CVTabLoad->trigger();
    EXPECT_FALSE(win().Editing);
    clickGridCell(grid(), 2, 2);
    EXPECT_EQ(column(0), (QStringList{"5", "6", "7", "8"}));
    EXPECT_EQ(column(3), QStringList(4, "-"));
}

}  // namespace
