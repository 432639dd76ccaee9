/*
 * Implements the Qt-backed controls. Each control wraps an inner Qt widget made with Hooked<...>
 * and passed to setInner, and it keeps its own copy of the value it reports (text_, value_,
 * listIndex_, tab_). It raises its Click, Change or Scroll callback only when a widget signal
 * moves that copy. Setters change the inner widget and let its signal feed back, while syncing_
 * flags mute that feedback during changes made by code. List controls share ListControl's
 * item-model bookkeeping, option buttons find their peers through an OptionGroup or their parent's
 * children, and Menu and Timer wrap a QAction and either a QTimer or a virtual Pump.
 */
#include "platform/Controls.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QStandardItemModel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTextCursor>
#include <QTimer>

#include <algorithm>

namespace plat {

namespace {

// Converts text to CR LF line ends, as the control reports it. fromCrLf turns CR LF and lone CR
// into LF, so "a\r\nb\rc" becomes "a\nb\nc".
QString toCrLf(QString s) { return s.replace(QLatin1Char('\n'), QLatin1String("\r\n")); }
QString fromCrLf(QString s) {
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

// 1 is right and 2 is centre; any other value is left. Every case is vertically centred.
Qt::Alignment qtAlignment(int a) {
    switch (a) {
    case 1: return Qt::AlignRight | Qt::AlignVCenter;
    case 2: return Qt::AlignHCenter | Qt::AlignVCenter;
    default: return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

// A left click that went down and came up inside the control.
bool clickReleased(QWidget* w, QMouseEvent* e, bool& pressed) {
    if (e->button() != Qt::LeftButton) return false;
    if (e->type() == QEvent::MouseButtonPress) {
        pressed = true;
        return false;
    }
    if (e->type() != QEvent::MouseButtonRelease || !pressed) return false;
    pressed = false;
    // The release counts only if the pointer is still inside the control, tested from the global
    // position rather than from the receiving widget's local one.
    return w->rect().contains(w->mapFromGlobal(e->globalPosition()).toPoint());
}

int g_indexErrors = 0;

}  // namespace

// Counts every bad index, warns, and asserts. Without NDEBUG the assert stops the program; with
// it, the caller carries on.
void controlArrayIndexError(const QString& name, int index) {
    ++g_indexErrors;
    qWarning("control array %s has no element %d", qPrintable(name), index);
    assert(!"control array index out of range");
}

int controlArrayIndexErrors() { return g_indexErrors; }

// ---- TextBox ------------------------------------------------------------------------------------
TextBox::TextBox(QWidget* parent, const QString& name, bool multiLine) : Control(parent, name) {
    // Exactly one of plain_ and line_ is set, and every TextBox method branches on line_
    // accordingly.
    setDefaultColors(vbWindowText, vbWindowBackground);
    if (multiLine) {
        auto* w = new Hooked<QPlainTextEdit>(this, this);
        plain_ = w;
        setInner(w);
        connect(w, &QPlainTextEdit::textChanged, this, [this] { textChangedByWidget(); });
    } else {
        auto* w = new Hooked<QLineEdit>(this, this);
        line_ = w;
        setInner(w);
        connect(w, &QLineEdit::textChanged, this, [this] { textChangedByWidget(); });
    }
}

// Multi-line text is reported with CR LF line ends.
QString TextBox::Text() const { return line_ ? line_->text() : toCrLf(plain_->toPlainText()); }

void TextBox::setText(const QString& text) {
    // An unchanged text is not written back, which avoids a textChanged round trip; a changed text
    // reaches Change through textChangedByWidget.
    if (text == Text()) return;
    if (line_) line_->setText(text);
    else plain_->setPlainText(fromCrLf(text));
}

// Fires Change only when the text differs from the last one reported, so signals that leave the
// text as it was are dropped.
void TextBox::textChangedByWidget() {
    const QString now = Text();
    if (now == text_) return;
    text_ = now;
    if (Change) Change();
}

void TextBox::setLocked(bool locked) {
    locked_ = locked;
    if (line_) line_->setReadOnly(locked);
    else plain_->setReadOnly(locked);
}

// Negative lengths become 0, meaning no limit, and a single-line box then gets 32767. A multi-line
// box only stores the number.
void TextBox::setMaxLength(int n) {
    maxLength_ = std::max(0, n);
    if (line_) line_->setMaxLength(maxLength_ > 0 ? maxLength_ : 32767);
}

int TextBox::SelStart() const {
    // Without a selection, the cursor position is the start.
    if (line_) return line_->hasSelectedText() ? line_->selectionStart() : line_->cursorPosition();
    return plain_->textCursor().selectionStart();
}

// Clamps to the text length, so 50 on "abc" puts the cursor at 3, and drops any selection.
void TextBox::setSelStart(int pos) {
    if (line_) {
        line_->setCursorPosition(std::clamp(pos, 0, static_cast<int>(line_->text().size())));
        line_->deselect();
        return;
    }
    QTextCursor c = plain_->textCursor();
    c.setPosition(std::clamp(pos, 0, static_cast<int>(plain_->toPlainText().size())));
    plain_->setTextCursor(c);
}

int TextBox::SelLength() const {
    if (line_) return static_cast<int>(line_->selectedText().size());
    const QTextCursor c = plain_->textCursor();
    return c.selectionEnd() - c.selectionStart();
}

// Selects from the current SelStart, clamped to the rest of the text. With "hello", start 2 and n
// 10, the selection is 3 characters.
void TextBox::setSelLength(int n) {
    const int start = SelStart();
    if (line_) {
        const int len = static_cast<int>(line_->text().size());
        line_->setSelection(start, std::clamp(n, 0, len - start));
        return;
    }
    const int len = static_cast<int>(plain_->toPlainText().size());
    QTextCursor c = plain_->textCursor();
    c.setPosition(start);
    c.setPosition(start + std::clamp(n, 0, len - start), QTextCursor::KeepAnchor);
    plain_->setTextCursor(c);
}

QString TextBox::SelText() const { return line_ ? line_->selectedText() : plain_->textCursor().selectedText(); }

void TextBox::setAlignment(int a) {
    alignment_ = a;
    if (line_) line_->setAlignment(qtAlignment(a));
}

// ---- Label --------------------------------------------------------------------------------------
Label::Label(QWidget* parent, const QString& name, const QString& caption) : Control(parent, name) {
    // Plain text, word-wrapped and top-aligned; setAlignment later changes only the horizontal
    // part and keeps the top edge.
    label_ = new Hooked<QLabel>(this, this);
    label_->setTextFormat(Qt::PlainText);
    label_->setWordWrap(true);
    label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setInner(label_);
    setCaption(caption);
}

void Label::setCaption(const QString& caption) {
    caption_ = caption;
    label_->setText(caption);
}

void Label::setAlignment(int a) {
    alignment_ = a;
    label_->setAlignment((qtAlignment(a) & Qt::AlignHorizontal_Mask) | Qt::AlignTop);
}

// Mouse events are first routed as for any control; then a left press and release inside the label
// raises Click.
void Label::routeMouse(QWidget* from, QMouseEvent* e) {
    Control::routeMouse(from, e);
    if (clickReleased(this, e, pressed_) && Click) Click();
}

// ---- CommandButton ------------------------------------------------------------------------------
CommandButton::CommandButton(QWidget* parent, const QString& name, const QString& caption) : Control(parent, name) {
    button_ = new Hooked<QPushButton>(this, caption, this);
    button_->setAutoDefault(false);
    setInner(button_);
    connect(button_, &QPushButton::clicked, this, [this] {
        if (Click) Click();
    });
}

// Clicks the button only while it is visible and enabled, and returns whether it did.
bool CommandButton::pressAsDefault() {
    if (!isVisible() || !isEnabled()) return false;
    button_->click();
    return true;
}

QString CommandButton::Caption() const { return button_->text(); }
void CommandButton::setCaption(const QString& caption) { button_->setText(caption); }

// ---- CheckBox -----------------------------------------------------------------------------------
namespace {
class CheckInner : public Hooked<QCheckBox> {
public:
    using Hooked::Hooked;

protected:
    // A click ticks a clear or grey box and clears a ticked one; grey is set only from code.
    void nextCheckState() override { setCheckState(checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked); }
};

class RadioInner : public Hooked<QRadioButton> {
public:
    using Hooked::Hooked;

protected:
    // A click selects; only another selection or code clears an option.
    void nextCheckState() override { setChecked(true); }
};
}  // namespace

CheckBox::CheckBox(QWidget* parent, const QString& name, const QString& caption) : Control(parent, name) {
    box_ = new CheckInner(this, caption, this);
    setInner(box_);
    // Every state change goes through stateFromWidget, which fires Click only when the mapped
    // value changes. This includes changes made by setValue, since setValue only sets the widget.
    connect(box_, &QCheckBox::stateChanged, this, [this] { stateFromWidget(); });
}

void CheckBox::stateFromWidget() {
    const Qt::CheckState s = box_->checkState();
    const int v = s == Qt::Checked ? vbChecked : s == Qt::PartiallyChecked ? vbGrayed : vbUnchecked;
    if (v == value_) return;
    value_ = v;
    if (Click) Click();
}

void CheckBox::setValue(int value) {
    // Values outside unchecked..grayed and the current value are ignored. For grey, tristate is
    // switched on first so that PartiallyChecked is accepted.
    if (value < vbUnchecked || value > vbGrayed || value == value_) return;
    if (value == vbGrayed) box_->setTristate(true);
    box_->setCheckState(value == vbChecked ? Qt::Checked : value == vbGrayed ? Qt::PartiallyChecked : Qt::Unchecked);
}

QString CheckBox::Caption() const { return box_->text(); }
void CheckBox::setCaption(const QString& caption) { box_->setText(caption); }

// ---- OptionButton -------------------------------------------------------------------------------
OptionGroup::~OptionGroup() {
    // Detaches the members so that they no longer point to the destroyed group.
    for (OptionButton* b : members_) b->group_ = nullptr;
}

OptionButton* OptionGroup::selected() const {
    for (OptionButton* b : members_)
        if (b->Value()) return b;
    return nullptr;
}

OptionButton::OptionButton(QWidget* parent, const QString& name, const QString& caption) : Control(parent, name) {
    radio_ = new RadioInner(this, caption, this);
    radio_->setAutoExclusive(false);  // the groups are ours
    setInner(radio_);
    connect(radio_, &QRadioButton::toggled, this, [this](bool on) { checkedByWidget(on); });
}

// Leaves its group, so the group's member list never holds a destroyed button.
OptionButton::~OptionButton() { setGroup(nullptr); }

void OptionButton::setGroup(OptionGroup* group) {
    // The button leaves its old group before joining the new one; a nullptr group leaves it
    // ungrouped.
    if (group_) std::erase(group_->members_, this);
    group_ = group;
    if (group_) group_->members_.push_back(this);
}

// Only sets the widget. The toggled signal reaches checkedByWidget, which updates value_, clears
// the peers and fires Click.
void OptionButton::setValue(bool value) {
    if (value == value_) return;
    radio_->setChecked(value);
}

namespace {
// Options of one array share a key; options outside arrays have none.
QString arrayKey(const OptionButton* b) { return b->Index() >= 0 ? b->Name() : QString(); }

// The option buttons among a container's direct children. The controls carry no meta-object of their own,
// so findChildren<OptionButton*> would hand back every control: the type is checked here.
std::vector<OptionButton*> optionChildren(const QWidget* container) {
    std::vector<OptionButton*> v;
    for (QWidget* w : container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (auto* b = dynamic_cast<OptionButton*>(w)) v.push_back(b);
    return v;
}
}  // namespace

// An explicit group gives its other members. Without a group, the peers are the ungrouped,
// non-inert option buttons with the same parent and the same array key, so array elements form one
// set and options outside arrays another.
std::vector<OptionButton*> OptionButton::groupPeers() const {
    std::vector<OptionButton*> peers;
    if (group_) {
        for (OptionButton* b : group_->members_)
            if (b != this) peers.push_back(b);
        return peers;
    }
    if (!parentWidget()) return peers;
    const QString key = arrayKey(this);
    for (OptionButton* b : optionChildren(parentWidget()))
        if (b != this && !b->group_ && !b->isInert() && arrayKey(b) == key) peers.push_back(b);
    return peers;
}

// Uses the same rule as groupPeers: the ungrouped, non-inert direct children of the container
// whose array key equals arrayName.
OptionButton* selectedOption(QWidget* container, const QString& arrayName) {
    container = Control::containerOf(container);
    if (!container) return nullptr;
    for (OptionButton* b : optionChildren(container))
        if (!b->group() && !b->isInert() && arrayKey(b) == arrayName && b->Value()) return b;
    return nullptr;
}

// Ignored while clearSilently runs and when nothing changes. Turning off only records the new
// value; turning on clears the peers without their Click and then fires this button's Click, so
// one selection raises one Click.
void OptionButton::checkedByWidget(bool on) {
    if (syncing_ || on == value_) return;
    value_ = on;
    if (!on) return;
    if (!isInert())
        for (OptionButton* b : groupPeers()) b->clearSilently();
    if (Click) Click();
}

// syncing_ stops the toggled signal from re-entering checkedByWidget, so the peer is cleared
// without a Click.
void OptionButton::clearSilently() {
    if (!value_) return;
    syncing_ = true;
    radio_->setChecked(false);
    value_ = false;
    syncing_ = false;
}

QString OptionButton::Caption() const { return radio_->text(); }
void OptionButton::setCaption(const QString& caption) { radio_->setText(caption); }

// ---- ListControl --------------------------------------------------------------------------------
void ListControl::AddItem(const QString& text, int index) {
    // An index outside 0..count appends, so -1 or 7 on a 3-entry list both insert at 3. The
    // selected index moves up when the new entry goes at or before it, which keeps the same entry
    // selected; syncing_ keeps model signals from reporting a choice.
    const int count = ListCount();
    if (index < 0 || index > count) index = count;
    entriesChanging();
    syncing_ = true;
    auto* item = new QStandardItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    model_->insertRow(index, item);
    syncing_ = false;
    if (listIndex_ >= index) ++listIndex_;
    newIndex_ = index;
    showListIndex();  // a combo box selects the first entry of an empty list; the system does not
    entriesChanged();
}

// Removing the selected entry leaves no selection (-1); removing an entry before it moves the
// selection down by one.
void ListControl::RemoveItem(int index) {
    if (index < 0 || index >= ListCount()) return;
    entriesChanging();
    syncing_ = true;
    model_->removeRow(index);
    syncing_ = false;
    if (index == listIndex_) listIndex_ = -1;
    else if (index < listIndex_) --listIndex_;
    showListIndex();
    entriesChanged();
}

// Empties the list and the selection without a Click; cleared() lets the subclass reset what it
// shows.
void ListControl::Clear() {
    syncing_ = true;
    model_->removeRows(0, model_->rowCount());
    syncing_ = false;
    listIndex_ = -1;
    newIndex_ = -1;
    showListIndex();
    cleared();
}

int ListControl::ListCount() const { return model_->rowCount(); }

QString ListControl::List(int index) const {
    return index >= 0 && index < ListCount() ? model_->item(index)->text() : QString();
}

// entryTextSet lets an editable combo box show the new text when that entry is the selected one.
void ListControl::setList(int index, const QString& text) {
    if (index < 0 || index >= ListCount()) return;
    model_->item(index)->setText(text);
    entryTextSet(index);
}

// Gives 0 for an index out of range and for an entry never given data.
int ListControl::ItemData(int index) const {
    return index >= 0 && index < ListCount() ? model_->item(index)->data(Qt::UserRole).toInt() : 0;
}

void ListControl::setItemData(int index, int value) {
    if (index >= 0 && index < ListCount()) model_->item(index)->setData(value, Qt::UserRole);
}

// Accepts -1 to clear the selection, and ignores out-of-range and unchanged values. Setting the
// index from code raises Click as a user choice does.
void ListControl::setListIndex(int index) {
    if (index < -1 || index >= ListCount() || index == listIndex_) return;
    listIndex_ = index;
    showListIndex();
    listIndexSet();
    if (Click) Click();
}

// Reached from widget signals; syncing_ drops those raised by showListIndex and by model edits.
void ListControl::chosenByUser(int index) {
    if (syncing_ || index == listIndex_) return;
    listIndex_ = index;
    if (Click) Click();
}

// ---- ComboBox -----------------------------------------------------------------------------------
ComboBox::ComboBox(QWidget* parent, const QString& name, ComboStyle style) : ListControl(parent, name), style_(style) {
    combo_ = new Hooked<QComboBox>(this, this);
    // The combo box's own model serves as the item model, so ListControl's edits go straight into
    // the drop-down.
    setItemModel(qobject_cast<QStandardItemModel*>(combo_->model()));
    if (style_ == vbComboDropdown) {
        combo_->setEditable(true);
        combo_->setInsertPolicy(QComboBox::NoInsert);
        combo_->setCompleter(nullptr);
        // Typing in the editable style raises Change, not Click, and leaves no entry selected.
        connect(combo_->lineEdit(), &QLineEdit::textEdited, this, [this] {
            listIndex_ = -1;  // typed text is no entry of the list
            if (Change) Change();
        });
    }
    setInner(combo_);
    showListIndex();
    connect(combo_, &QComboBox::activated, this, [this](int i) { chosenByUser(i); });
}

void ComboBox::showListIndex() {
    // syncing_ is raised around the call, so any choice it reports is dropped.
    syncing_ = true;
    combo_->setCurrentIndex(listIndex_);
    syncing_ = false;
}

// The shown text is saved before an entry is added or removed, and entriesChanged puts it back for
// the editable style, so model edits do not alter it.
void ComboBox::entriesChanging() { keepText_ = combo_->currentText(); }

void ComboBox::entriesChanged() {
    if (style_ == vbComboDropdown) combo_->setEditText(keepText_);
}

void ComboBox::entryTextSet(int index) {
    if (index == listIndex_ && style_ == vbComboDropdown) combo_->setEditText(List(index));
}

// The editable style shows the selected entry's text, or empty text when none is selected.
void ComboBox::listIndexSet() {
    if (style_ == vbComboDropdown) combo_->setEditText(listIndex_ >= 0 ? List(listIndex_) : QString());
}

void ComboBox::cleared() {
    if (style_ == vbComboDropdown) combo_->clearEditText();
}

// The editable style reports the edit text; the list styles report the selected entry's text,
// which is empty when nothing is selected.
QString ComboBox::Text() const {
    if (style_ == vbComboDropdown) return combo_->currentText();
    return List(listIndex_);
}

// List styles select an exactly matching entry and ignore text that is not in the list. The
// editable style shows the text, selects a matching entry or -1, and raises Change.
void ComboBox::setText(const QString& text) {
    if (style_ != vbComboDropdown) {
        const int i = combo_->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (i >= 0) setListIndex(i);
        return;
    }
    if (text == Text()) return;
    combo_->setEditText(text);
    listIndex_ = combo_->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (Change) Change();
}

// ---- ListBox ------------------------------------------------------------------------------------
ListBox::ListBox(QWidget* parent, const QString& name) : ListControl(parent, name) {
    list_ = new Hooked<QListView>(this, this);
    // The list box owns its model, parented to the view. Current-row changes, from the user or
    // from showListIndex, go to chosenByUser, where syncing_ filters out the latter.
    auto* model = new QStandardItemModel(list_);
    list_->setModel(model);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    setItemModel(model);
    setInner(list_);
    connect(list_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { chosenByUser(current.isValid() ? current.row() : -1); });
    connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (Scroll) Scroll();
    });
}

void ListBox::showListIndex() {
    syncing_ = true;
    list_->setCurrentIndex(listIndex_ >= 0 ? model_->index(listIndex_, 0) : QModelIndex());
    syncing_ = false;
}

// The row at the view's top-left pixel, or 0 when no row is shown there.
int ListBox::TopIndex() const {
    const QModelIndex i = list_->indexAt(QPoint(0, 0));
    return i.isValid() ? i.row() : 0;
}

// Scrolls so that the entry is at the top; out-of-range indexes are ignored.
void ListBox::setTopIndex(int index) {
    if (index >= 0 && index < ListCount()) list_->scrollTo(model_->index(index, 0), QAbstractItemView::PositionAtTop);
}

// ---- Frame --------------------------------------------------------------------------------------
Frame::Frame(QWidget* parent, const QString& name, const QString& caption) : Control(parent, name) {
    box_ = new Hooked<QGroupBox>(this, caption, this);
    setInner(box_);
    setFocusPolicy(Qt::NoFocus);
}

QString Frame::Caption() const { return box_->title(); }
void Frame::setCaption(const QString& caption) { box_->setTitle(caption); }
// Returns the inner group box as the widget that holds children, instead of the control itself.
QWidget* Frame::childContainer() { return box_; }

// ---- TabControl ---------------------------------------------------------------------------------
class TabPage : public QWidget {
public:
    explicit TabPage(QWidget* parent) : QWidget(parent) { setMouseTracking(true); }
};

namespace {
class TabInner : public Hooked<QTabWidget> {
public:
    TabInner(Control* owner, QWidget* parent) : Hooked<QTabWidget>(owner, parent) {
        setTabBar(new Hooked<QTabBar>(owner, this));
    }
};
}  // namespace

// pages_, captions_, enabled_ and visible_ cover every page ever made, while only count_ of them
// are in the widget. At least one page is made.
TabControl::TabControl(QWidget* parent, const QString& name, int tabs) : Control(parent, name) {
    tabs_ = new TabInner(this, this);
    tabs_->setUsesScrollButtons(true);
    setInner(tabs_);
    setTabs(std::max(1, tabs));
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int i) { currentFromBar(i); });
}

TabControl::~TabControl() {
    // Pages beyond the count are not in the tab widget; they go with the control all the same.
    for (TabPage* p : pages_)
        if (tabs_->indexOf(p) < 0) delete p;
}

// Grows the page lists to count, then takes pages above count out of the widget, keeping them
// hidden, and inserts missing ones with their remembered caption, enabled and visible state. Going
// from 5 to 3 drops pages 3 and 4, and going back to 5 restores them as they were. New pages are
// captioned "Tab i".
void TabControl::setTabs(int count) {
    if (count < 1) return;
    syncing_ = true;
    while (static_cast<int>(pages_.size()) < count) {
        const int i = static_cast<int>(pages_.size());
        pages_.push_back(new TabPage(tabs_));
        pages_.back()->setObjectName(QStringLiteral("%1.page(%2)").arg(Name()).arg(i));
        enabled_.push_back(true);
        visible_.push_back(true);
        captions_.push_back(QStringLiteral("Tab %1").arg(i));
    }
    while (count_ > count) {
        --count_;
        tabs_->removeTab(count_);
        pages_[count_]->hide();
    }
    while (count_ < count) {
        const int i = count_++;
        tabs_->insertTab(i, pages_[i], captions_[i]);
        tabs_->setTabEnabled(i, enabled_[i]);
        tabs_->setTabVisible(i, visible_[i]);
    }
    syncing_ = false;
    // The current page fell off the end: the widget moved on; report it like any other change.
    if (tabs_->currentIndex() != tab_) currentFromBar(tabs_->currentIndex());
}

void TabControl::setTab(int index) {
    if (index < 0 || index >= count_ || index == tab_) return;
    tabs_->setCurrentIndex(index);  // the widget's signal runs currentFromBar
}

// Click receives the previous tab. Calls while syncing_ is set, out of range or unchanged are
// ignored.
void TabControl::currentFromBar(int index) {
    if (syncing_ || index < 0 || index >= count_ || index == tab_) return;
    const int previous = tab_;
    tab_ = index;
    if (Click) Click(previous);
}

QString TabControl::TabCaption(int index) const {
    return index >= 0 && index < count_ ? captions_[index] : QString();
}

void TabControl::setTabCaption(int index, const QString& caption) {
    if (index < 0 || index >= count_) return;
    captions_[index] = caption;
    tabs_->setTabText(index, caption);
}

bool TabControl::TabEnabled(int index) const { return index >= 0 && index < count_ && enabled_[index]; }

void TabControl::setTabEnabled(int index, bool on) {
    if (index < 0 || index >= count_) return;
    enabled_[index] = on;
    // syncing_ keeps any move the widget makes here from being reported.
    syncing_ = true;
    tabs_->setTabEnabled(index, on);
    syncing_ = false;
    // Qt leaves a disabled current tab; the page stays shown, as the classic control does.
    if (tabs_->currentIndex() != tab_) {
        syncing_ = true;
        tabs_->setCurrentIndex(tab_);
        syncing_ = false;
    }
}

bool TabControl::TabVisible(int index) const { return index >= 0 && index < count_ && visible_[index]; }

// Hiding the current tab lets the widget move on, and that move is reported through currentFromBar
// once syncing_ is clear.
void TabControl::setTabVisible(int index, bool on) {
    if (index < 0 || index >= count_) return;
    visible_[index] = on;
    syncing_ = true;
    tabs_->setTabVisible(index, on);
    syncing_ = false;
    if (tabs_->currentIndex() != tab_) currentFromBar(tabs_->currentIndex());
}

QWidget* TabControl::page(int index) const {
    return index >= 0 && index < count_ ? pages_[index] : nullptr;
}

// Height of the tab strip, in twips.
int TabControl::TabHeight() const { return static_cast<int>(twipsFromPixels(tabs_->tabBar()->sizeHint().height())); }

// Walks up from w towards this control and returns the index of the first ancestor that is one of
// the count_ pages, or -1.
int TabControl::pageOf(const QWidget* w) const {
    for (; w && w != this; w = w->parentWidget())
        for (int i = 0; i < count_; ++i)
            if (w == pages_[i]) return i;
    return -1;
}

// The tab's rectangle mapped into the tab widget's coordinates rather than the bar's, or empty for
// an unknown index.
QRect TabControl::tabRect(int index) const {
    if (index < 0 || index >= count_) return {};
    QTabBar* bar = tabs_->tabBar();
    const QRect r = bar->tabRect(index);
    return QRect(bar->mapTo(tabs_, r.topLeft()), r.size());
}

// ---- Shape --------------------------------------------------------------------------------------
Shape::Shape(QWidget* parent, const QString& name, ShapeKind kind) : Control(parent, name), kind_(kind) {
    // Mouse events pass through the shape to whatever lies beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    lower();  // windowless: beneath the other controls
}

void Shape::setKind(ShapeKind kind) { kind_ = kind, update(); }
void Shape::setFillColor(int color) { fillColor_ = color, update(); }
void Shape::setFillStyle(int style) { fillStyle_ = style, update(); }
void Shape::setBorderColor(int color) { borderColor_ = color, update(); }
// Negative widths become 0, which draws no border.
void Shape::setBorderWidth(int pixels) { borderWidth_ = std::max(0, pixels), update(); }
void Shape::setBackStyle(int style) { backStyle_ = style, update(); }

// The rectangle is inset by half the border width so that the stroke stays inside the widget.
// Square kinds are centred on the shorter side, so 100 by 60 with border 2 gives a 58-pixel
// square. The back colour is painted first when backStyle_ is 1, and then fill and border are
// drawn in one pass.
void Shape::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = QGuiApplication::palette();
    const double half = borderWidth_ / 2.0;
    QRectF r = QRectF(rect()).adjusted(half, half, -half, -half);
    if (kind_ == vbShapeSquare || kind_ == vbShapeCircle || kind_ == vbShapeRoundedSquare) {
        const double side = std::min(r.width(), r.height());
        r = QRectF(r.center().x() - side / 2, r.center().y() - side / 2, side, side);
    }
    auto draw = [&](QPainter& painter) {
        switch (kind_) {
        case vbShapeOval:
        case vbShapeCircle: painter.drawEllipse(r); break;
        case vbShapeRoundedRectangle:
        case vbShapeRoundedSquare: {
            // The corner radius is a sixth of the shorter side.
            const double radius = std::min(r.width(), r.height()) / 6;
            painter.drawRoundedRect(r, radius, radius);
            break;
        }
        default: painter.drawRect(r); break;
        }
    };
    p.setPen(Qt::NoPen);
    if (backStyle_ == 1) {
        p.setBrush(colorFromWin(BackColor(), pal));
        draw(p);
    }
    static const Qt::BrushStyle patterns[] = {Qt::SolidPattern, Qt::NoBrush, Qt::HorPattern, Qt::VerPattern,
                                              Qt::BDiagPattern, Qt::FDiagPattern, Qt::CrossPattern,
                                              Qt::DiagCrossPattern};
    // FillStyle 0..7 picks a brush pattern; any other value draws no fill.
    const Qt::BrushStyle bs = fillStyle_ >= 0 && fillStyle_ <= 7 ? patterns[fillStyle_] : Qt::NoBrush;
    p.setBrush(QBrush(colorFromWin(fillColor_, pal), bs));
    // With border width 0 the pen stays NoPen, so only the fill is drawn.
    if (borderWidth_ > 0) p.setPen(QPen(colorFromWin(borderColor_, pal), borderWidth_));
    draw(p);
}

