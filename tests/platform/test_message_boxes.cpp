// The program's real message box: its title must be readable in the window's title bar.
#include "platform/RealServices.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// A short text under a long title left a box so narrow that the window manager cut the title
// ("Fehler b...mieren"); the box must be at least as wide as its title.
TEST(MessageBox, IsWideEnoughForItsTitle) {
    const struct {
        QString prompt, title;
    } cases[] = {
        {"keine Lok", "Fehler beim Programmieren"},
        {"OK?", "Die Decoderinformationen konnten nicht geladen werden"},
        {"Es gibt falsch eingestellte CV's!!", "Fehler"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        int width = 0, titleWidth = 0;
        bool shown = false;
        QTimer::singleShot(0, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(w);
                if (!box || !box->isVisible()) continue;
                shown = true;
                width = box->width();
                QFont bold = box->font();  // title bars print bold
                bold.setBold(true);
                titleWidth = QFontMetrics(bold).horizontalAdvance(c.title);
                box->accept();
            }
        });
        plat::QtMessageBoxes boxes;
        boxes.MsgBox(c.prompt, 0, c.title);
        ASSERT_TRUE(shown);
        // Beside the title the bar holds the window's icon and its buttons.
        EXPECT_GE(width, titleWidth + 100);
    }
}

}  // namespace
