#pragma once
// The controls of the windows, with the event rules the window code relies on:
//
//  * Every control is a plat::Control (Form.h): own Visible/Enabled flags, ForeColor/BackColor as
//    Windows RGB, HelpContextID, ToolTipText, twips geometry, SetFocus, key/mouse/focus events.
//  * Handlers are std::function members named like the events (Click, Change, Scroll, ...). Setting a
//    value from code runs the handler at once, like a user change; setting the value it already has
//    runs nothing.
//  * Control arrays: plat::ControlArray<T>, keyed by integer index, one handler receiving the index.
//  * Menu entries and timers are not widgets but follow the same style.
#include "platform/Form.h"
#include "platform/Services.h"

#include <QPixmap>

#include <cassert>
#include <map>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListView;
class QStandardItemModel;
class QMenu;
class QAction;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QTabWidget;
class QTimer;

namespace plat {

// ---- TextBox ------------------------------------------------------------------------------------
// Change runs on every real change of Text (typed or set from code), never when the same text is set
// again. A multi-line box takes and gives its line ends as CR LF.
class TextBox : public Control {
public:
    TextBox(QWidget* parent, const QString& name, bool multiLine = false);
    QString Text() const;
    void setText(const QString& text);
    bool MultiLine() const { return plain_ != nullptr; }
    bool Locked() const { return locked_; }
    void setLocked(bool locked);
    int MaxLength() const { return maxLength_; }  // 0: no limit (single-line boxes only)
    void setMaxLength(int n);
    int SelStart() const;
    void setSelStart(int pos);  // clamped to the text; clears the selection
    int SelLength() const;
    void setSelLength(int n);   // clamped to the text
    QString SelText() const;
    int Alignment() const { return alignment_; }  // 0 left, 1 right, 2 centre
    void setAlignment(int a);