// ---- Line ---------------------------------------------------------------------------------------
Line::Line(QWidget* parent, const QString& name, double x1, double y1, double x2, double y2)
    : Control(parent, name) {
    // The end points are stored in twips: each number in the container's scale is multiplied by
    // containerScaleTwips().
    const int st = containerScaleTwips();
    x1_ = x1 * st, y1_ = y1 * st, x2_ = x2 * st, y2_ = y2 * st;
    setAttribute(Qt::WA_TransparentForMouseEvents);
    lower();
    applyGeometry();
}

void Line::setPoints(double x1, double y1, double x2, double y2) {
    const int st = containerScaleTwips();
    x1_ = x1 * st, y1_ = y1 * st, x2_ = x2 * st, y2_ = y2 * st;
    applyGeometry();
    update();
}

void Line::setBorderColor(int color) { borderColor_ = color, update(); }
void Line::setBorderWidth(int pixels) {
    // The width is at least 1 pixel, and the geometry grows with it so that the stroke is not
    // clipped.
    borderWidth_ = std::max(1, pixels);
    applyGeometry();
    update();
}

// The widget spans both end points plus a margin of width+1 pixels on each side. Points (10,10)
// and (40,20) with width 1 give x 8, y 8, 35 by 15.
void Line::applyGeometry() {
    const int pad = borderWidth_ + 1;
    const int ax = pixelsFromTwips(x1_), ay = pixelsFromTwips(y1_), bx = pixelsFromTwips(x2_), by = pixelsFromTwips(y2_);
    setGeometry(std::min(ax, bx) - pad, std::min(ay, by) - pad, std::abs(ax - bx) + 2 * pad + 1,
                std::abs(ay - by) + 2 * pad + 1);
}

