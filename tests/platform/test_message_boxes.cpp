// The real message box: a title longer than the message must still be read whole in the title bar.
#include "platform/Doubles.h"
#include "platform/RealServices.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

using namespace plat;

namespace {

// Shows the box, measures it once it is up and answers it with its first button.
struct Shown {
    int width = 0;
    int titleWidth = 0;
    int answer = 0;
};

Shown showBox(const QString& prompt, int style, const QString& title) {
    Shown s;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        s.width = box->width();
        QFont bold = box->font();
        bold.setBold(true);
        s.titleWidth = QFontMetrics(bold).horizontalAdvance(box->windowTitle());
        box->buttons().front()->click();
    });
    QtMessageBoxes boxes;
    s.answer = boxes.MsgBox(prompt, style, title);
    return s;
}

TEST(MessageBoxes, TheBoxIsWideEnoughForItsTitle) {
    const struct {
        const char* prompt;
        int style;
        const char* title;
    } cases[] = {
        {"keine Lok", vbCritical, "Fehler beim Programmieren"},
        {"Kurzschluss Prog.Gleis", vbCritical, "Fehler beim Programmieren"},
        {"OK?", vbOKCancel, "Eine ziemlich lange Überschrift über einer kurzen Frage"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const Shown s = showBox(QString::fromUtf8(c.prompt), c.style, QString::fromUtf8(c.title));
        // Room for the title and, beside it, the window system's icon and buttons.
        EXPECT_GE(s.width, s.titleWidth + 100);
        EXPECT_NE(s.answer, 0);
    }
}

// A question whose safe answer is a later button names it; the real box and the scripted double agree.
TEST(MessageBoxes, ReturnPressesTheNamedDefaultButton) {
    const struct {
        int style;
        int answer;
    } cases[] = {
        {vbYesNo | vbCritical, vbYes},
        {vbYesNo | vbCritical | vbDefaultButton2, vbNo},
        {vbYesNoCancel | vbDefaultButton2, vbNo},
        {vbYesNoCancel | vbDefaultButton3, vbCancel},
        {vbOKCancel | vbDefaultButton2, vbCancel},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        QTimer::singleShot(0, [] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            ASSERT_NE(box->defaultButton(), nullptr);
            box->defaultButton()->click();
        });
        QtMessageBoxes boxes;
        EXPECT_EQ(boxes.MsgBox("Frage?", c.style, "Fehler"), c.answer);
        EXPECT_EQ(ScriptedMessageBoxes::defaultAnswer(c.style), c.answer);
    }
}

}  // namespace