    EventHandler Change;
    bool takesReturn() const override { return MultiLine(); }

private:
    void textChangedByWidget();
    QLineEdit* line_ = nullptr;
    QPlainTextEdit* plain_ = nullptr;
    QString text_;
    bool locked_ = false;
    int maxLength_ = 0;
    int alignment_ = 0;
};

// ---- Label --------------------------------------------------------------------------------------
class Label : public Control {
public:
    Label(QWidget* parent, const QString& name, const QString& caption = QString());
    QString Caption() const { return caption_; }
    void setCaption(const QString& caption);
    int Alignment() const { return alignment_; }  // 0 left, 1 right, 2 centre
    void setAlignment(int a);
    EventHandler Click;  // after MouseUp of a left click inside the label
    void routeMouse(QWidget* from, QMouseEvent* e) override;

private:
    QLabel* label_;
    QString caption_;
    int alignment_ = 0;
    bool pressed_ = false;
};

// ---- CommandButton ------------------------------------------------------------------------------
class CommandButton : public Control {
public:
    CommandButton(QWidget* parent, const QString& name, const QString& caption = QString());
    QString Caption() const;
    void setCaption(const QString& caption);  // "&" marks the access key
    EventHandler Click;
    bool pressAsDefault() override;

private:
    QPushButton* button_;
};

// ---- CheckBox -----------------------------------------------------------------------------------
enum CheckValue : int { vbUnchecked = 0, vbChecked = 1, vbGrayed = 2 };

// Click runs whenever Value changes, by the user or from code; a mouse click raises Click, then MouseUp.
class CheckBox : public Control {
public:
    CheckBox(QWidget* parent, const QString& name, const QString& caption = QString());
    int Value() const { return value_; }
    void setValue(int value);  // 0, 1 or 2; anything else is ignored
    QString Caption() const;
    void setCaption(const QString& caption);
    EventHandler Click;

private:
    void stateFromWidget();
    QCheckBox* box_;
    int value_ = vbUnchecked;
};

// ---- OptionButton -------------------------------------------------------------------------------
class OptionButton;

// An explicit set of option buttons that exclude each other (see OptionButton for the rule).
class OptionGroup {
public:
    OptionGroup() = default;
    OptionGroup(const OptionGroup&) = delete;
    OptionGroup& operator=(const OptionGroup&) = delete;
    ~OptionGroup();  // its members fall back to their container's group
    OptionButton* selected() const;
    const std::vector<OptionButton*>& members() const { return members_; }

private:
    friend class OptionButton;
    std::vector<OptionButton*> members_;
};

// Groups, as classic forms form them: the option buttons of one container (the form, a frame, a
// picture box, a page of a tab control) exclude each other; the elements of one control array form
// their own group within each container they stand in, apart from the container's other options. An
// explicit group (setGroup) overrides that: its members exclude only each other, wherever they stand
// (four groups of 32 elements of one array in one container: one OptionGroup per 32).
// Selecting one (user or code) clears the others of its group without running their Click, then runs
// its own Click. A group may have none selected; clearing the selected one from code leaves it so.
class OptionButton : public Control {
public:
    OptionButton(QWidget* parent, const QString& name, const QString& caption = QString());
    ~OptionButton() override;
    bool Value() const { return value_; }
    void setValue(bool value);
    QString Caption() const;
    void setCaption(const QString& caption);
    void setGroup(OptionGroup* group);  // nullptr: back to the container's group
    OptionGroup* group() const { return group_; }
    // The other members of this option's group (explicit or by container), in no particular order.
    std::vector<OptionButton*> groupPeers() const;
    EventHandler Click;

private:
    friend class OptionGroup;
    void checkedByWidget(bool on);
    void clearSilently();
    QRadioButton* radio_;
    OptionGroup* group_ = nullptr;
    bool value_ = false;
    bool syncing_ = false;
};

// The selected option among `container`'s options of array `name` (or, with an empty name, of no array);
// nullptr when none is.
OptionButton* selectedOption(QWidget* container, const QString& arrayName = QString());

// ---- ComboBox / ListBox -------------------------------------------------------------------------
enum ComboStyle : int { vbComboDropdown = 0, vbComboDropdownList = 2 };

// The list a combo box and a list box share. ListIndex -1 means no entry selected; adding entries never
// selects one, and entries inserted or removed before the selected one keep it selected. Setting
// ListIndex to another value (code) or choosing an entry (user) runs Click. List indexes out of range
// are ignored (List gives "", ItemData 0).
class ListControl : public Control {
public:
    void AddItem(const QString& text, int index = -1);  // index -1 or past the end: at the end
    void RemoveItem(int index);
    void Clear();
    int ListCount() const;
    QString List(int index) const;
    void setList(int index, const QString& text);
    int ItemData(int index) const;
    void setItemData(int index, int value);
    int NewIndex() const { return newIndex_; }
    int ListIndex() const { return listIndex_; }
    void setListIndex(int index);
    EventHandler Click;

protected:
    ListControl(QWidget* parent, const QString& name) : Control(parent, name) {}
    // The entries, as the wrapped widget shows them.
    void setItemModel(QStandardItemModel* model) { model_ = model; }
    // Shows listIndex_ in the widget; no handler may run.
    virtual void showListIndex() = 0;
    // Around a change of the entries, of an entry's text, of ListIndex from code, and after Clear.
    virtual void entriesChanging() {}
    virtual void entriesChanged() {}
    virtual void entryTextSet(int index) { (void)index; }
    virtual void listIndexSet() {}
    virtual void cleared() {}
    // The user chose entry `index` in the widget.
    void chosenByUser(int index);
    QStandardItemModel* model_ = nullptr;
    int listIndex_ = -1;
    int newIndex_ = -1;
    bool syncing_ = false;  // the widget's own signals are the list's doing
};

// Typing into an editable box (style vbComboDropdown) runs Change and leaves it without a selected entry.
class ComboBox : public ListControl {
public:
    ComboBox(QWidget* parent, const QString& name, ComboStyle style = vbComboDropdown);
    QString Text() const;
    void setText(const QString& text);
    ComboStyle Style() const { return style_; }
    EventHandler Change;

protected:
    void showListIndex() override;
    void entriesChanging() override;
    void entriesChanged() override;
    void entryTextSet(int index) override;
    void listIndexSet() override;
    void cleared() override;

private:
    QComboBox* combo_;
    ComboStyle style_;
    QString keepText_;  // the typed text, kept while entries come and go
};

class ListBox : public ListControl {
public:
    ListBox(QWidget* parent, const QString& name);
    QString Text() const { return List(listIndex_); }
    int TopIndex() const;
    void setTopIndex(int index);
    EventHandler Scroll;

protected:
    void showListIndex() override;

private:
    QListView* list_;
};

// ---- Frame --------------------------------------------------------------------------------------
// Controls constructed with the frame as parent are placed inside it (positions relative to the frame).
class Frame : public Control {
public:
    Frame(QWidget* parent, const QString& name, const QString& caption = QString());
    QString Caption() const;
    void setCaption(const QString& caption);
    QWidget* childContainer() override;

private:
    QGroupBox* box_;
};

// ---- TabControl ---------------------------------------------------------------------------------
// Pages with a tab each. Every page is a container of its own: controls constructed with page(i) as
// parent stand on that page, in twips from the page's top left (the area below the tabs). Only the
// current page shows; each control keeps its own Visible flag whichever page shows. Tab controls nest
// (a tab control on a page of another).
//  * Tab is the current page. Setting it from code, or the user choosing a tab, runs Click with the page
//    shown before; setting the current page again runs nothing. Indexes outside 0..Tabs-1 are ignored.
//  * Each page has its caption, Enabled (a disabled tab cannot be chosen by the user; code may still
//    set it) and Visible (a hidden tab leaves the row of tabs; hiding the current one moves to the next
//    visible tab, running Click).
//  * Tabs may grow or shrink; a page beyond the count keeps its controls and is merely not shown.
class TabPage;
class TabControl : public Control {
public:
    TabControl(QWidget* parent, const QString& name, int tabs = 3);
    ~TabControl() override;
    int Tab() const { return tab_; }
    void setTab(int index);
    int Tabs() const { return count_; }
    void setTabs(int count);
    QString TabCaption(int index) const;
    void setTabCaption(int index, const QString& caption);
    bool TabEnabled(int index) const;
    void setTabEnabled(int index, bool on);
    bool TabVisible(int index) const;
    void setTabVisible(int index, bool on);
    // The container of page `index` (nullptr outside 0..Tabs-1).
    QWidget* page(int index) const;
    // Height of the row of tabs, in twips.
    int TabHeight() const;
    // The page that holds widget `w` (directly or deeper), or -1.
    int pageOf(const QWidget* w) const;
    // The position of tab `index` in pixels of innerWidget() (for tests that click a tab).
    QRect tabRect(int index) const;
    std::function<void(int previousTab)> Click;

private:
    void currentFromBar(int index);
    QTabWidget* tabs_;
    std::vector<TabPage*> pages_;
    std::vector<bool> enabled_, visible_;
    std::vector<QString> captions_;
    int count_ = 0;
    int tab_ = 0;
    bool syncing_ = false;
};

// ---- Shape and Line (windowless: mouse events pass through) -------------------------------------
enum ShapeKind : int {
    vbShapeRectangle = 0, vbShapeSquare = 1, vbShapeOval = 2, vbShapeCircle = 3,
    vbShapeRoundedRectangle = 4, vbShapeRoundedSquare = 5,
};
enum FillStyle : int {
    vbFSSolid = 0, vbFSTransparent = 1, vbHorizontalLine = 2, vbVerticalLine = 3, vbUpwardDiagonal = 4,
    vbDownwardDiagonal = 5, vbCross = 6, vbDiagonalCross = 7,
};

class Shape : public Control {
public:
    Shape(QWidget* parent, const QString& name, ShapeKind kind = vbShapeRectangle);
    ShapeKind Kind() const { return kind_; }
    void setKind(ShapeKind kind);
    int FillColor() const { return fillColor_; }
    void setFillColor(int color);
    int FillStyle() const { return fillStyle_; }
    void setFillStyle(int style);
    int BorderColor() const { return borderColor_; }
    void setBorderColor(int color);
    int BorderWidth() const { return borderWidth_; }
    void setBorderWidth(int pixels);
    int BackStyle() const { return backStyle_; }  // 0 transparent, 1 opaque (BackColor)
    void setBackStyle(int style);

protected:
    void paintEvent(QPaintEvent* e) override;
    void applyColors() override { update(); }

private:
    ShapeKind kind_;
    int fillColor_ = vbBlack;
    int fillStyle_ = vbFSTransparent;
    int borderColor_ = vbWindowText;
    int borderWidth_ = 1;
    int backStyle_ = 0;
};

class Line : public Control {
public:
    Line(QWidget* parent, const QString& name, double x1 = 0, double y1 = 0, double x2 = 0, double y2 = 0);
    // End points in the container's scale.
    double X1() const { return x1_ / containerScaleTwips(); }
    double Y1() const { return y1_ / containerScaleTwips(); }
    double X2() const { return x2_ / containerScaleTwips(); }
    double Y2() const { return y2_ / containerScaleTwips(); }
    void setX1(double v) { setPoints(v, Y1(), X2(), Y2()); }
    void setY1(double v) { setPoints(X1(), v, X2(), Y2()); }
    void setX2(double v) { setPoints(X1(), Y1(), v, Y2()); }
    void setY2(double v) { setPoints(X1(), Y1(), X2(), v); }
    void setPoints(double x1, double y1, double x2, double y2);
    int BorderColor() const { return borderColor_; }
    void setBorderColor(int color);
    int BorderWidth() const { return borderWidth_; }
    void setBorderWidth(int pixels);

protected:
    void paintEvent(QPaintEvent* e) override;
    void applyGeometry() override;

private:
    double x1_, y1_, x2_, y2_;  // twips
    int borderColor_ = vbWindowText;
    int borderWidth_ = 1;
};

// ---- PictureBox and Image -----------------------------------------------------------------------
// A picture box shows a picture and takes simple drawing (DrawSurface); controls may be placed in it.
class PictureBox : public Control, public DrawSurface {
public:
    PictureBox(QWidget* parent, const QString& name);
    const QPixmap& Picture() const { return picture_; }
    void setPicture(const QPixmap& picture);
    bool LoadPicture(const QString& file);  // false when the file cannot be read (the picture stays)
    double mouseUnitsPerPixel() const override { return static_cast<double>(twipsPerPixel) / scaleTwips(); }

protected:
    void paintEvent(QPaintEvent* e) override;
    int drawForeColor() const override { return ForeColor(); }
    QWidget* drawTarget() override { return this; }

private:
    QPixmap picture_;
};

class Image : public Control {
public:
    Image(QWidget* parent, const QString& name);
    const QPixmap& Picture() const { return picture_; }
    void setPicture(const QPixmap& picture);
    bool LoadPicture(const QString& file);  // false when the file cannot be read (the picture stays)
    // Without Stretch the image takes the picture's size; with it the picture fills the image.
    bool Stretch() const { return stretch_; }
    void setStretch(bool on);
    EventHandler Click;
    void routeMouse(QWidget* from, QMouseEvent* e) override;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QPixmap picture_;
    bool stretch_ = false;
    bool pressed_ = false;
};

// ---- scroll bars --------------------------------------------------------------------------------
// Change runs when Value changes from code, from an arrow or page click, or when a dragged thumb is
// released at a new value; Scroll runs while the thumb is dragged. Values from code are clamped to
// Min..Max. Min may be larger than Max (the bar then runs the other way).
class ScrollBar : public Control {
public:
    ScrollBar(QWidget* parent, const QString& name, Qt::Orientation orientation);
    int Value() const;
    void setValue(int value);
    int Min() const { return min_; }
    void setMin(int v);
    int Max() const { return max_; }
    void setMax(int v);
    int SmallChange() const;
    void setSmallChange(int v);
    int LargeChange() const;
    void setLargeChange(int v);
    EventHandler Change, Scroll;

private:
    void applyRange();
    void valueFromWidget(int v);
    QScrollBar* bar_;
    int min_ = 0, max_ = 32767;
    int lastChange_ = 0;
};

class HScrollBar : public ScrollBar {
public:
    HScrollBar(QWidget* parent, const QString& name) : ScrollBar(parent, name, Qt::Horizontal) {}
};
class VScrollBar : public ScrollBar {
public:
    VScrollBar(QWidget* parent, const QString& name) : ScrollBar(parent, name, Qt::Vertical) {}
};

// ---- menus --------------------------------------------------------------------------------------
// A top-level entry is made with the form, a sub-entry with its parent entry, in display order.
// Caption "-" makes a separator. Checked is shown only; a click does not toggle it.
class Menu {
public:
    Menu(Form& form, const QString& name, const QString& caption);
    Menu(Menu& parent, const QString& name, const QString& caption);
    ~Menu();
    Menu(const Menu&) = delete;
    Menu& operator=(const Menu&) = delete;