// The end points are converted from twips to pixels and shifted by the widget's own top-left,
// since the painter works in widget coordinates.
void Line::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(QPen(colorFromWin(borderColor_, QGuiApplication::palette()), borderWidth_));
    const QPointF origin = geometry().topLeft();
    p.drawLine(QPointF(x1_ / twipsPerPixel, y1_ / twipsPerPixel) - origin,
               QPointF(x2_ / twipsPerPixel, y2_ / twipsPerPixel) - origin);
}

// ---- PictureBox and Image -----------------------------------------------------------------------
PictureBox::PictureBox(QWidget* parent, const QString& name) : Control(parent, name) { setMouseTracking(true); }

void PictureBox::setPicture(const QPixmap& picture) {
    picture_ = picture;
    update();
}

// Returns false and keeps the current picture when the file cannot be loaded.
bool PictureBox::LoadPicture(const QString& file) {
    QPixmap pm;
    if (!pm.load(file)) return false;
    setPicture(pm);
    return true;
}

// The picture is drawn unscaled at the top-left, and paintDrawing then paints over it.
void PictureBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (!picture_.isNull()) p.drawPixmap(0, 0, picture_);
    paintDrawing(p, QGuiApplication::palette());
}

Image::Image(QWidget* parent, const QString& name) : Control(parent, name) { setMouseTracking(true); }

