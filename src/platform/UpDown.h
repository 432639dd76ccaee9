#pragma once
// The spin control: two arrows that step Value by Increment within Min..Max.
#include "platform/Controls.h"

class QToolButton;

namespace plat {

// Values from code and from the arrows are clamped to the range; a change of Value runs Change. With a
// buddy text box each step starts from the box's own number (the user may have typed into it; a text
// that is no number starts from Min) and writes the new value back into the box, whose own Change then
// runs as for any text set from code. Setting Value from code writes the box as well.
class UpDown : public Control {
public:
    UpDown(QWidget* parent, const QString& name, TextBox* buddy = nullptr, int min = 0, int max = 10);
    int Value() const { return value_; }
    void setValue(int value);
    int Min() const { return min_; }
    void setMin(int v);
    int Max() const { return max_; }
    void setMax(int v);
    int Increment() const { return increment_; }
    void setIncrement(int v);  // at least 1
    TextBox* Buddy() const { return buddy_; }
    void setBuddy(TextBox* box);
    // What a click on the upper or lower arrow does.
    void up() { step(+increment_); }
    void down() { step(-increment_); }
    EventHandler Change;

private:
    void step(int delta);
    int clamped(long v) const;
    void set(int value, bool writeBuddy);
    QPointer<TextBox> buddy_;
    int min_, max_;
    int increment_ = 1;
    int value_;
    QToolButton* up_;
    QToolButton* down_;
};

}  // namespace plat