    QString Name() const { return name_; }
    QString Caption() const;
    void setCaption(const QString& caption);
    bool Checked() const { return checked_; }
    void setChecked(bool on);
    bool Enabled() const { return enabled_; }
    void setEnabled(bool on);
    bool Visible() const { return visible_; }
    void setVisible(bool on);
    int HelpContextID() const { return helpContextId_; }
    void setHelpContextID(int id) { helpContextId_ = id; }
    QAction* action() const { return action_; }
    // Runs Click as a user's choice would (for tests and for code that "clicks" a menu).
    void trigger();

    EventHandler Click;

private:
    QMenu* submenu();
    QString name_;
    QPointer<QAction> action_;
    QPointer<QMenu> submenu_;
    QWidget* owner_ = nullptr;  // the menu bar or the parent's QMenu
    bool checked_ = false, enabled_ = true, visible_ = true;
    int helpContextId_ = 0;
};

// ---- timer --------------------------------------------------------------------------------------
// Fires OnTimer every Interval ms while Enabled, on the program's pump clock: on a virtual pump when
// pump.now() passes the due time, on the real one from the event loop. Interval 0 never fires. Setting
// Enabled or Interval starts the period anew. A handler that pumps events is not re-entered.
// The pump must outlive the timer.
class Timer {
public:
    explicit Timer(Pump& pump, int intervalMs = 0, bool enabled = true);
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;
    int Interval() const { return interval_; }
    void setInterval(int ms);
    bool Enabled() const { return enabled_; }
    void setEnabled(bool on);
    EventHandler OnTimer;

private:
    void restart();
    void fire();
    Pump& pump_;
    int interval_;
    bool enabled_;
    bool firing_ = false;
    double due_ = 0;
    std::unique_ptr<QTimer> qtimer_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// ---- control arrays -----------------------------------------------------------------------------
// Reports a programming error (an index that is not in a control array): asserts in debug builds and
// logs otherwise. The count lets tests see it.
void controlArrayIndexError(const QString& name, int index);
int controlArrayIndexErrors();

// Elements keyed by integer index (sparse allowed), each named "Name(i)". The handlers below receive
// the element's index; the ones T has are wired when an element is loaded. Option buttons of one array
// form one group per container (see OptionButton). Elements are owned by the array; one deleted with
// its container (a frame that is itself an element of another array) leaves the array at once.
template <class T>
class ControlArray {
public:
    ControlArray(QWidget* parent, const QString& name) : parent_(parent), name_(name) {}
    ~ControlArray() {
        // A focused element loses its focus while the array is whole; the window going is not asked.
        GotFocus = LostFocus = nullptr;
        for (auto& kv : items_) kv.second.el->releaseFocus();
        for (auto& kv : items_) QObject::disconnect(kv.second.gone);
        delete fallback_.data();
    }
    ControlArray(const ControlArray&) = delete;
    ControlArray& operator=(const ControlArray&) = delete;

