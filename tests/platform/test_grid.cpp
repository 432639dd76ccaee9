#include "platform/Grid.h"
#include "support/Input.h"

#include <QApplication>
#include <QImage>
#include <QTableWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace plat;
using namespace testsupport;

namespace {

// A shown form with a 12-column grid laid out like a CV table: head row, fixed first column.
struct GridFixture : ::testing::Test {
    Form form;
    Grid* g = nullptr;
    QStringList log;

    void SetUp() override {
        form.Move(0, 0, 9000, 6000);
        g = new Grid(&form, "Tabelle");
        g->Move(150, 150, 7500, 4500);
        g->setCols(12);
        g->setRows(4);
        const int widths[] = {50, 20, 200, 50, 15, 15, 15, 15, 15, 15, 15, 15};
        for (int c = 0; c < 12; ++c) g->setColWidth(c, widths[c] * twipsPerPixel);
        form.Show();
        QApplication::processEvents();
    }

    // Records every grid event with the current cell (and the mouse cell for mouse events) at that moment.
    void record() {
        auto cur = [this] { return QStringLiteral("%1,%2").arg(g->Row()).arg(g->Col()); };
        auto mouse = [this] { return QStringLiteral("@%1,%2").arg(g->MouseRow()).arg(g->MouseCol()); };
        g->EnterCell = [=, this] { log << "EnterCell " + cur(); };
        g->LeaveCell = [=, this] { log << "LeaveCell " + cur(); };
        g->Click = [=, this] { log << "Click " + cur(); };
        g->DblClick = [=, this] { log << "DblClick " + cur(); };
        g->MouseDown = [=, this](int b, int, float, float) { log << QStringLiteral("MouseDown %1 ").arg(b) + cur() + mouse(); };
        g->MouseUp = [=, this](int b, int, float, float) { log << QStringLiteral("MouseUp %1 ").arg(b) + cur() + mouse(); };
        g->KeyDown = [=, this](int& k, int) { log << QStringLiteral("KeyDown %1 ").arg(k) + cur(); };
        g->KeyPress = [=, this](int& a) { log << QStringLiteral("KeyPress %1 ").arg(a) + cur(); };
        g->KeyUp = [=, this](int& k, int) { log << QStringLiteral("KeyUp %1 ").arg(k) + cur(); };
    }
    QStringList take() {
        QStringList l = log;
        log.clear();
        return l;
    }
};

TEST_F(GridFixture, PressMovesTheCurrentCellBeforeMouseDown) {
    record();
    ASSERT_EQ(g->Row(), 1);
    ASSERT_EQ(g->Col(), 1);
    clickGridCell(*g, 2, 3);
    EXPECT_EQ(take(), QStringList({"LeaveCell 1,1", "EnterCell 2,3", "MouseDown 1 2,3@2,3", "MouseUp 1 2,3@2,3",
                                   "Click 2,3"}));
    // The same cell again: no cell change.
    clickGridCell(*g, 2, 3);
    EXPECT_EQ(take(), QStringList({"MouseDown 1 2,3@2,3", "MouseUp 1 2,3@2,3", "Click 2,3"}));
    // A right press moves nothing and is no Click.
    clickGridCell(*g, 3, 5, Qt::RightButton);
    EXPECT_EQ(take(), QStringList({"MouseDown 2 2,3@3,5", "MouseUp 2 2,3@3,5"}));
    // A double click: one Click, DblClick after the second press.
    doubleClick(g->clientArea(), gridCellPoint(*g, 1, 2));
    EXPECT_EQ(take(), QStringList({"LeaveCell 2,3", "EnterCell 1,2", "MouseDown 1 1,2@1,2", "MouseUp 1 1,2@1,2",
                                   "Click 1,2", "MouseDown 1 1,2@1,2", "DblClick 1,2", "MouseUp 1 1,2@1,2"}));
}

TEST_F(GridFixture, KeysMoveTheCurrentCellAfterKeyDown) {
    record();
    g->setFocus();
    gridKey(*g, Qt::Key_Down);
    EXPECT_EQ(take(), QStringList({"KeyDown 40 1,1", "LeaveCell 1,1", "EnterCell 2,1", "KeyUp 40 2,1"}));
    gridKey(*g, Qt::Key_5, "5");
    EXPECT_EQ(take(), QStringList({"KeyDown 53 2,1", "KeyPress 53 2,1", "KeyUp 53 2,1"}));
    // KeyDown can keep the key from the grid.
    g->KeyDown = [](int& k, int) { k = 0; };
    gridKey(*g, Qt::Key_Right);
    EXPECT_EQ(g->Col(), 1);
    g->KeyDown = nullptr;
    // Keys stop at the edges and at the fixed cells; Shift extends the selection.
    gridKey(*g, Qt::Key_Up);
    gridKey(*g, Qt::Key_Up);
    gridKey(*g, Qt::Key_Left);
    EXPECT_EQ(g->Row(), 1);
    EXPECT_EQ(g->Col(), 1);
    gridKey(*g, Qt::Key_End, QString(), Qt::ShiftModifier);
    EXPECT_EQ(g->Col(), 1);
    EXPECT_EQ(g->ColSel(), 11);
    gridKey(*g, Qt::Key_End, QString(), Qt::ControlModifier);
    EXPECT_EQ(g->Row(), 3);
    EXPECT_EQ(g->Col(), 11);
    EXPECT_EQ(g->ColSel(), 11) << "a move collapses the selection";
}

TEST_F(GridFixture, MouseRowAndColNameNoCellBeyondTheLast) {
    std::vector<QString> moves;
    g->MouseMove = [&](int b, int, float x, float y) {
        moves.push_back(QStringLiteral("%1 %2 %3 @%4,%5").arg(b).arg(x).arg(y).arg(g->MouseRow()).arg(g->MouseCol()));
    };
    QWidget* area = g->clientArea();
    const QRect last = g->cellRect(3, 11);
    // Over a cell, without a button held: button 0, the position in twips of the client area.
    moveTo(area, QPoint(33, 20));
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0], QStringLiteral("0 495 300 @%1,%2").arg(g->table()->rowAt(20)).arg(g->table()->columnAt(33)));
    // Below the last row and right of the last column.
    const struct {
        QPoint at;
        int row, col;
    } cases[] = {
        {QPoint(last.right() + 30, last.center().y()), 3, 11},
        {QPoint(g->cellRect(0, 2).center().x(), last.bottom() + 40), 3, 2},
        {QPoint(last.right() + 30, last.bottom() + 40), 3, 11},
        {g->cellRect(0, 0).center(), 0, 0},
    };
    for (const auto& c : cases) {
        moveTo(area, c.at);
        EXPECT_EQ(g->MouseRow(), c.row) << c.at.x() << "," << c.at.y();
        EXPECT_EQ(g->MouseCol(), c.col) << c.at.x() << "," << c.at.y();
    }
    // A left press below the last row makes the last row current; the position tells it from the row.
    float upY = 0;
    g->MouseUp = [&](int, int, float, float y) { upY = y; };
    click(area, QPoint(g->cellRect(0, 2).center().x(), last.bottom() + 40));
    EXPECT_EQ(g->Row(), 3);
    EXPECT_EQ(g->Col(), 2);
    EXPECT_GE(upY, g->RowPos(3) + g->RowHeight(3));
    click(area, g->cellRect(3, 2).center());
    EXPECT_LT(upY, g->RowPos(3) + g->RowHeight(3));
    // A move with the left button held reports it.
    moves.clear();
    moveTo(area, g->cellRect(1, 1).center(), Qt::LeftButton);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_TRUE(moves[0].startsWith("1 "));
}

