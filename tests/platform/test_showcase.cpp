// A small window with the layer's grid, tab control and spin control, as a user sees it. With
// KORVALIN_SHOT_DIR set it also writes the picture there (forms-showcase.png) to look at.
#include "platform/Grid.h"
#include "platform/UpDown.h"
#include "support/Input.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

using namespace plat;

namespace {

// Draws a black two-stroke tick on a white 15 by 15 pixmap. The test later checks for black at the
// centre of a cell that shows this picture, so the drawing and that pixel check depend on each
// other.
QPixmap checkMark() {
    QPixmap pm(15, 15);
    pm.fill(Qt::white);
    QPainter p(&pm);
    p.setPen(QPen(Qt::black, 2));
    p.drawLine(3, 8, 6, 12);
    p.drawLine(6, 12, 12, 3);
    return pm;
}

TEST(Showcase, GridTabsAndSpinOnOneForm) {
    Form form;
    form.setCaption("Formulare");
    form.setClientSize(9000, 5400);
    // The tab control is created with two pages, and the grid, text box and spin control all go on
    // page 0, the one shown first.
    TabControl* tabs = new TabControl(&form, "SSTab1", 2);
    tabs->Move(120, 120, 8700, 4500);
    tabs->setTabCaption(0, "CV-Tabelle");
    tabs->setTabCaption(1, "Fahrstufen");

    Grid* g = new Grid(tabs->page(0), "Tabelle");
    g->Move(60, 60, 7005, 3300);
    g->setFontName("Courier New");
    g->setCols(12);
    g->setRows(12);
    // Widths are listed in pixels and multiplied by twipsPerPixel to get the unit setColWidth
    // takes. Only column 2, the explanation column, is left-aligned.
    const int widths[] = {50, 20, 200, 50, 15, 15, 15, 15, 15, 15, 15, 15};
    const char* heads[] = {"CV", "Op", "Erklärung", "Wert", "7", "6", "5", "4", "3", "2", "1", "0"};
    for (int c = 0; c < 12; ++c) {
        g->setColWidth(c, widths[c] * twipsPerPixel);
        g->setColAlignment(c, c == 2 ? flexAlignLeftCenter : flexAlignCenterCenter);
        g->setTextMatrix(0, c, heads[c]);
    }
    const QPixmap mark = checkMark();
    for (int r = 1; r < 12; ++r) {
        g->setTextMatrix(r, 0, QString::number(r * 4));
        g->setTextMatrix(r, 2, QStringLiteral("Erklärung %1").arg(r));
        const int v = r * 23;
        g->setTextMatrix(r, 3, QString::number(v));
        // Columns 4 to 11 show the bits of v, most significant first, because bit b goes to column
        // 11 - b. For r = 1, v is 23, binary 00010111, so column 11 shows 1 and column 4 shows 0.
        for (int b = 0; b < 8; ++b) g->setTextMatrix(r, 11 - b, (v >> b) & 1 ? "1" : "0");
        // Rows 1, 4, 7 and 10 get the check mark in the Op column, with a single blank as the cell
        // text.
        if (r % 3 == 1) {
            g->setTextMatrix(r, 1, " ");
            g->setCellPicture(r, 1, mark);
            g->setCellPictureAlignment(r, 1, flexPicAlignCenterCenter);
        }
    }
    g->setCellForeColor(2, 3, vbRed);

    TextBox* value = new TextBox(tabs->page(0), "CVValTxt");
    value->Move(60, 3500, 900, 330);
    // The spin control is bound to the text box with the range 0 to 255. setValue(23) must show up
    // as the text "23".
    UpDown* spin = new UpDown(tabs->page(0), "CVValSpin", value, 0, 255);
    spin->Move(960, 3500, 255, 330);
    spin->setValue(23);

    form.Show();
    // Selects row 2, column 3, the cell given a red foreground, so that the state appears in the
    // shot.
    testsupport::clickGridCell(*g, 2, 3);
    QApplication::processEvents();

    // What the user sees: the window on screen with a real size, the grid and the spin on the first page.
    EXPECT_TRUE(form.isVisible());
    EXPECT_GT(form.width(), 500);
    EXPECT_TRUE(g->isVisible());
    EXPECT_TRUE(spin->isVisible());
    EXPECT_EQ(value->Text(), "23");
    const QImage shot = form.grab().toImage();
    // cellRect is relative to the grid's client area. It is shifted by that area's offset within
    // the form so it can index the image of the whole form. Cell 1,1 holds the check mark.
    const QRect markCell = g->cellRect(1, 1).translated(g->clientArea()->mapTo(&form, QPoint(0, 0)));
    EXPECT_EQ(QColor(shot.pixel(markCell.center())), QColor(Qt::black)) << "the check mark in the Op cell";

    // The picture is saved only when the variable is set and non-empty; the test's result does not
    // depend on it.
    if (const QString dir = qEnvironmentVariable("KORVALIN_SHOT_DIR"); !dir.isEmpty()) {
        QDir().mkpath(dir);
        shot.save(dir + "/forms-showcase.png");
    }
}

}  // namespace