// Without stretch, the control resizes to the picture's size converted to its units and rounded.
// With stretch, the control keeps its size and paintEvent scales the picture.
void Image::setPicture(const QPixmap& picture) {
    picture_ = picture;
    if (!stretch_ && !picture_.isNull())
        Move(Left(), Top(), static_cast<int>(std::lround(unitsFromPixels(picture_.width()))),
             static_cast<int>(std::lround(unitsFromPixels(picture_.height()))));
    update();
}

bool Image::LoadPicture(const QString& file) {
    QPixmap pm;
    if (!pm.load(file)) return false;
    setPicture(pm);
    return true;
}

// Re-applies the current picture, so turning stretch off resizes the control to it.
void Image::setStretch(bool on) {
    stretch_ = on;
    setPicture(picture_);
}

void Image::paintEvent(QPaintEvent*) {
    if (picture_.isNull()) return;
    QPainter p(this);
    if (stretch_) p.drawPixmap(rect(), picture_);
    else p.drawPixmap(0, 0, picture_);
}

void Image::routeMouse(QWidget* from, QMouseEvent* e) {
    Control::routeMouse(from, e);
    if (clickReleased(this, e, pressed_) && Click) Click();
}

// ---- scroll bars --------------------------------------------------------------------------------
ScrollBar::ScrollBar(QWidget* parent, const QString& name, Qt::Orientation orientation) : Control(parent, name) {
    bar_ = new Hooked<QScrollBar>(this, orientation, this);
    setInner(bar_);
    // The range comes from min_ and max_, and the steps and value start at 1 and 0; lastChange_
    // matches that value, so no Change is pending.
    applyRange();
    bar_->setSingleStep(1);
    bar_->setPageStep(1);
    bar_->setValue(0);
    lastChange_ = bar_->value();
    connect(bar_, &QScrollBar::valueChanged, this, [this](int v) { valueFromWidget(v); });
    // Releasing the thumb raises one Change if the value moved since the last one reported.
    connect(bar_, &QScrollBar::sliderReleased, this, [this] {
        if (bar_->value() == lastChange_) return;
        lastChange_ = bar_->value();
        if (Change) Change();
    });
}

