// The declarative builder: rows create, name and place controls; the table owns the arrays.
#include "platform/ControlTable.h"
#include "support/Input.h"

#include <QApplication>
#include <gtest/gtest.h>

using namespace plat;

namespace {

class TableForm : public Form {
public:
    // Passing the form gives the table the parent for rows with no .in: the test below finds the
    // tab control directly on f.canvas(). As a member, the table is destroyed before the Form
    // base's destructor runs, and the last test relies on that teardown deleting nothing twice.
    ControlTable table{this};
};

using testsupport::mouseClick;

// A cut of a tabbed editor: pages, frames per row, arrays spread over frames, CV and bit per row.
std::vector<ControlRow> editorRows() {
    // Each row makes one control. A row with .index joins the array of that name. .in names the
    // container and .page picks a tab page. .at is in the window code's units: the test expects
    // CV29_Bit_Chk(5) at {150, 600, 3000, 300} to come out as QRect(10, 40, 200, 20), each value
    // divided by 15.
    std::vector<ControlRow> rows = {
        {.kind = Kind::TabControl, .name = "CVTab", .at = {120, 120, 12000, 8000},
         .caption = "Adressen/Einst.|Fahren/Bremsen|Mapping"},
        {.kind = Kind::Frame, .name = "OptFrame", .in = "CVTab", .page = 0, .at = {120, 120, 6000, 3000},
         .caption = "Optionen:"},
        {.kind = Kind::CheckBox, .name = "CV29_Bit_Chk", .index = 0, .in = "OptFrame", .at = {150, 300, 3000, 300},
         .caption = "Fahrtrichtung tauschen", .cv = 29, .bit = 0},
        {.kind = Kind::CheckBox, .name = "CV29_Bit_Chk", .index = 5, .in = "OptFrame", .at = {150, 600, 3000, 300},
         .caption = "benutzen", .cv = 29, .bit = 5, .role = 2},
        {.kind = Kind::TextBox, .name = "CV_Txt", .index = 1, .in = "CVTab", .page = 0, .at = {6300, 300, 900, 300},
         .cv = 1},
        {.kind = Kind::UpDown, .name = "UpDownCV1", .in = "CVTab", .page = 0, .at = {7200, 300, 255, 300},
         .caption = "CV_Txt(1)"},
        {.kind = Kind::TextBox, .name = "KomTxt", .in = "CVTab", .page = 0, .at = {150, 3300, 6000, 900},
         .caption = "Kommentar", .style = 1},
        {.kind = Kind::ComboBox, .name = "CV148Combo", .in = "CVTab", .page = 1, .at = {150, 150, 1500, 300},
         .font = {.name = "Arial", .size = 10, .bold = true}, .style = vbComboDropdownList, .tip = "Funktionstaste",
         .help = 100190, .cv = 148},
        {.kind = Kind::Shape, .name = "CV30_Bit_Shape", .index = 2, .in = "CVTab", .page = 0,
         .at = {6300, 900, 300, 300}, .style = vbShapeCircle, .visible = false, .cv = 30, .bit = 2},
        {.kind = Kind::Line, .name = "Line1", .in = "CVTab", .page = 2, .at = {0, 150, 3000, 150}},
        {.kind = Kind::Label, .name = "Label6", .in = "CVTab", .page = 2, .at = {150, 300, 1500, 300},
         .caption = "Software-Ver:", .style = 1, .enabled = false},
    };
    // Two mapping rows: a frame each with a direction option group (an array spread over the frames).
    for (int r = 0; r < 2; ++r) {
        // Frame4 is itself an array, one element per mapping row, placed 3000 units apart.
        rows.push_back({.kind = Kind::Frame, .name = "Frame4", .index = r, .in = "CVTab", .page = 2,
                        .at = {150 + r * 3000, 900, 2800, 1200}, .caption = "Fahrtrichtung:"});
        const char* captions[] = {"rückwärts", "vorwärts", "beliebig"};
        // Option indexes run on across frames (3*r+k), so frame 0 holds FROpt 0..2 and frame 1
        // holds 3..5. .inIndex picks which Frame4 element contains them.
        for (int k = 0; k < 3; ++k)
            rows.push_back({.kind = Kind::OptionButton, .name = "FROpt", .index = 3 * r + k, .in = "Frame4",
                            .inIndex = r, .at = {150, 240 + k * 300, 2400, 300}, .caption = captions[k],
                            .role = r});
    }
    // Eleven fixed rows plus two frames of four rows each: nineteen rows in all, the count the
    // first test compares entries() against.
    return rows;
}

TEST(ControlTable, RowsCreateNameAndPlaceControls) {
    TableForm f;
    // Each test builds from a fresh editorRows() list, so no state passes between tests.
    f.table.build(editorRows());
    auto& t = f.table;
    auto* tab = t.get<TabControl>("CVTab");
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->Tabs(), 3);
    EXPECT_EQ(tab->TabCaption(2), "Mapping");
    EXPECT_EQ(tab->parentWidget(), f.canvas());