    // Creates element `index` (extra arguments go to T's constructor after parent and name); the
    // element goes into `parent` when given, else into the array's parent. Loading an existing index
    // is a programming error and returns the existing element.
    template <class... A>
    T& Load(int index, A&&... args) {
        return LoadInto(parent_, index, std::forward<A>(args)...);
    }
    template <class... A>
    T& LoadInto(QWidget* parent, int index, A&&... args) {
        if (auto it = items_.find(index); it != items_.end()) {
            controlArrayIndexError(name_, index);
            return *it->second.el;
        }
        auto el = std::make_unique<T>(parent, name_, std::forward<A>(args)...);
        el->setIndex(index);
        wire(*el, index);
        T& ref = *el;
        // Deleted with its container: the array lets go of it without deleting it again.
        auto gone = QObject::connect(&ref, &QObject::destroyed, [this, index] {
            if (auto it = items_.find(index); it != items_.end()) {
                (void)it->second.el.release();
                items_.erase(it);
            }
        });
        items_.emplace(index, Item{std::move(el), gone});
        return ref;
    }
    // Removes element `index`; unknown indexes are ignored.
    void Unload(int index) {
        auto it = items_.find(index);
        if (it == items_.end()) return;
        QObject::disconnect(it->second.gone);
        items_.erase(it);
    }