int ScrollBar::Value() const { return bar_->value(); }

void ScrollBar::setValue(int value) {
    // Clamps within the range however min_ and max_ are ordered, so min 10, max 0 and value 20
    // give 10.
    bar_->setValue(std::clamp(value, std::min(min_, max_), std::max(min_, max_)));
}

// Changes during a drag raise only Scroll; other changes (keys, clicks, setValue) raise Change
// once per new value.
void ScrollBar::valueFromWidget(int v) {
    if (bar_->isSliderDown()) {
        if (Scroll) Scroll();
        return;
    }
    if (v == lastChange_) return;
    lastChange_ = v;
    if (Change) Change();
}

void ScrollBar::setMin(int v) {
    min_ = v;
    applyRange();
}

void ScrollBar::setMax(int v) {
    max_ = v;
    applyRange();
}

// Qt needs min <= max, so a reversed range such as Min 100, Max 0 is set as 0..100 with inverted
// appearance, which places 100 at the start.
void ScrollBar::applyRange() {
    bar_->setRange(std::min(min_, max_), std::max(min_, max_));
    const bool reversed = min_ > max_;
    bar_->setInvertedAppearance(reversed);
    // Up, Page Up and the wheel turned up move a vertical bar's thumb up: Qt's vertical bar does that
    // only with its controls inverted, a horizontal one's Left and Right without.
    bar_->setInvertedControls(bar_->orientation() == Qt::Vertical ? !reversed : reversed);
}