    auto* frame = t.get<Frame>("OptFrame");
    ASSERT_NE(frame, nullptr);
    // pageOf reports the tab page a control was put on, here page 0 from the frame's row.
    EXPECT_EQ(tab->pageOf(frame), 0);
    auto& bits = t.array<CheckBox>("CV29_Bit_Chk");
    EXPECT_EQ(bits.indexes(), std::vector<int>({0, 5}));
    // An array element's object name carries its index in parentheses.
    EXPECT_EQ(bits(5).objectName(), "CV29_Bit_Chk(5)");
    // Controls placed in a frame go into its childContainer, not into the frame widget itself.
    EXPECT_EQ(bits(5).parentWidget(), frame->childContainer());
    EXPECT_EQ(bits(5).geometry(), QRect(10, 40, 200, 20));
    EXPECT_EQ(bits(0).Caption(), "Fahrtrichtung tauschen");
    // rowOf hands back the row a control was made from, so window code can read its cv, bit and
    // role.
    ASSERT_NE(t.rowOf(&bits(5)), nullptr);
    EXPECT_EQ(t.rowOf(&bits(5))->cv, 29);
    EXPECT_EQ(t.rowOf(&bits(5))->bit, 5);
    EXPECT_EQ(t.rowOf(&bits(5))->role, 2);

    EXPECT_TRUE(t.array<TextBox>("CV_Txt")(1).Visible());
    // For a TextBox, style 1 turns on MultiLine and the caption becomes its initial Text.
    EXPECT_TRUE(t.get<TextBox>("KomTxt")->MultiLine());
    EXPECT_EQ(t.get<TextBox>("KomTxt")->Text(), "Kommentar");
    auto* combo = t.get<ComboBox>("CV148Combo");
    EXPECT_EQ(combo->Style(), vbComboDropdownList);
    EXPECT_EQ(tab->pageOf(combo), 1);
    EXPECT_TRUE(combo->font().bold());
    EXPECT_EQ(combo->font().pointSizeF(), 10);
    EXPECT_EQ(combo->ToolTipText(), "Funktionstaste");
    EXPECT_EQ(combo->HelpContextID(), 100190);
    auto& shape = t.array<Shape>("CV30_Bit_Shape")(2);
    EXPECT_EQ(shape.Kind(), vbShapeCircle);
    EXPECT_FALSE(shape.Visible());
    auto* line = t.get<Line>("Line1");
    EXPECT_EQ(line->X2(), 3000);
    EXPECT_EQ(line->Y1(), 150);
    auto* label = t.get<Label>("Label6");
    // For a Label, style 1 becomes its Alignment.
    EXPECT_EQ(label->Alignment(), 1);
    EXPECT_FALSE(label->Enabled());
    // An UpDown's caption names its buddy, including the array index "CV_Txt(1)".
    EXPECT_EQ(t.get<UpDown>("UpDownCV1")->Buddy(), &t.array<TextBox>("CV_Txt")(1));

    // Every row made one control, in row order.
    EXPECT_EQ(t.entries().size(), editorRows().size());
    // The tab control is the first row, so it is the first entry.
    EXPECT_EQ(t.entries().front().control, tab);
    // FROpt(4) is 3*1+1, so it sits in Frame4(1).
    EXPECT_EQ(t.find("FROpt", 4)->parentWidget(), t.find("Frame4", 1)->childContainer());
}