TEST_F(GridFixture, TextsPicturesAndFormatsNeverMoveTheCurrentCell) {
    record();
    g->setTextMatrix(2, 3, "12");
    g->setCellPicture(2, 1, QPixmap(15, 15));
    g->setCellPictureAlignment(2, 1, flexPicAlignCenterCenter);
    g->setCellForeColor(2, 3, vbRed);
    g->setCellAlignment(2, 3, flexAlignRightCenter);
    g->setCellFontBold(0, 2, true);
    g->setText("x");  // the current cell
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(g->Row(), 1);
    EXPECT_EQ(g->Col(), 1);
    EXPECT_EQ(g->TextMatrix(1, 1), "x");
    EXPECT_EQ(g->TextMatrix(2, 3), "12");
    EXPECT_EQ(g->CellForeColor(2, 3), vbRed);
    EXPECT_EQ(g->CellAlignment(2, 3), flexAlignRightCenter);
    EXPECT_EQ(g->CellAlignment(2, 4), flexAlignGeneral) << "the column's alignment";
    g->setColAlignment(4, flexAlignCenterCenter);
    EXPECT_EQ(g->CellAlignment(2, 4), flexAlignCenterCenter);
    EXPECT_TRUE(g->CellFontBold(0, 2));
    EXPECT_EQ(g->CellPictureAlignment(2, 1), flexPicAlignCenterCenter);
    EXPECT_FALSE(g->CellPicture(2, 1).isNull());

    // Code that moves the cell raises the cell events; the Cell* properties then act on the new cell.
    g->setRow(2);
    g->setCol(3);
    EXPECT_EQ(take(), QStringList({"LeaveCell 1,1", "EnterCell 2,1", "LeaveCell 2,1", "EnterCell 2,3"}));
    EXPECT_EQ(g->CellForeColor(), vbRed);
    g->setCellPicture(QPixmap());
    EXPECT_TRUE(g->CellPicture(2, 3).isNull());

    // Indexes out of range are ignored.
    g->setTextMatrix(4, 0, "no row");
    g->setTextMatrix(-1, 0, "no row");
    g->setRow(9);
    g->setCol(-1);
    EXPECT_EQ(g->TextMatrix(4, 0), "");
    EXPECT_EQ(g->Row(), 2);
    EXPECT_EQ(g->Col(), 3);
    EXPECT_TRUE(log.isEmpty());

    // Clear empties every cell and keeps the rows.
    g->Clear();
    EXPECT_EQ(g->TextMatrix(2, 3), "");
    EXPECT_TRUE(g->CellPicture(2, 1).isNull());
    EXPECT_EQ(g->Rows(), 4);
}