int ScrollBar::SmallChange() const { return bar_->singleStep(); }
// Steps below 1 are raised to 1.
void ScrollBar::setSmallChange(int v) { bar_->setSingleStep(std::max(1, v)); }
int ScrollBar::LargeChange() const { return bar_->pageStep(); }
void ScrollBar::setLargeChange(int v) { bar_->setPageStep(std::max(1, v)); }

// ---- Menu ---------------------------------------------------------------------------------------
Menu::Menu(Form& form, const QString& name, const QString& caption) : name_(name) {
    // A top-level menu adds its action to the form's menu bar, which is the action's parent.
    QMenuBar* bar = form.menuBar();
    owner_ = bar;
    action_ = new QAction(caption, bar);
    bar->addAction(action_);
    action_->setObjectName(name);
    // Qt toggles a checkable action before triggered; the action is set back to checked_, so only
    // setChecked moves the mark, and then Click runs.
    QObject::connect(action_, &QAction::triggered, action_, [this] {
        if (action_->isCheckable()) action_->setChecked(checked_);
        if (Click) Click();
    });
}

Menu::Menu(Menu& parent, const QString& name, const QString& caption) : name_(name) {
    QMenu* m = parent.submenu();
    owner_ = m;
    // A caption of "-" makes a separator instead of an item.
    if (caption == QLatin1String("-")) {
        action_ = m->addSeparator();
    } else {
        action_ = new QAction(caption, m);
        m->addAction(action_);
    }
    action_->setObjectName(name);
    QObject::connect(action_, &QAction::triggered, action_, [this] {
        if (action_->isCheckable()) action_->setChecked(checked_);  // the checkmark is the code's to set
        if (Click) Click();
    });
}