    bool exists(int index) const { return items_.count(index) != 0; }
    // The element; an unknown index is a programming error and gives an inert stand-in.
    T& at(int index) {
        if (auto it = items_.find(index); it != items_.end()) return *it->second.el;
        controlArrayIndexError(name_, index);
        if (!fallback_) {
            fallback_ = new T(parent_, name_);
            fallback_->makeInert();
        }
        return *fallback_;
    }
    T& operator()(int index) { return at(index); }
    int Count() const { return static_cast<int>(items_.size()); }
    int LBound() const { return items_.empty() ? 0 : items_.begin()->first; }
    int UBound() const { return items_.empty() ? -1 : items_.rbegin()->first; }
    std::vector<int> indexes() const {
        std::vector<int> v;
        for (const auto& kv : items_) v.push_back(kv.first);
        return v;
    }
    QString Name() const { return name_; }

    std::function<void(int index)> Click, Change, Scroll, GotFocus, LostFocus;
    std::function<void(int index, int& keyCode, int shift)> KeyDown, KeyUp;
    std::function<void(int index, int& keyAscii)> KeyPress;
    std::function<void(int index, int button, int shift, float x, float y)> MouseDown, MouseUp, MouseMove;

private:
    void wire(T& el, int i) {
        if constexpr (requires { el.Click = EventHandler(); }) el.Click = [this, i] { if (Click) Click(i); };
        if constexpr (requires { el.Change; }) el.Change = [this, i] { if (Change) Change(i); };
        if constexpr (requires { el.Scroll; }) el.Scroll = [this, i] { if (Scroll) Scroll(i); };
        el.GotFocus = [this, i] { if (GotFocus) GotFocus(i); };
        el.LostFocus = [this, i] { if (LostFocus) LostFocus(i); };
        el.KeyDown = [this, i](int& k, int s) { if (KeyDown) KeyDown(i, k, s); };
        el.KeyUp = [this, i](int& k, int s) { if (KeyUp) KeyUp(i, k, s); };
        el.KeyPress = [this, i](int& a) { if (KeyPress) KeyPress(i, a); };
        el.MouseDown = [this, i](int b, int s, float x, float y) { if (MouseDown) MouseDown(i, b, s, x, y); };
        el.MouseUp = [this, i](int b, int s, float x, float y) { if (MouseUp) MouseUp(i, b, s, x, y); };
        el.MouseMove = [this, i](int b, int s, float x, float y) { if (MouseMove) MouseMove(i, b, s, x, y); };
    }

    struct Item {
        std::unique_ptr<T> el;
        QMetaObject::Connection gone;
    };
    QWidget* parent_;
    QString name_;
    std::map<int, Item> items_;
    QPointer<T> fallback_;  // deleted with its container or by the array
};

}  // namespace plat