TEST_F(GridFixture, SelectionByCodeDragAndHeadClicks) {
    record();
    // Setting Row collapses the selection; RowSel/ColSel afterwards select a block.
    g->setRow(2);
    g->setCol(0);
    g->setColSel(11);
    EXPECT_EQ(g->Col(), 0) << "a fixed column may be made current from code";
    EXPECT_EQ(g->RowSel(), 2);
    EXPECT_EQ(g->ColSel(), 11);
    g->setRow(2);
    EXPECT_EQ(g->ColSel(), 0);
    take();

    // A drag with the left button extends the selection from the pressed cell.
    drag(g->clientArea(), gridCellPoint(*g, 1, 2), gridCellPoint(*g, 3, 4));
    EXPECT_EQ(g->Row(), 1);
    EXPECT_EQ(g->Col(), 2);
    EXPECT_EQ(g->RowSel(), 3);
    EXPECT_EQ(g->ColSel(), 4);
    take();

    // Head clicks select nothing unless asked.
    clickGridCell(*g, 0, 3);
    clickGridCell(*g, 2, 0);
    EXPECT_EQ(take(), QStringList({"MouseDown 1 1,2@0,3", "MouseUp 1 1,2@0,3", "Click 1,2", "MouseDown 1 1,2@2,0",
                                   "MouseUp 1 1,2@2,0", "Click 1,2"}));
    EXPECT_EQ(g->RowSel(), 3) << "the selection stays";

    g->setAllowBigSelection(true);
    clickGridCell(*g, 0, 3);
    EXPECT_EQ(g->Row(), 1);
    EXPECT_EQ(g->Col(), 3);
    EXPECT_EQ(g->RowSel(), 3);
    EXPECT_EQ(g->ColSel(), 3);
    clickGridCell(*g, 2, 0);
    EXPECT_EQ(g->Row(), 2);
    EXPECT_EQ(g->Col(), 1);
    EXPECT_EQ(g->RowSel(), 2);
    EXPECT_EQ(g->ColSel(), 11);
}

TEST_F(GridFixture, ShrinkingAwayTheCurrentRowLeavesAndEntersACell) {
    g->setRow(3);
    record();
    g->setRows(6);
    EXPECT_TRUE(log.isEmpty()) << "growing moves nothing";
    g->setRows(3);
    EXPECT_EQ(take(), QStringList({"LeaveCell 3,1", "EnterCell 2,1"}));
    g->setRows(1);  // only the head row
    EXPECT_EQ(take(), QStringList({"LeaveCell 2,1", "EnterCell 0,1"}));
    EXPECT_EQ(g->Rows(), 1);
    g->setRows(0);
    EXPECT_EQ(g->Rows(), 1) << "never fewer rows than fixed ones";
    clickGridCell(*g, 0, 2);  // a grid of heads only: nothing to select
    EXPECT_EQ(g->Row(), 0);
}

