/*
 * Turns a table of control rows into live controls. build walks the rows in order, resolves each
 * row's container through containerFor, creates the control through create and make, and applies
 * the row's placement, caption, font and flags with apply. It then records the control in entries_
 * and in the byName_ index, keyed by objectName. find and rowOf read that index, so they see only
 * controls whose rows succeeded. Array elements are made through the table's ControlArray holders,
 * single controls directly with their container as Qt parent, and a failing row is reported and
 * skipped while later rows go on.
 */
#include "platform/ControlTable.h"

namespace plat {

namespace {

// Builds the key used by byName_ and in messages: index -1 gives the bare name, and index 2 of
// "CV_Txt" gives "CV_Txt(2)". Any negative index counts as no index.
QString objectNameOf(const QString& name, int index) {
    return index < 0 ? name : QStringLiteral("%1(%2)").arg(name).arg(index);
}

// Reports a bad row both as a warning and through controlArrayIndexError, so bad rows are counted
// and asserted on like a bad array index.
void rowError(const ControlRow& row, const char* why) {
    qWarning("control table: %s at %s", why, qPrintable(objectNameOf(row.name, row.index)));
    controlArrayIndexError(row.name, row.index);
}

}  // namespace

ControlTable::ControlTable(QWidget* root) : root_(root) {}

void ControlTable::reportUnknown(const QString& name) {
    qWarning("control table: no control %s of the type asked for", qPrintable(name));
}

ControlTable::~ControlTable() = default;

// The QPointer in the entry yields nullptr once the control has been destroyed, even though its
// key stays in byName_.
Control* ControlTable::find(const QString& name, int index) const {
    const auto it = byName_.find(objectNameOf(name, index));
    return it == byName_.end() ? nullptr : entries_[*it].control.data();
}

// Checks that the entry under the control's objectName holds this very control, so a control that
// merely shares another's objectName gets no row.
const ControlRow* ControlTable::rowOf(const Control* c) const {
    if (!c) return nullptr;
    const auto it = byName_.find(c->objectName());
    if (it == byName_.end() || entries_[*it].control != c) return nullptr;
    return &entries_[*it].row;
}

// An empty `in` means the root; otherwise the container must come from an earlier row. A tab
// control gives its page numbered `page` (nullptr when out of range), and any other control serves
// only when no page was asked for.
QWidget* ControlTable::containerFor(const ControlRow& row) const {
    if (row.in.isEmpty()) return root_;
    Control* c = find(row.in, row.inIndex);
    if (!c) return nullptr;
    if (auto* tab = dynamic_cast<TabControl*>(c)) return tab->page(row.page);
    return row.page < 0 ? c : nullptr;  // a page of something that has none
}

// Rows are handled one at a time and in order, so a row may name as its container, or as an UpDown
// buddy, only a control made by an earlier row or an earlier call. The key check keeps names
// unique across calls.
void ControlTable::build(std::span<const ControlRow> rows) {
    for (const ControlRow& row : rows) {
        const QString key = objectNameOf(row.name, row.index);
        if (row.name.isEmpty() || byName_.contains(key)) {
            rowError(row, "no name or made twice");
            continue;
        }
        QWidget* container = containerFor(row);
        if (!container) {
            rowError(row, "unknown container");
            continue;
        }
        // create gives nullptr when an array already holds elements of another type, or for a kind
        // outside its switch.
        Control* c = create(row, container);
        if (!c) {
            rowError(row, "kind differs from its array");
            continue;
        }
        apply(*c, row);
        // The position is recorded before push_back, so the stored number equals the new entry's
        // place in entries_.
        byName_.insert(key, static_cast<int>(entries_.size()));
        entries_.push_back({c, row});
    }
}

// The lambda picks the constructor arguments after (container, name) by type. A TabControl row
// with style 0 and caption "A|B|C" gets 3 pages, a Line gets its four Place numbers as end points,
// and an UpDown gets the earlier text box whose objectName is its caption.
template <class T>
Control* ControlTable::make(const ControlRow& row, QWidget* container) {
    auto args = [&]() {
        if constexpr (std::is_same_v<T, TextBox>) return std::tuple(row.style == 1);
        else if constexpr (std::is_same_v<T, ComboBox>) return std::tuple(static_cast<ComboStyle>(row.style));
        else if constexpr (std::is_same_v<T, Shape>) return std::tuple(static_cast<ShapeKind>(row.style));
        else if constexpr (std::is_same_v<T, TabControl>)
            return std::tuple(row.style > 0 ? row.style : static_cast<int>(row.caption.split('|').size()));
        else if constexpr (std::is_same_v<T, Line>)
            return std::tuple(double(row.at.left), double(row.at.top), double(row.at.width), double(row.at.height));
        else if constexpr (std::is_same_v<T, UpDown>) return std::tuple(dynamic_cast<TextBox*>(find(row.caption)));
        else if constexpr (std::is_constructible_v<T, QWidget*, QString, QString>) return std::tuple(row.caption);
        else return std::tuple();
    }();
    // Without an index the control is created directly with its container as parent. With one it
    // becomes element `index` of the array `name`, made through array<T>, which creates the array
    // on first use.
    if (row.index < 0)
        return std::apply([&](auto&&... a) -> Control* { return new T(container, row.name, a...); }, args);
    auto it = arrays_.find(row.name);
    if (it != arrays_.end() && !dynamic_cast<Holder<T>*>(it->second.get())) return nullptr;
    ControlArray<T>& arr = array<T>(row.name);
    return std::apply([&](auto&&... a) -> Control* { return &arr.LoadInto(container, row.index, a...); }, args);
}

Control* ControlTable::create(const ControlRow& row, QWidget* container) {
    switch (row.kind) {
    case Kind::TextBox: return make<TextBox>(row, container);
    case Kind::Label: return make<Label>(row, container);
    case Kind::CommandButton: return make<CommandButton>(row, container);
    case Kind::CheckBox: return make<CheckBox>(row, container);
    case Kind::OptionButton: return make<OptionButton>(row, container);
    case Kind::ComboBox: return make<ComboBox>(row, container);
    case Kind::ListBox: return make<ListBox>(row, container);
    case Kind::Frame: return make<Frame>(row, container);
    case Kind::PictureBox: return make<PictureBox>(row, container);
    case Kind::Image: return make<Image>(row, container);
    case Kind::Shape: return make<Shape>(row, container);
    case Kind::Line: return make<Line>(row, container);
    case Kind::HScrollBar: return make<HScrollBar>(row, container);
    case Kind::VScrollBar: return make<VScrollBar>(row, container);
    case Kind::TabControl: return make<TabControl>(row, container);
    case Kind::UpDown: return make<UpDown>(row, container);
    }
    return nullptr;
}

// A Line is not moved, since its geometry comes from its end points in the constructor. Font, tip,
// help id and the disabled or hidden state are set only when they differ from the defaults, so
// unset fields leave the control's own values. A Label's alignment is always set from style.
void ControlTable::apply(Control& c, const ControlRow& row) {
    if (row.kind != Kind::Line) c.Move(row.at.left, row.at.top, row.at.width, row.at.height);
    if (!row.caption.isEmpty()) {
        if (auto* t = dynamic_cast<TextBox*>(&c)) t->setText(row.caption);
        else if (auto* cb = dynamic_cast<ComboBox*>(&c)) cb->setText(row.caption);
        else if (auto* tab = dynamic_cast<TabControl*>(&c)) {
            // Each part between '|' captions one page in order, and setTabCaption ignores parts
            // beyond the page count. For example, style 2 with "A|B|C" captions only two pages.
            const QStringList captions = row.caption.split('|');
            for (int i = 0; i < captions.size(); ++i) tab->setTabCaption(i, captions[i]);
        }
    }
    if (auto* l = dynamic_cast<Label*>(&c)) l->setAlignment(row.style);
    if (!row.font.name.isEmpty()) c.setFontName(row.font.name);
    if (row.font.size > 0) c.setFontSize(row.font.size);
    if (row.font.bold) c.setFontBold(true);
    if (!row.tip.isEmpty()) c.setToolTipText(row.tip);
    if (row.help) c.setHelpContextID(row.help);
    if (!row.enabled) c.setEnabled(false);
    if (!row.visible) c.setVisible(false);
}

}  // namespace plat
