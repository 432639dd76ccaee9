#pragma once
// The main window on the simulated tester, with real key and mouse events.
#include "app/MainWin.h"
#include "link/LocoNet.h"
#include "support/ProgramFixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <vector>

namespace throttletest {

// A key pressed and released on a widget, as the keyboard delivers it.
inline void sendKey(QWidget* w, int key, const QString& text = QString(), Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent down(QEvent::KeyPress, key, mods, text);
    QCoreApplication::sendEvent(w, &down);
    QKeyEvent up(QEvent::KeyRelease, key, mods, text);
    QCoreApplication::sendEvent(w, &up);
}

inline void typeText(QWidget* w, const QString& text) {
    for (const QChar c : text) {
        int key = c.unicode();
        if (c.isLetter()) key = c.toUpper().unicode();
        sendKey(w, key, QString(c));
    }
}

inline void sendMouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton b = Qt::LeftButton) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::MouseButtons(b) : Qt::NoButton;
    QMouseEvent e(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), b, held, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

inline void mouseClick(QWidget* w, QPoint pos) {
    sendMouse(w, QEvent::MouseButtonPress, pos);
    sendMouse(w, QEvent::MouseButtonRelease, pos);
}

// A button pressed as the user would (its Qt button emits clicked).
inline void press(plat::CommandButton& b) {
    auto* w = qobject_cast<QAbstractButton*>(b.innerWidget());
    ASSERT_NE(w, nullptr);
    w->click();
}

class MainWinTest : public testsupport::ProgramTest {
protected:
    void SetUp() override {
        env.openPort();
        mw().Show();
        QApplication::processEvents();
        env.tester.clearLog();
    }
    MainWin& mw() { return prg().MainWin(); }
    sim::Tester& tester() { return env.tester; }

    // The received messages of one family, in order.
    std::vector<sim::LogEntry> got(sim::Family f) const { return env.tester.received(f); }
    std::vector<long> speeds() const {
        std::vector<long> v;
        for (const auto& e : env.tester.received(sim::Family::LocoSpeed)) v.push_back(e.b);
        return v;
    }
    QStringList boxTexts() const { return env.boxes->prompts(); }
};

}  // namespace throttletest
