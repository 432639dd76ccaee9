#pragma once
// What a user does, as real Qt events to the real widgets (offscreen): keys, typed text, mouse presses,
// moves, releases, clicks and drags (in pixels of the receiving widget or in the form's scale), a pressed
// button, grid cells, and finding a control by its objectName ("Name" or "Name(i)"). Every window test
// takes its input from here.
#include "platform/Controls.h"
#include "platform/Form.h"
#include "platform/Grid.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPoint>
#include <QTabBar>
#include <QTableWidget>
#include <QWidget>
#include <cmath>
#include <gtest/gtest.h>

namespace testsupport {

// ---- keys ---------------------------------------------------------------------------------------

inline void keyDown(QWidget* w, int key, const QString& text = QString(), Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent e(QEvent::KeyPress, key, mods, text);
    QCoreApplication::sendEvent(w, &e);
}

inline void keyUp(QWidget* w, int key, const QString& text = QString(), Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent e(QEvent::KeyRelease, key, mods, text);
    QCoreApplication::sendEvent(w, &e);
}

// A key pressed and released on a widget, as the keyboard delivers it.
inline void sendKey(QWidget* w, int key, const QString& text = QString(), Qt::KeyboardModifiers mods = Qt::NoModifier) {
    keyDown(w, key, text, mods);
    keyUp(w, key, text, mods);
}

// The widget of a control that takes its keys: the wrapped Qt widget, else the control itself.
inline QWidget* keyTarget(plat::Control& c) { return c.innerWidget() ? c.innerWidget() : &c; }

inline void sendKey(plat::Control& c, int key, const QString& text = QString(), Qt::KeyboardModifiers mods = Qt::NoModifier) {
    sendKey(keyTarget(c), key, text, mods);
}

// F1 on a control (key code 112 for the windows).
inline void sendF1(plat::Control& c) { sendKey(c, Qt::Key_F1); }

// Each character typed as one key (letters with their capital's key code).
inline void typeText(QWidget* w, const QString& text) {
    for (const QChar c : text) {
        int key = c.unicode();
        if (c.isLetter()) key = c.toUpper().unicode();
        sendKey(w, key, QString(c));
    }
}

inline void typeText(plat::Control& c, const QString& text) { typeText(keyTarget(c), text); }

// ---- mouse, in pixels of the widget -------------------------------------------------------------

// One mouse event; `held` defaults to the button for a press and none otherwise.
inline void sendMouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton b = Qt::LeftButton,
                      Qt::MouseButtons held = Qt::NoButton, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    if (type == QEvent::MouseButtonPress && held == Qt::NoButton) held = b;
    QMouseEvent e(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), b, held, mods);
    QCoreApplication::sendEvent(w, &e);
}

inline void mouseClick(QWidget* w, QPoint pos, Qt::MouseButton b = Qt::LeftButton) {
    sendMouse(w, QEvent::MouseButtonPress, pos, b);
    sendMouse(w, QEvent::MouseButtonRelease, pos, b);
}

// Press at `from`, moves with the button held in `steps` steps, release at `to`.
inline void mouseDrag(QWidget* w, QPoint from, QPoint to, int steps = 4, Qt::MouseButton b = Qt::LeftButton) {
    sendMouse(w, QEvent::MouseButtonPress, from, b);
    for (int i = 1; i <= steps; ++i) {
        const QPoint p = from + (to - from) * i / steps;
        sendMouse(w, QEvent::MouseMove, p, Qt::NoButton, b);
    }
    sendMouse(w, QEvent::MouseButtonRelease, to, b);
}

// A move without a button held.
inline void mouseHover(QWidget* w, QPoint pos) { sendMouse(w, QEvent::MouseMove, pos, Qt::NoButton, Qt::NoButton); }

// Single steps and the window system's double click.
inline void press(QWidget* w, QPoint pos, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    sendMouse(w, QEvent::MouseButtonPress, pos, b, b, mods);
}
inline void release(QWidget* w, QPoint pos, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    sendMouse(w, QEvent::MouseButtonRelease, pos, b, Qt::NoButton, mods);
}
// A pointer move with `held` buttons down (none: the pointer just passes over).
inline void moveTo(QWidget* w, QPoint pos, Qt::MouseButtons held = Qt::NoButton) {
    sendMouse(w, QEvent::MouseMove, pos, Qt::NoButton, held);
}
inline void click(QWidget* w, QPoint pos, Qt::MouseButton b = Qt::LeftButton) {
    press(w, pos, b);
    release(w, pos, b);
}
// Press, release, press, double click, release: the order the window system delivers.
inline void doubleClick(QWidget* w, QPoint pos) {
    click(w, pos);
    press(w, pos);
    sendMouse(w, QEvent::MouseButtonDblClick, pos, Qt::LeftButton, Qt::LeftButton);
    release(w, pos);
}
// Press at `from`, move to `to` with the button held, release there.
inline void drag(QWidget* w, QPoint from, QPoint to, Qt::MouseButton b = Qt::LeftButton) {
    press(w, from, b);
    moveTo(w, to, b);
    release(w, to, b);
}