// What the user sees: pictures at their alignment, texts, fixed cells in button colours.
TEST_F(GridFixture, PicturesAreDrawnAtTheirAlignment) {
    QPixmap red(10, 10);
    red.fill(Qt::red);
    g->setRowHeight(1, 40 * twipsPerPixel);
    g->setCellPicture(1, 2, red);
    g->setCellPictureAlignment(1, 2, flexPicAlignCenterCenter);
    g->setCellPicture(2, 2, red);  // left top by default
    g->setCellBackColor(3, 2, vbGreen);
    QApplication::processEvents();
    const QImage shot = g->clientArea()->grab().toImage();
    const QRect centred = g->cellRect(1, 2);
    const QRect leftTop = g->cellRect(2, 2);
    EXPECT_EQ(centred.height(), 40);
    EXPECT_EQ(QColor(shot.pixel(centred.center())), QColor(Qt::red));
    EXPECT_NE(QColor(shot.pixel(centred.left() + 3, centred.top() + 3)), QColor(Qt::red));
    EXPECT_EQ(QColor(shot.pixel(leftTop.left() + 3, leftTop.top() + 3)), QColor(Qt::red));
    EXPECT_EQ(QColor(shot.pixel(g->cellRect(3, 2).center())), QColor(Qt::green));
    EXPECT_EQ(QColor(shot.pixel(g->cellRect(0, 2).center())), QApplication::palette().color(QPalette::Button));
}

TEST_F(GridFixture, FixedRowsStayWhileTheRestScrolls) {
    g->setRows(60);
    for (int r = 1; r < 60; ++r) g->setTextMatrix(r, 0, QString::number(r));
    QApplication::processEvents();
    EXPECT_EQ(g->TopRow(), 1);
    g->setTopRow(20);
    EXPECT_EQ(g->TopRow(), 20);
    EXPECT_EQ(g->cellRect(0, 2).top(), 0) << "the head row stays on top";
    EXPECT_EQ(g->RowPos(20), g->RowHeight(0));
    clickGridCell(*g, 20, 2);
    EXPECT_EQ(g->Row(), 20);
    EXPECT_EQ(g->MouseRow(), 20);
    g->setTopRow(500);
    EXPECT_LT(g->TopRow(), 59) << "no scrolling past the last rows";
    const int maxTop = g->TopRow();
    g->setTopRow(1);
    // Keys scroll the current cell into view.
    g->setRow(1);
    for (int i = 0; i < 58; ++i) gridKey(*g, Qt::Key_Down);
    EXPECT_EQ(g->Row(), 59);
    EXPECT_EQ(g->TopRow(), maxTop);
    gridKey(*g, Qt::Key_Home, QString(), Qt::ControlModifier);
    EXPECT_EQ(g->Row(), 1);
    EXPECT_EQ(g->TopRow(), 1);
}

TEST(Grid, TooltipFollowsThePositionAndFontsAndPointersReachTheCells) {
    Form form;
    Grid g(&form, "Auswahl");
    g.Move(0, 0, 1500, 3000);
    g.setToolTipText("Curser");
    EXPECT_EQ(g.ToolTipText(), "Curser");
    g.setFontName("Courier New");
    EXPECT_TRUE(QFontInfo(g.table()->font()).fixedPitch());
    g.setMousePointer(vbCrosshair);
    EXPECT_EQ(g.clientArea()->cursor().shape(), Qt::CrossCursor);
}

TEST(Grid, MouseEventsInAPixelForm) {
    Form form;
    form.setScaleMode(vbPixels);
    Grid g(&form, "Macro");
    g.Move(8, 60, 333, 200);
    EXPECT_EQ(g.geometry(), QRect(8, 60, 333, 200));
    g.setRowHeight(1, 40 * twipsPerPixel);  // grid sizes stay twips
    float x = -1, y = -1;
    g.MouseUp = [&](int, int, float mx, float my) { x = mx, y = my; };
    form.Show();
    click(g.clientArea(), QPoint(33, 42));
    EXPECT_EQ(x, 33);
    EXPECT_EQ(y, 42);
    EXPECT_EQ(g.MouseRow(), 1);
    EXPECT_EQ(g.RowPos(1) + g.RowHeight(1), g.RowHeight(0) + 600);
}

}  // namespace
