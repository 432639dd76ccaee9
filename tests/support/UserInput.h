#pragma once
// What a user does, sent as real Qt events to the real widgets (offscreen): mouse presses, moves and
// releases at pixel positions, keys, and the same on grid cells. Positions are pixels relative to the
// widget that receives the event.
#include "platform/Grid.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTableWidget>
#include <QWidget>

namespace testsupport {

inline void sendMouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button = Qt::LeftButton,
                      Qt::MouseButtons held = Qt::NoButton, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QMouseEvent e(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), button, held, mods);
    QCoreApplication::sendEvent(w, &e);
}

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

}  // namespace testsupport
