/*
 * Builds a spin control from two auto-repeating arrow buttons, stacked in a margin-free column,
 * whose clicks call up() and down(). Every change goes through set(), which clamps, may write the
 * buddy, and runs Change only when the stored value moved.
 */
#include "platform/UpDown.h"

#include "platform/VbText.h"

#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace plat {

UpDown::UpDown(QWidget* parent, const QString& name, TextBox* buddy, int min, int max)
    : Control(parent, name), buddy_(buddy), min_(min), max_(max), value_(min) {
    auto* box = new QWidget(this);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto arrow = [box, layout](Qt::ArrowType type) {
        auto* b = new QToolButton(box);
        b->setArrowType(type);
        b->setAutoRepeat(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        layout->addWidget(b);
        return b;
    };
    up_ = arrow(Qt::UpArrow);
    down_ = arrow(Qt::DownArrow);
    setInner(box);
    connect(up_, &QToolButton::clicked, this, [this] { up(); });
    connect(down_, &QToolButton::clicked, this, [this] { down(); });
}

int UpDown::clamped(long v) const {
    // The bounds are ordered first, so a Min above Max still clamps to the span between them
    // instead of breaking std::clamp's precondition.
    return static_cast<int>(std::clamp<long>(v, std::min(min_, max_), std::max(min_, max_)));
}

void UpDown::set(int value, bool writeBuddy) {
    const int v = clamped(value);
    // The buddy is written before the equality test, so a step that lands on the current value
    // still replaces text the user typed.
    if (writeBuddy && buddy_) buddy_->setText(QString::number(v));
    if (v == value_) return;
    value_ = v;
    if (Change) Change();
}

void UpDown::setValue(int value) { set(value, true); }

void UpDown::step(int delta) {
    long current = value_;
    if (buddy_) {
        double v = 0;
        // A buddy text that is no number starts from min_ - delta, so adding delta lands on Min.
        // With Min 0, a step of 1 and text "abc": 0 - 1 + 1 = 0.
        current = ParseLeadingNumber(buddy_->Text(), v) ? CLng(v) : static_cast<long>(min_) - delta;
    }
    set(clamped(current + delta), true);
}

void UpDown::setMin(int v) {
    min_ = v;
    set(value_, false);
}

void UpDown::setMax(int v) {
    max_ = v;
    set(value_, false);
}

void UpDown::setIncrement(int v) { increment_ = std::max(1, v); }

void UpDown::setBuddy(TextBox* box) { buddy_ = box; }

}  // namespace plat