// A window's code that asks for a control the rows did not make (a typo, another type) is told at once,
// like a bad row, and gets an inert stand-in instead of a null pointer that crashes at first use.
TEST(ControlTable, AnUnknownSingleControlIsReportedAndGivesAStandIn) {
    TableForm f;
    f.table.build(editorRows());
    const struct {
        const char* name;
        const char* why;
    } cases[] = {
        {"Label7", "no such name"},
        {"CVTab", "another type"},
        {"CV_Txt", "an array, not a single control"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // In a debug build the bad lookup aborts with a message containing "index". Otherwise the
        // body runs: the lookup still returns a usable Label, counts one error, adds no entry, and
        // is not what find returns for that name.
        EXPECT_DEBUG_DEATH(
            {
                const int errors = controlArrayIndexErrors();
                const std::size_t made = f.table.entries().size();
                Label* l = f.table.get<Label>(c.name);
                ASSERT_NE(l, nullptr);
                l->setCaption("x");
                EXPECT_EQ(controlArrayIndexErrors(), errors + 1);
                EXPECT_EQ(f.table.entries().size(), made);
                EXPECT_NE(f.table.find(c.name), l);
            },
            "index");
    }
    // A lookup of the right name and type gives the very control find returns.
    EXPECT_EQ(f.table.get<TabControl>("CVTab"), f.table.find("CVTab")) << "a known one is unchanged";
}

TEST(ControlTable, HandlersAndGroupsWorkThroughRealEvents) {
    TableForm f;
    f.table.build(editorRows());
    auto& fr = f.table.array<OptionButton>("FROpt");
    auto& bits = f.table.array<CheckBox>("CV29_Bit_Chk");
    QList<int> clicks;
    fr.Click = [&](int i) { clicks << i; };
    bits.Click = [&](int i) { clicks << 100 + i; };
    auto* spin = f.table.get<UpDown>("UpDownCV1");
    auto& cv1 = f.table.array<TextBox>("CV_Txt")(1);
    // The form is shown and switched to page 2 so the mapping-page options are visible and receive
    // the real mouse clicks.
    f.Show();
    f.table.get<TabControl>("CVTab")->setTab(2);

    mouseClick(fr(1).innerWidget(), QPoint(5, 5));
    mouseClick(fr(3).innerWidget(), QPoint(5, 5));
    mouseClick(fr(2).innerWidget(), QPoint(5, 5));
    // Each array Click handler receives the clicked element's index.
    EXPECT_EQ(clicks, QList<int>({1, 3, 2}));
    // fr(1) and fr(2) share Frame4(0), fr(3) is in Frame4(1). After the clicks 1, 3, 2, frame 0
    // holds 2 and frame 1 holds 3, so fr(1) is off.
    EXPECT_FALSE(fr(1).Value()) << "one group per frame";
    EXPECT_TRUE(fr(3).Value());
    EXPECT_TRUE(fr(2).isVisible());

    // The CV29 check boxes are on page 0, so that page must be shown before clicking them.
    f.table.get<TabControl>("CVTab")->setTab(0);
    mouseClick(bits(5).innerWidget(), QPoint(5, 5));
    // The bits handler adds 100 to the index, so clicking bit 5 records 105.
    EXPECT_EQ(clicks.last(), 105);
    spin->setMax(255);
    cv1.setText("41");
    // One step up from the buddy's 41 writes 42 back into CV_Txt(1); the maximum of 255 keeps 42
    // in range.
    spin->up();
    EXPECT_EQ(cv1.Text(), "42");
}

TEST(ControlTable, BadRowsAreReportedAndSkipped) {
    TableForm f;
    const int errors = controlArrayIndexErrors();
    // Four of the six rows are bad. Only the first Lbl and Arr(0) are made, so two entries and
    // four counted errors remain, and Arr keeps its one check box.
    EXPECT_DEBUG_DEATH(
        {
            f.table.build(std::vector<ControlRow>{
                {.kind = Kind::Label, .name = "Lbl"},
                {.kind = Kind::Label, .name = "Lbl"},                       // made twice
                {.kind = Kind::Label, .name = "Inside", .in = "NoFrame"},  // unknown container
                {.kind = Kind::CheckBox, .name = "Arr", .index = 0},
                {.kind = Kind::Label, .name = "Arr", .index = 1},  // another kind in one array
                {.kind = Kind::Label, .name = "OnPage", .in = "Lbl", .page = 1},  // a label has no pages
            });
            EXPECT_EQ(f.table.entries().size(), 2u);
            EXPECT_EQ(controlArrayIndexErrors(), errors + 4);
            EXPECT_EQ(f.table.array<CheckBox>("Arr").Count(), 1);
        },
        "index");
}

TEST(ControlTable, ArraysInsideArrayElementsGoInAnyOrder) {
    // Frames of one array hold the options of another; removing a frame takes its options with it, and
    // the table's end deletes nothing twice (the sanitizer build checks).
    auto f = std::make_unique<TableForm>();
    f->table.build(editorRows());
    auto& frames = f->table.array<Frame>("Frame4");
    auto& fr = f->table.array<OptionButton>("FROpt");
    // Unloading Frame4(0) also removes FROpt 0..2, which were inside it, leaving indexes 3, 4 and
    // 5 and making find("FROpt", 0) return null.
    frames.Unload(0);
    EXPECT_EQ(fr.indexes(), std::vector<int>({3, 4, 5}));
    EXPECT_EQ(f->table.find("FROpt", 0), nullptr);
    // Destroying the form now ends the table while Frame4(1) and its options still live; a double
    // deletion here would show in the sanitizer build.
    f.reset();
}

}  // namespace
