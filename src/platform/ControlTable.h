#pragma once
// Windows as data: a table of rows, one per control, that creates, names and places the controls of a
// window, so that a window of several hundred controls reads as a table and its code stays handlers.
//
//   static const std::vector<plat::ControlRow> rows = {
//       {.kind = Kind::TabControl, .name = "CVTab", .at = {120, 120, 11000, 7000},
//        .caption = "Adressen/Einst.|Fahren/Bremsen|Motor"},
//       {.kind = Kind::Frame, .name = "OptFrame", .in = "CVTab", .page = 0, .at = {120, 120, 4000, 2000},
//        .caption = "Optionen:"},
//       {.kind = Kind::CheckBox, .name = "CV29_Bit_Chk", .index = 0, .in = "OptFrame",
//        .at = {120, 240, 3600, 255}, .caption = "Fahrtrichtung tauschen", .cv = 29, .bit = 0},
//   };
//   table.build(rows);
//   CV29_Bit_Chk = &table.array<plat::CheckBox>("CV29_Bit_Chk");
//   CV29_Bit_Chk->Click = [this](int i) { CV29_Bit_Chk_Click(i); };   // handlers stay member functions
//
// Rows are created in order, so a container comes before the controls in it. A row with an index makes
// element `index` of the control array `name` (objectName "Name(i)"); without one, the single control
// `name`. The table owns the arrays; single controls belong to their containers, as Qt has it. A bad row
// (unknown container, a name made twice, a kind that differs from an earlier element of its array) is a
// programming error: reported like a bad array index and skipped.
#include "platform/Controls.h"
#include "platform/UpDown.h"

#include <QHash>
#include <QPointer>

#include <map>
#include <memory>
#include <span>
#include <vector>

namespace plat {

enum class Kind {
    TextBox, Label, CommandButton, CheckBox, OptionButton, ComboBox, ListBox, Frame, PictureBox, Image,
    Shape, Line, HScrollBar, VScrollBar, TabControl, UpDown,
};

struct FontSpec {
    QString name{};    // empty: the container's font
    double size = 0;   // points; 0: the default size
    bool bold = false;
};

// Position and size in the form's scale; width/height -1 keep the control's own. A Line's four numbers
// are its end points x1, y1, x2, y2.
struct Place {
    int left = 0, top = 0, width = -1, height = -1;
};

struct ControlRow {
    Kind kind = Kind::Label;
    QString name{};
    int index = -1;       // >= 0: element of the control array `name`
    QString in{};         // the container (a Frame, PictureBox or TabControl made by an earlier row); empty: the form
    int inIndex = -1;     // the container's index when it is an array element
    int page = -1;        // the page when the container is a tab control
    Place at{};
    // Caption, or the text of a text box or combo box. A tab control takes its page captions separated
    // by "|"; an UpDown the objectName of its buddy text box ("CVAdrTxt", "CV_Txt(1)"), made by an earlier row.
    QString caption{};
    FontSpec font{};
    // By kind: TextBox 1 = multi-line; Label alignment (0 left, 1 right, 2 centre); ComboBox ComboStyle;
    // Shape ShapeKind; TabControl the number of pages (0: as many as captions). Others: unused.
    int style = 0;
    bool visible = true;
    bool enabled = true;
    QString tip{};        // ToolTipText
    int help = 0;         // HelpContextID
    // What the window binds the control to: a CV (or another number of the window's own) and its bit,
    // and a role of the window's choosing (a feature group, a column). -1 / 0: none.
    int cv = -1;
    int bit = -1;
    int role = 0;
};

class ControlTable {
public:
    // root: the form (or any container) that rows without `in` go into.
    explicit ControlTable(QWidget* root);
    ~ControlTable();
    ControlTable(const ControlTable&) = delete;
    ControlTable& operator=(const ControlTable&) = delete;

    // Creates the rows' controls; may be called again with more rows.
    void build(std::span<const ControlRow> rows);

    struct Entry {
        QPointer<Control> control;
        ControlRow row;
    };
    // Every control made, in the order of the rows.
    const std::vector<Entry>& entries() const { return entries_; }
    // The control of name (and index), or nullptr.
    Control* find(const QString& name, int index = -1) const;
    // The row a control was made from, or nullptr.
    const ControlRow* rowOf(const Control* c) const;

    // A single control. A name the rows did not make as a control of that type (a typo in a window's code)
    // is reported like a bad row and gives an inert stand-in, so the window's first construction names it.
    template <class T>
    T* get(const QString& name) {
        if (auto* c = dynamic_cast<T*>(find(name))) return c;
        reportUnknown(name);
        strays_.push_back(std::make_unique<Holder<T>>(root_, name));
        return &static_cast<Holder<T>*>(strays_.back().get())->array.at(-1);
    }
    // A control array made by the rows (an empty one when no row made it yet). Asking with another type
    // than the rows made is a programming error and gives an empty stand-in.
    template <class T>
    ControlArray<T>& array(const QString& name) {
        auto it = arrays_.find(name);
        if (it == arrays_.end())
            it = arrays_.emplace(name, std::make_unique<Holder<T>>(root_, name)).first;
        if (auto* h = dynamic_cast<Holder<T>*>(it->second.get())) return h->array;
        controlArrayIndexError(name, -1);
        strays_.push_back(std::make_unique<Holder<T>>(root_, name));
        return static_cast<Holder<T>*>(strays_.back().get())->array;
    }

private:
    struct HolderBase {
        virtual ~HolderBase() = default;
    };
    template <class T>
    struct Holder : HolderBase {
        Holder(QWidget* parent, const QString& name) : array(parent, name) {}
        ControlArray<T> array;
    };

    Control* create(const ControlRow& row, QWidget* container);
    template <class T>
    Control* make(const ControlRow& row, QWidget* container);
    QWidget* containerFor(const ControlRow& row) const;
    static void reportUnknown(const QString& name);
    void apply(Control& c, const ControlRow& row);

    QWidget* root_;
    std::map<QString, std::unique_ptr<HolderBase>> arrays_;
    std::vector<std::unique_ptr<HolderBase>> strays_;
    std::vector<Entry> entries_;
    QHash<QString, int> byName_;  // objectName -> entries_ position
};

}  // namespace plat