inline void key(QWidget* w, int k, const QString& text = QString(), Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent down(QEvent::KeyPress, k, mods, text);
    QCoreApplication::sendEvent(w, &down);
    QKeyEvent up(QEvent::KeyRelease, k, mods, text);
    QCoreApplication::sendEvent(w, &up);
}

// ---- grids --------------------------------------------------------------------------------------
// Grid events go to the grid's client area; these take cells instead of pixels.
inline QPoint gridCellPoint(plat::Grid& g, int row, int col) { return g.cellRect(row, col).center(); }

inline void clickGridCell(plat::Grid& g, int row, int col, Qt::MouseButton b = Qt::LeftButton) {
    click(g.clientArea(), gridCellPoint(g, row, col), b);
}
inline void pressGridCell(plat::Grid& g, int row, int col, Qt::MouseButton b = Qt::LeftButton) {
    press(g.clientArea(), gridCellPoint(g, row, col), b);
}
inline void releaseGridCell(plat::Grid& g, int row, int col, Qt::MouseButton b = Qt::LeftButton) {
    release(g.clientArea(), gridCellPoint(g, row, col), b);
}
inline void moveOverGridCell(plat::Grid& g, int row, int col, Qt::MouseButtons held = Qt::NoButton) {
    moveTo(g.clientArea(), gridCellPoint(g, row, col), held);
}
// A key typed into the grid (KeyDown, KeyPress for characters, KeyUp).
inline void gridKey(plat::Grid& g, int k, const QString& text = QString(), Qt::KeyboardModifiers mods = Qt::NoModifier) {
    key(g.table(), k, text, mods);
}

// ---- tab controls -------------------------------------------------------------------------------
// The user picks tab `index` of a tab control with the mouse.
inline void pickTab(plat::TabControl& t, int index) {
    QWidget* bar = t.innerWidget()->findChild<QTabBar*>();
    click(bar, bar->mapFrom(t.innerWidget(), t.tabRect(index).center()));
}

// ---- mouse, in the scale of the receiver's mouse events (twips, or pixels in a pixel form) ---------

// The widget that receives a control's mouse events (the form's client area for a form).
inline QWidget* mouseTarget(QWidget* w) {
    if (auto* f = dynamic_cast<plat::Form*>(w)) return f->canvas();
    if (auto* c = dynamic_cast<plat::Control*>(w)) return c->innerWidget() ? c->innerWidget() : c;
    return w;
}

// The pixel of a position given in the scale that `w`'s mouse events report.
inline QPoint pixelOf(QWidget* w, double x, double y) {
    double unitsPerPixel = plat::twipsPerPixel;
    if (auto* f = dynamic_cast<plat::Form*>(w)) unitsPerPixel = double(plat::twipsPerPixel) / f->scaleTwips();
    else if (auto* c = dynamic_cast<plat::Control*>(w)) unitsPerPixel = c->mouseUnitsPerPixel();
    return QPoint(static_cast<int>(std::lround(x / unitsPerPixel)), static_cast<int>(std::lround(y / unitsPerPixel)));
}

inline void clickAt(QWidget* w, double x, double y, Qt::MouseButton b = Qt::LeftButton) {
    mouseClick(mouseTarget(w), pixelOf(w, x, y), b);
}

inline void dragFromTo(QWidget* w, double x1, double y1, double x2, double y2, int steps = 4,
                       Qt::MouseButton b = Qt::LeftButton) {
    mouseDrag(mouseTarget(w), pixelOf(w, x1, y1), pixelOf(w, x2, y2), steps, b);
}

// ---- buttons and controls -------------------------------------------------------------------------

// A button pressed as the user would (its Qt button emits clicked).
inline void press(plat::CommandButton& b) {
    auto* w = qobject_cast<QAbstractButton*>(b.innerWidget());
    ASSERT_NE(w, nullptr);
    w->click();
}

// An option button or check box clicked as the user would (a disabled one takes no click).
inline void clickButton(plat::Control& c) {
    auto* w = qobject_cast<QAbstractButton*>(c.innerWidget());
    ASSERT_NE(w, nullptr);
    w->click();
}

// The user picks entry `index` from a combo box's list.
inline void chooseEntry(plat::ComboBox& c, int index) {
    auto* w = qobject_cast<QComboBox*>(c.innerWidget());
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->isEnabled());
    w->setCurrentIndex(index);
    emit w->activated(index);
}

// The control named `objectName` below `root` ("ReadCvBut", "FXChk(3)"), or nullptr.
template <class T = plat::Control>
T* findControl(QWidget& root, const QString& objectName) {
    for (T* c : root.findChildren<T*>(objectName))
        if (c) return c;
    return nullptr;
}

}  // namespace testsupport