// Deletes the submenu before the action that shows it.
Menu::~Menu() {
    delete submenu_.data();
    delete action_.data();
}

// Created on first use, titled with the action's caption and attached to the action, so an item
// becomes a submenu when its first child is made.
QMenu* Menu::submenu() {
    if (!submenu_) {
        submenu_ = new QMenu(action_->text(), owner_);
        action_->setMenu(submenu_.data());
    }
    return submenu_;
}

QString Menu::Caption() const { return action_ ? action_->text() : QString(); }

void Menu::setCaption(const QString& caption) {
    if (!action_) return;
    action_->setText(caption);
    if (submenu_) submenu_->setTitle(caption);
}

// Makes the action checkable on first use; checked_ is remembered for the trigger handler.
void Menu::setChecked(bool on) {
    checked_ = on;
    if (!action_) return;
    action_->setCheckable(true);
    action_->setChecked(on);
}

void Menu::setEnabled(bool on) {
    enabled_ = on;
    if (action_) action_->setEnabled(on);
}

void Menu::setVisible(bool on) {
    visible_ = on;
    if (action_) action_->setVisible(on);
}

// Triggers only while the menu is enabled and visible.
void Menu::trigger() {
    if (action_ && enabled_ && visible_) action_->trigger();
}

// ---- Timer --------------------------------------------------------------------------------------
Timer::Timer(Pump& pump, int intervalMs, bool enabled) : pump_(pump), interval_(intervalMs), enabled_(enabled) {
    // With a virtual pump, the timer is a poller that fires once the pump's time reaches due_;
    // otherwise a QTimer drives it. The poller's weak copy of alive_ expires with the timer, so a
    // poll after destruction does nothing.
    if (pump_.isVirtual()) {
        std::weak_ptr<bool> alive = alive_;
        pump_.addPoller(this, [this, alive](double now) {
            if (alive.expired() || !enabled_ || interval_ <= 0 || firing_ || now < due_) return;
            // The next due time counts from the poll time, so interval 250 polled at 10.3 s gives
            // 10.55 s.
            due_ = now + interval_ / 1000.0;
            fire();
        });
    } else {
        qtimer_ = std::make_unique<QTimer>();
        QObject::connect(qtimer_.get(), &QTimer::timeout, qtimer_.get(), [this] { fire(); });
    }
    restart();
}

Timer::~Timer() { pump_.removePollers(this); }

// Changing the interval, as with changing enabled, restarts the count from now.
void Timer::setInterval(int ms) {
    interval_ = ms;
    restart();
}

void Timer::setEnabled(bool on) {
    enabled_ = on;
    restart();
}

void Timer::restart() {
    if (qtimer_) {
        if (enabled_ && interval_ > 0) qtimer_->start(interval_);
        else qtimer_->stop();
        return;
    }
    // In virtual mode, restarting sets the next due time one interval from the pump's current
    // time.
    due_ = pump_.now() + interval_ / 1000.0;
}

void Timer::fire() {
    // firing_ blocks re-entry while OnTimer runs, and a disabled timer or one with no positive
    // interval does not fire.
    if (firing_ || !enabled_ || interval_ <= 0) return;
    std::weak_ptr<bool> alive = alive_;
    firing_ = true;
    if (OnTimer) OnTimer();
    if (!alive.expired()) firing_ = false;  // the handler may have destroyed the timer
}

}  // namespace plat
