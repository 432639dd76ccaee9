/*
 * Drives the platform layer's forms and controls through their calls and through synthetic key and
 * mouse events, and checks the values and the order of handler calls that result. RecForm writes
 * its form-level handlers into one string list, and recordKeys adds a control's key handlers to
 * the same list, so a single comparison shows whether the form or the control saw a key first.
 * Most tests build a RecForm, place controls with Move in twips, call Show so the widgets are laid
 * out, and assign handler lambdas before the step they watch. Grouping of option buttons, tab
 * pages, scale modes and the virtual timer pump each get their own tests.
 */
#include "platform/Controls.h"
#include "platform/Pumps.h"
#include "platform/UpDown.h"
#include "support/Input.h"

#include <QApplication>
#include <QAbstractItemView>
#include <QComboBox>
#include <QFontInfo>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTabBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace plat;

namespace {

using testsupport::sendKey;
using testsupport::sendMouse;

// The position is in the target widget's own pixels.
void click(QWidget* w, QPoint pos) { testsupport::mouseClick(w, pos); }

// A window that records its events.
class RecForm : public Form {
public:
    using Form::Form;
    // Each form handler appends one line here; tests compare the whole list, so the order counts.
    QStringList log;
    int loads = 0, activations = 0;
    // Written back through each handler's cancel argument; a non-zero value stops the close at
    // that step.
    int cancelQuery = 0, cancelUnload = 0;
    // Stays -1 until a QueryUnload has run.
    int lastUnloadMode = -1;
    // While this is 0, the check only turns 0 into 0, so nothing is swallowed.
    int zeroKeyAscii = 0;   // a character the preview swallows
    bool upperCase = false;  // the preview turns letters to capitals

    void Form_Load() override { ++loads; }
    void Form_Activate() override { ++activations; }
    void Form_QueryUnload(int& cancel, int mode) override {
        lastUnloadMode = mode;
        log << "QueryUnload";
        cancel = cancelQuery;
    }
    void Form_Unload(int& cancel) override {
        log << "Unload";
        cancel = cancelUnload;
    }
    void Form_KeyDown(int& code, int shift) override { log << QStringLiteral("Form_KeyDown %1 %2").arg(code).arg(shift); }
    void Form_KeyUp(int& code, int shift) override { log << QStringLiteral("Form_KeyUp %1 %2").arg(code).arg(shift); }
    // ascii comes by reference. Writing 0 cancels the character, and subtracting 32 turns 'a' (97)
    // into 'A' (65). The control sees the changed value.
    void Form_KeyPress(int& ascii) override {
        log << QStringLiteral("Form_KeyPress %1").arg(ascii);
        if (ascii == zeroKeyAscii) ascii = 0;
        if (upperCase && ascii >= 'a' && ascii <= 'z') ascii -= 32;
    }
    // x and y come in the form's scale; at 15 twips a pixel, pixel 110 arrives as 1650.
    void Form_MouseDown(int button, int, float x, float y) override {
        log << QStringLiteral("Form_MouseDown %1 %2 %3").arg(button).arg(x).arg(y);
    }
};

// log is captured by reference, so it must outlive the control's handlers; name is copied.
void recordKeys(Control& c, QStringList& log, const QString& name) {
    c.KeyDown = [&log, name](int& k, int s) { log << QStringLiteral("%1_KeyDown %2 %3").arg(name).arg(k).arg(s); };
    c.KeyUp = [&log, name](int& k, int s) { log << QStringLiteral("%1_KeyUp %2 %3").arg(name).arg(k).arg(s); };
    c.KeyPress = [&log, name](int& a) { log << QStringLiteral("%1_KeyPress %2").arg(name).arg(a); };
}

// ---- text box -----------------------------------------------------------------------------------

TEST(Forms, TextBoxChangeRunsOnlyOnRealChanges) {
    // Single-line and multi-line boxes must keep the same Change rules.
    for (bool multiLine : {false, true}) {
        RecForm f;
        TextBox t(&f, "Txt", multiLine);
        int changes = 0;
        t.Change = [&] { ++changes; };
        const struct {
            const char* text;
            int changesAfter;
        } steps[] = {{"", 0}, {"12", 1}, {"12", 1}, {"3", 2}, {"", 3}, {"", 3}};
        for (const auto& s : steps) {
            t.setText(s.text);
            EXPECT_EQ(t.Text(), s.text);
            EXPECT_EQ(changes, s.changesAfter) << "multiLine " << multiLine << " text '" << s.text << "'";
        }
        // Typing counts as well.
        sendKey(t.innerWidget(), Qt::Key_7, "7");
        EXPECT_EQ(t.Text(), "7");
        EXPECT_EQ(changes, 4);
    }
}

TEST(Forms, MultiLineTextBoxUsesCrLf) {
    RecForm f;
    TextBox t(&f, "KomTxt", true);
    int changes = 0;
    t.Change = [&] { ++changes; };
    // Text hands back CRLF line ends.
    t.setText("a\r\nb");
    EXPECT_EQ(t.Text(), "a\r\nb");
    t.setText("a\nb");  // the same text with another line end is no change
    EXPECT_EQ(changes, 1);
}

// Both setters clamp into the text: start 99 becomes 5 (the length) with no room left, so the
// length becomes 0; start -4 becomes 0, so length 99 covers "Hallo". MaxLength 3 cuts "123456" to
// "123".
TEST(Forms, TextBoxSelectionIsClampedToTheText) {
    RecForm f;
    TextBox t(&f, "Txt");
    t.setText("Hallo");
    t.setSelStart(1);
    t.setSelLength(3);
    EXPECT_EQ(t.SelStart(), 1);
    EXPECT_EQ(t.SelLength(), 3);
    EXPECT_EQ(t.SelText(), "all");
    t.setSelStart(99);
    t.setSelLength(99);
    EXPECT_EQ(t.SelStart(), 5);
    EXPECT_EQ(t.SelLength(), 0);
    t.setSelStart(-4);
    t.setSelLength(99);
    EXPECT_EQ(t.SelText(), "Hallo");
    t.setMaxLength(3);
    t.setText("123456");
    EXPECT_EQ(t.Text(), "123");
}

// ---- keys ---------------------------------------------------------------------------------------

TEST(Forms, KeyPreviewLetsTheFormSeeKeysFirst) {
    // With preview on, each phase reaches the form before the control, in the order KeyDown,
    // KeyPress, KeyUp. The key '5' has code 53 and shift 0.
    RecForm f;
    TextBox t(&f, "SpeedTxt");
    recordKeys(t, f.log, "SpeedTxt");
    f.setKeyPreview(true);
    f.Show();
    sendKey(t.innerWidget(), Qt::Key_5, "5");
    EXPECT_EQ(f.log, QStringList({"Form_KeyDown 53 0", "SpeedTxt_KeyDown 53 0", "Form_KeyPress 53",
                                  "SpeedTxt_KeyPress 53", "Form_KeyUp 53 0", "SpeedTxt_KeyUp 53 0"}));
    EXPECT_EQ(t.Text(), "5");

    f.log.clear();
    // The keypad plus reports key code 107 to the form.
    sendKey(t.innerWidget(), Qt::Key_Plus, "+", Qt::KeypadModifier);
    EXPECT_EQ(f.log.first(), "Form_KeyDown 107 0");

    // Without preview the control alone sees its keys.
    f.setKeyPreview(false);
    f.log.clear();
    // F1 carries no character, so no KeyPress lines appear.
    sendKey(t.innerWidget(), Qt::Key_F1);
    EXPECT_EQ(f.log, QStringList({"SpeedTxt_KeyDown 112 0", "SpeedTxt_KeyUp 112 0"}));
}

// The preview sets '5' to 0, so the box stays empty and the control gets no KeyPress, though its
// KeyUp still runs. It turns 'a' into 'A' (65) before the control inserts it.
TEST(Forms, KeyPreviewCanCancelOrChangeACharacter) {
    RecForm f;
    TextBox t(&f, "Txt");
    recordKeys(t, f.log, "Txt");
    f.setKeyPreview(true);
    f.zeroKeyAscii = '5';
    f.upperCase = true;
    f.Show();
    sendKey(t.innerWidget(), Qt::Key_5, "5");
    EXPECT_EQ(t.Text(), "");
    EXPECT_FALSE(f.log.contains("Txt_KeyPress 53"));
    EXPECT_TRUE(f.log.contains("Txt_KeyUp 53 0"));  // only the character is cancelled
    sendKey(t.innerWidget(), Qt::Key_A, "a");
    EXPECT_EQ(t.Text(), "A");
    EXPECT_TRUE(f.log.contains("Txt_KeyPress 65"));
}

// Sent to the form itself: '<' gives key code 226 for KeyDown and KeyUp, and character 60 for
// KeyPress.
TEST(Forms, KeysWithoutAFocusedControlGoToTheForm) {
    RecForm f;  // KeyPreview off
    f.Show();
    sendKey(&f, Qt::Key_Less, "<");
    EXPECT_EQ(f.log, QStringList({"Form_KeyDown 226 0", "Form_KeyPress 60", "Form_KeyUp 226 0"}));
}

// ---- check box, option buttons, combo box -------------------------------------------------------

TEST(Forms, CheckBoxClickRunsWhenTheValueChanges) {
    RecForm f;
    CheckBox c(&f, "FXChk", "F0");
    c.Move(0, 0, 1500, 300);
    f.Show();
    QStringList log;
    c.Click = [&] { log << QStringLiteral("Click %1").arg(c.Value()); };
    c.MouseUp = [&](int b, int, float x, float y) { log << QStringLiteral("MouseUp %1 %2 %3 %4").arg(b).arg(c.Value()).arg(x).arg(y); };
    // Each row sets a value and expects the value read back and the Click count. Setting 1 twice
    // clicks once, and 2 is kept. 7 and -1 are ignored, leaving 2 with no Click.
    const struct {
        int set;
        int value;
        int clicks;
    } steps[] = {{1, 1, 1}, {1, 1, 1}, {0, 0, 2}, {2, 2, 3}, {7, 2, 3}, {-1, 2, 3}, {0, 0, 4}};
    for (const auto& s : steps) {
        c.setValue(s.set);
        EXPECT_EQ(c.Value(), s.value) << "set " << s.set;
        EXPECT_EQ(log.size(), s.clicks) << "set " << s.set;
    }
    // A mouse click: the value changes, Click runs, then MouseUp sees the new value (twips).
    log.clear();
    // Pixel (5, 6) at 15 twips a pixel reaches MouseUp as 75, 90, with button 1.
    click(c.innerWidget(), QPoint(5, 6));
    EXPECT_EQ(log, QStringList({"Click 1", "MouseUp 1 1 75 90"}));
}

TEST(Forms, OptionButtonsOfAnArrayExcludeEachOther) {
    RecForm f;
    ControlArray<OptionButton> opt(&f, "KennOpt");
    // Load(i) creates element i; each one is moved 300 twips below the one before.
    for (int i : {0, 1, 2}) opt.Load(i).Move(0, i * 300, 1500, 300);
    f.Show();
    QList<int> clicks;
    opt.Click = [&](int i) { clicks << i; };
    auto values = [&] { return QList<bool>{opt(0).Value(), opt(1).Value(), opt(2).Value()}; };

    EXPECT_EQ(values(), QList<bool>({false, false, false}));  // none selected is allowed
    opt(1).setValue(true);
    EXPECT_EQ(values(), QList<bool>({false, true, false}));
    opt(2).setValue(true);
    EXPECT_EQ(values(), QList<bool>({false, false, true}));
    // Only the element switched on runs Click; the one cleared by it runs none.
    EXPECT_EQ(clicks, QList<int>({1, 2}));  // the cleared one runs no Click
    opt(2).setValue(true);
    EXPECT_EQ(clicks, QList<int>({1, 2}));
    opt(2).setValue(false);
    EXPECT_EQ(values(), QList<bool>({false, false, false}));
    EXPECT_EQ(selectedOption(&f, "KennOpt"), nullptr);

    click(opt(0).innerWidget(), QPoint(5, 5));
    // A second click on a selected option leaves it on and adds no Click, so the list ends with a
    // single 0.
    click(opt(0).innerWidget(), QPoint(5, 5));  // a second click does not clear it
    EXPECT_EQ(values(), QList<bool>({true, false, false}));
    EXPECT_EQ(clicks, QList<int>({1, 2, 0}));

    // A stand-alone option is in no group.
    OptionButton lone(&f, "LoneOpt");
    // lone is outside the array's group, so opt(0) stays on.
    lone.setValue(true);
    EXPECT_TRUE(opt(0).Value());
}

// Groups form per container and array. A container's plain options are one group, and an array
// forms one group in each container that holds its elements.
TEST(Forms, OptionButtonsAreGroupedByContainer) {
    RecForm f;
    Frame left(&f, "Frame4", "Fahrtrichtung:");
    Frame right(&f, "Frame5", "Lok-Fahroption:");
    // Plain options: one group per container.
    OptionButton a(&left, "RueckOpt"), b(&left, "VorOpt"), c(&right, "StehtOpt"), d(&right, "FaehrtOpt");
    left.Move(0, 0, 3000, 3000);
    right.Move(3000, 0, 3000, 3000);
    // b gets a place so that the click below lands on it.
    b.Move(150, 450, 1500, 300);
    // One array spread over the two frames: one group per frame, apart from the frame's plain options.
    ControlArray<OptionButton> fr(&f, "FROpt");
    // LoadInto puts element i into the given frame, though the array belongs to f.
    for (int i : {0, 1, 2}) fr.LoadInto(&left, i);
    for (int i : {3, 4, 5}) fr.LoadInto(&right, i);
    // A second array in the left frame is a group of its own.
    ControlArray<OptionButton> bits(&f, "CV102_Bit3_Opt");
    for (int i : {0, 1}) bits.LoadInto(&left, i);
    f.Show();

    a.setValue(true);
    c.setValue(true);
    fr(1).setValue(true);
    fr(4).setValue(true);
    bits(0).setValue(true);
    EXPECT_TRUE(a.Value() && c.Value() && fr(1).Value() && fr(4).Value() && bits(0).Value());

    // Choosing b clears a only; the right frame's c keeps its value.
    click(b.innerWidget(), QPoint(5, 5));  // the user picks the other one of the frame
    EXPECT_FALSE(a.Value());
    EXPECT_TRUE(c.Value()) << "another container's group";
    fr(2).setValue(true);
    EXPECT_FALSE(fr(1).Value());
    EXPECT_TRUE(fr(4).Value()) << "the same array in another frame";
    EXPECT_TRUE(bits(0).Value()) << "another array in the same frame";
    EXPECT_TRUE(b.Value()) << "the frame's plain options";
    // With a name, selectedOption returns that array's selected element in the container; without
    // one, it returns the selected plain option.
    EXPECT_EQ(selectedOption(&left, "FROpt"), &fr(2));
    EXPECT_EQ(selectedOption(&right, "FROpt"), &fr(4));
    EXPECT_EQ(selectedOption(&left), &b);
    EXPECT_EQ(selectedOption(&right), &c);
}

// 128 options in four rows of 32 share one container. setGroup puts each row into its own
// OptionGroup, so the rows select independently.
TEST(Forms, ExplicitGroupsSplitOneArrayInOneContainer) {
    RecForm f;
    ControlArray<OptionButton> out(&f, "S1_OutOpt");
    OptionGroup servo[4];
    for (int i = 0; i < 128; ++i) {
        out.Load(i, QString::number(i % 32)).Move((i % 32) * 300, (i / 32) * 300, 300, 300);
        out(i).setGroup(&servo[i / 32]);
    }
    f.Show();
    QList<int> clicks;
    out.Click = [&](int i) { clicks << i; };
    // 26 and 5 share group 0, so 5 clears 26. Group 2's 95 is replaced by the click on 70. 32 and
    // 127 stay, so the selection is {5, 32, 70, 127}. Every element switched on is logged in
    // Clicks.
    for (int i : {26, 32, 95, 127, 5}) out(i).setValue(true);
    click(out(70).innerWidget(), QPoint(5, 5));
    QList<int> selected;
    for (int i = 0; i < 128; ++i)
        if (out(i).Value()) selected << i;
    EXPECT_EQ(selected, QList<int>({5, 32, 70, 127}));
    EXPECT_EQ(clicks, QList<int>({26, 32, 95, 127, 5, 70}));
    EXPECT_EQ(servo[2].selected(), &out(70));

    // Leaving the explicit group puts the element back into its container's group.
    out(127).setGroup(nullptr);
    // Both 127 and 0 now belong to the container's group, so selecting 0 clears 127. 5 stays in
    // group 0 and keeps its value.
    out(0).setGroup(nullptr);
    out(0).setValue(true);
    EXPECT_FALSE(out(127).Value());
    EXPECT_TRUE(out(5).Value());
}

TEST(Forms, ComboBoxListIndexAndClick) {
    // Both the editable and the list-only style must follow the same rules.
    for (ComboStyle style : {vbComboDropdown, vbComboDropdownList}) {
        RecForm f;
        ComboBox c(&f, "CV148Combo", style);
        QStringList log;
        c.Click = [&] { log << QStringLiteral("Click %1").arg(c.ListIndex()); };
        c.Change = [&] { log << "Change"; };
        for (const char* s : {"-", "F0", "F1"}) c.AddItem(s);
        EXPECT_EQ(c.ListCount(), 3);
        EXPECT_EQ(c.ListIndex(), -1) << "adding entries selects none";
        EXPECT_EQ(c.Text(), "");
        // NewIndex is the index of the last entry added.
        EXPECT_EQ(c.NewIndex(), 2);

        c.setListIndex(1);
        // Repeating the current index runs no Click; the log holds a single "Click 1".
        c.setListIndex(1);
        EXPECT_EQ(c.Text(), "F0");
        c.setListIndex(3);   // out of range: ignored
        c.setListIndex(-2);  // out of range: ignored
        EXPECT_EQ(c.ListIndex(), 1);
        EXPECT_EQ(c.List(3), "");
        EXPECT_EQ(c.List(-1), "");
        // The insert moves the selection from 1 to 2 and runs no Click.
        c.AddItem("first", 0);  // inserting before the selection keeps the same entry selected
        EXPECT_EQ(c.ListIndex(), 2);
        EXPECT_EQ(c.Text(), "F0");
        c.setListIndex(-1);
        EXPECT_EQ(c.Text(), "");
        // Clearing to -1 runs Click with -1.
        EXPECT_EQ(log, QStringList({"Click 1", "Click -1"})) << style;

        // The user picks an entry with the keyboard.
        log.clear();
        f.Show();
        c.setListIndex(0);
        log.clear();
        // Down from entry 0 selects entry 1 and runs Click once.
        sendKey(c.innerWidget(), Qt::Key_Down);
        EXPECT_EQ(c.ListIndex(), 1);
        EXPECT_EQ(log, QStringList({"Click 1"})) << style;
        c.Clear();
        EXPECT_EQ(c.ListIndex(), -1);
        EXPECT_EQ(c.ListCount(), 0);
    }
}

// Combo box and list box share their list: one script for both.
TEST(Forms, ListBoxAndComboBoxShareTheirListRules) {
    RecForm f;
    ListBox lb(&f, "FileList");
    lb.Move(0, 0, 3000, 1500);
    ComboBox cb(&f, "BankCombo", vbComboDropdownList);
    cb.Move(0, 1800, 3000, 300);
    f.Show();
    // Both are used through their ListControl base, so one loop checks the shared rules.
    for (ListControl* l : {static_cast<ListControl*>(&lb), static_cast<ListControl*>(&cb)}) {
        SCOPED_TRACE(l->Name().toStdString());
        QList<int> clicks;
        l->Click = [&] { clicks << l->ListIndex(); };
        for (const char* s : {"Normal CV's", "Bank A", "Bank B"}) l->AddItem(s);
        // Item data travels with its entry: set at 2, it is read at 3 after the insert at 0.
        l->setItemData(2, 1021);
        EXPECT_EQ(l->ListIndex(), -1);
        l->setListIndex(1);
        l->AddItem("Bank 0", 0);  // before the selection: the same entry stays selected
        EXPECT_EQ(l->ListIndex(), 2);
        EXPECT_EQ(l->NewIndex(), 0);
        EXPECT_EQ(l->List(2), "Bank A");
        EXPECT_EQ(l->ItemData(3), 1021);
        // Removing an entry before the selection moves it from 2 to 1.
        l->RemoveItem(0);
        EXPECT_EQ(l->ListIndex(), 1);
        l->RemoveItem(1);  // the selected one goes: none selected, no Click
        EXPECT_EQ(l->ListIndex(), -1);
        // Out-of-range RemoveItem, setList and setListIndex do nothing, so the count stays 2.
        l->RemoveItem(7);
        l->setList(9, "x");
        l->setListIndex(5);
        EXPECT_EQ(l->ListCount(), 2);
        EXPECT_EQ(l->ItemData(-1), 0);
        EXPECT_EQ(l->List(2), "");
        EXPECT_EQ(clicks, QList<int>({1}));
        l->Clear();
        EXPECT_EQ(l->ListCount(), 0);
        EXPECT_EQ(l->ListIndex(), -1);
        EXPECT_EQ(l->NewIndex(), -1);
    }

    // The user clicks an entry of the list box.
    for (const char* s : {"a.scv", "b.scv", "c.scv"}) lb.AddItem(s);
    QList<int> clicks;
    lb.Click = [&] { clicks << lb.ListIndex(); };
    // The list box's inner widget is an item view; the click goes to the centre of row 1 on its
    // viewport.
    auto* view = static_cast<QAbstractItemView*>(lb.innerWidget());
    const QRect row1 = view->visualRect(view->model()->index(1, 0));
    click(view->viewport(), row1.center());
    EXPECT_EQ(lb.ListIndex(), 1);
    EXPECT_EQ(lb.Text(), "b.scv");
    EXPECT_EQ(clicks, QList<int>({1}));
    EXPECT_EQ(lb.TopIndex(), 0);
}

// Typing into an editable combo leaves ListIndex at -1 and runs Change once. The handler then
// reselects entry 0, so the text becomes "Kurve 1".
TEST(Forms, TypingIntoAComboBoxLeavesNoSelection) {
    RecForm f;
    ComboBox c(&f, "IdxCombo");
    for (const char* s : {"Kurve 1", "Kurve 2"}) c.AddItem(s);
    c.setListIndex(1);
    int changes = 0;
    c.Change = [&] {
        ++changes;
        if (c.ListIndex() == -1) c.setListIndex(0);  // what the windows' change handlers do
    };
    f.Show();
    auto* edit = static_cast<QComboBox*>(c.innerWidget())->lineEdit();
    sendKey(edit, Qt::Key_X, "x");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(c.ListIndex(), 0);
    EXPECT_EQ(c.Text(), "Kurve 1");
}

// ---- tab control --------------------------------------------------------------------------------

using testsupport::pickTab;

TEST(Forms, TabControlPagesAndClick) {
    RecForm f;
    // Controls made with page(i) as parent live on that page.
    TabControl tab(&f, "CVTab", 4);
    tab.Move(0, 0, 9000, 6000);
    const QStringList captions = {"Adressen/Einst.", "Fahren/Bremsen", "Motor", "Mapping"};
    for (int i = 0; i < 4; ++i) tab.setTabCaption(i, captions[i]);
    Label onFirst(tab.page(0), "KomLbl", "Kommentar");
    TextBox onThird(tab.page(2), "CV_Txt");
    onThird.Move(150, 300, 1500, 300);
    Label hidden(tab.page(2), "HiddenLbl");
    hidden.setVisible(false);
    QList<int> clicks;
    tab.Click = [&](int previous) { clicks << previous << tab.Tab(); };
    f.Show();

    EXPECT_EQ(tab.Tabs(), 4);
    EXPECT_EQ(tab.Tab(), 0);
    EXPECT_EQ(tab.TabCaption(3), "Mapping");
    EXPECT_TRUE(onFirst.isVisible());
    EXPECT_FALSE(onThird.isVisible());
    EXPECT_TRUE(onThird.Visible()) << "its own flag, whichever page shows";
    EXPECT_EQ(tab.pageOf(&onThird), 2);
    // The page is a container in twips, below the row of tabs.
    EXPECT_EQ(onThird.geometry(), QRect(10, 20, 100, 20));
    // The page starts at least the tab row's height, turned into pixels, below the control's top.
    EXPECT_GE(tab.page(2)->mapTo(&tab, QPoint(0, 0)).y(), tab.TabHeight() / twipsPerPixel);

    tab.setTab(2);  // from code: runs Click with the page shown before
    EXPECT_EQ(clicks, QList<int>({0, 2}));
    EXPECT_TRUE(onThird.isVisible());
    EXPECT_FALSE(onFirst.isVisible());
    EXPECT_FALSE(hidden.isVisible()) << "a hidden control stays hidden on its page";
    // Choosing the current tab or an out-of-range one runs no Click.
    tab.setTab(2);
    tab.setTab(4);
    tab.setTab(-1);
    EXPECT_EQ(clicks, QList<int>({0, 2}));

    // The user's choice runs Click with the previous page 2, then Tab reads 1.
    pickTab(tab, 1);  // the user's choice
    EXPECT_EQ(tab.Tab(), 1);
    EXPECT_EQ(clicks, QList<int>({0, 2, 2, 1}));
    EXPECT_TRUE(tab.isVisible());
    EXPECT_GT(tab.width(), 0);
}

// Controls made into a window on screen (a page filled when its tab is first chosen) show at once, inner
// widget and all, and take the user's click.
TEST(Forms, ControlsMadeIntoAShownPageShowAndTakeClicks) {
    RecForm f;
    TabControl tab(&f, "SSTab1", 2);
    tab.Move(0, 0, 9000, 6000);
    std::unique_ptr<Frame> frame;
    std::unique_ptr<CheckBox> box;
    std::unique_ptr<OptionButton> opt;
    // Runs on the first pick of tab 1, while the form is already shown, so the new controls must
    // show without another Show.
    tab.Click = [&](int) {
        frame = std::make_unique<Frame>(tab.page(1), "Frame1", "Funktionen:");
        frame->Move(120, 120, 4000, 1500);
        box = std::make_unique<CheckBox>(frame.get(), "Fon");
        box->Move(120, 300, 1500, 255);
        opt = std::make_unique<OptionButton>(frame.get(), "FROpt", "vorwärts");
        opt->Move(120, 700, 1500, 255);
    };
    f.Show();
    pickTab(tab, 1);
    ASSERT_TRUE(box && opt);
    for (Control* c : std::initializer_list<Control*>{frame.get(), box.get(), opt.get()}) {
        EXPECT_TRUE(c->isVisible() && c->innerWidget()->isVisible()) << qPrintable(c->Name());
        EXPECT_GT(c->innerWidget()->width(), 0) << qPrintable(c->Name());
    }
    click(box->innerWidget(), QPoint(5, 5));
    EXPECT_EQ(box->Value(), vbChecked);
    click(opt->innerWidget(), QPoint(5, 5));
    EXPECT_TRUE(opt->Value());
    // The children go before the frame that holds them.
    opt.reset();
    box.reset();
    frame.reset();
}

TEST(Forms, TabControlEnabledAndVisiblePerPage) {
    RecForm f;
    TabControl tab(&f, "CVTab", 3);
    tab.Move(0, 0, 9000, 6000);
    QList<int> clicks;
    tab.Click = [&](int previous) { clicks << previous; };
    f.Show();

    // A disabled tab ignores the user's pick, but setTab(2) from code still works, and disabling
    // the current tab keeps it shown.
    tab.setTabEnabled(1, false);
    tab.setTabCaption(1, "-");
    EXPECT_FALSE(tab.TabEnabled(1));
    pickTab(tab, 1);
    EXPECT_EQ(tab.Tab(), 0) << "a disabled tab cannot be chosen";
    tab.setTab(2);
    tab.setTabEnabled(2, false);
    EXPECT_EQ(tab.Tab(), 2) << "disabling the current tab keeps its page";
    // Only setTab(2) ran Click; the refused pick ran none.
    EXPECT_EQ(clicks, QList<int>({0}));
    tab.setTabEnabled(1, true);
    tab.setTabCaption(1, "Fahren/Bremsen");
    pickTab(tab, 1);
    EXPECT_EQ(tab.Tab(), 1);
    EXPECT_EQ(tab.TabCaption(1), "Fahren/Bremsen");

    // Hiding the current tab moves to another tab and runs Click with 1 as the previous page.
    tab.setTabVisible(1, false);  // the current one goes: the next visible tab takes over
    EXPECT_FALSE(tab.TabVisible(1));
    EXPECT_NE(tab.Tab(), 1);
    EXPECT_EQ(clicks.last(), 1);
    tab.setTabVisible(1, true);
    EXPECT_TRUE(tab.TabVisible(1));

    // The count grows and shrinks; a page beyond it keeps its controls.
    TextBox kept(tab.page(2), "KeptTxt");
    // Shrinking to 2 makes page(2) return nullptr and moves Tab below 2. Growing back to 3 returns
    // the same page with its control and text.
    kept.setText("7");
    tab.setTabs(2);
    EXPECT_EQ(tab.Tabs(), 2);
    EXPECT_EQ(tab.page(2), nullptr);
    EXPECT_LT(tab.Tab(), 2);
    tab.setTabs(3);
    EXPECT_EQ(kept.parentWidget(), tab.page(2));
    EXPECT_EQ(kept.Text(), "7");
}

TEST(Forms, NestedTabControls) {
    RecForm f;
    TabControl outer(&f, "CVTab", 7);
    outer.Move(0, 0, 12000, 8000);
    // The inner control sits on the outer control's page 6; its four pages hold 32 options each.
    TabControl inner(outer.page(6), "SSTab1", 4);
    inner.Move(150, 150, 9000, 5000);
    ControlArray<OptionButton> out(&f, "S1_OutOpt");
    for (int i = 0; i < 128; ++i) out.LoadInto(inner.page(i / 32), i).Move((i % 32) * 270, 300, 270, 300);
    f.Show();

    EXPECT_FALSE(out(0).isVisible());
    // Options show only while both their outer and their inner page are current.
    outer.setTab(6);
    EXPECT_TRUE(out(0).isVisible());
    EXPECT_FALSE(out(32).isVisible());
    pickTab(inner, 1);
    EXPECT_EQ(inner.Tab(), 1);
    EXPECT_EQ(outer.Tab(), 6);
    EXPECT_TRUE(out(32).isVisible());
    EXPECT_FALSE(out(0).isVisible());

    // Each page of the inner control is a container: one group of 32 options per servo.
    out(26).setValue(true);
    // 26 is on inner page 0; 35 and 40 share page 1, so 40 clears 35.
    out(35).setValue(true);
    out(40).setValue(true);
    EXPECT_TRUE(out(26).Value());
    EXPECT_FALSE(out(35).Value());
    EXPECT_TRUE(out(40).Value());

    // Leaving the outer page hides the option on screen, but its own Visible flag stays true.
    outer.setTab(0);
    EXPECT_FALSE(out(40).isVisible());
    EXPECT_TRUE(out(40).Visible());
    EXPECT_EQ(inner.Tab(), 1) << "the inner control keeps its page";
}

// ---- spin control -------------------------------------------------------------------------------

TEST(Forms, SpinControlStepsWithinItsLimits) {
    RecForm f;
    TextBox box(&f, "CVAdrTxt");
    box.Move(0, 0, 1080, 360);
    // The spin control is bound to box, with the range 900 to 1024.
    UpDown spin(&f, "UpDownCVAdr", &box, 900, 1024);
    spin.Move(1080, 0, 255, 360);
    f.Show();
    int changes = 0;
    spin.Change = [&] { ++changes; };
    // The inner widget has two arrow buttons; index 0 is up and 1 is down.
    const auto arrows = spin.innerWidget()->findChildren<QToolButton*>();
    ASSERT_EQ(arrows.size(), 2);
    auto press = [&](int arrow) { click(arrows[arrow], arrows[arrow]->rect().center()); };

    const struct {
        const char* start;
        int arrow;  // 0 up, 1 down
        const char* result;
    } cases[] = {
        {"900", 0, "901"},  {"900", 1, "900"},  {"1024", 0, "1024"}, {"2000", 1, "1024"},
        {"abc", 0, "900"},  {"--", 1, "900"},   {"950x", 0, "951"},  {"", 1, "900"},
    };
    // Results are clamped to 900..1024: "900" down stays 900 and "1024" up stays 1024. "950x"
    // steps from 950, and text without a leading number ends at 900.
    for (const auto& c : cases) {
        box.setText(c.start);  // the user typed into the box: the arrows start from its number
        press(c.arrow);
        EXPECT_EQ(box.Text(), c.result) << c.start << " arrow " << c.arrow;
        EXPECT_EQ(spin.Value(), box.Text().toInt());
    }
    EXPECT_EQ(changes, 6) << "Change runs when the value changes";

    // With an increment of 40, one press takes 940 to 980.
    spin.setIncrement(40);
    box.setText("940");
    press(0);
    EXPECT_EQ(box.Text(), "980");
    spin.setValue(5000);  // from code: clamped, written to the box
    EXPECT_EQ(spin.Value(), 1024);
    EXPECT_EQ(box.Text(), "1024");
    // Lowering Max below the value pulls the value down to it.
    spin.setMax(1000);
    EXPECT_EQ(spin.Value(), 1000);

    UpDown lone(&f, "UpDown1");  // without a buddy: 0 to 10 in steps of 1
    // Without a buddy the range is 0 to 10; -3 clamps to 0 and up from 10 stays at 10.
    lone.up();
    lone.setValue(-3);
    EXPECT_EQ(lone.Value(), 0);
    lone.setValue(10);
    lone.up();
    EXPECT_EQ(lone.Value(), 10);
}

// ---- window rules -------------------------------------------------------------------------------

TEST(Forms, CloseRequestRules) {
    RecForm f;
    f.Show();

    // A disabled window refuses both roads to closing and runs no handler.
    f.setEnabled(false);
    EXPECT_FALSE(f.closeRequest());
    EXPECT_FALSE(f.close());  // the window button takes the same road
    EXPECT_TRUE(f.Visible());
    EXPECT_TRUE(f.log.isEmpty()) << "a disabled window hears nothing of the request";

    f.setEnabled(true);
    // A cancel in QueryUnload stops the close before Unload runs.
    f.cancelQuery = 1;
    EXPECT_FALSE(f.closeRequest());
    EXPECT_TRUE(f.Visible());
    EXPECT_EQ(f.log, QStringList({"QueryUnload"}));
    // A close request reports vbFormControlMenu, and Unload from code reports vbFormCode.
    EXPECT_EQ(f.lastUnloadMode, vbFormControlMenu);

    f.log.clear();
    f.cancelQuery = 0;
    // A cancel in Unload keeps the window shown after both handlers have run.
    f.cancelUnload = 1;
    EXPECT_FALSE(f.closeRequest());
    EXPECT_TRUE(f.Visible());
    EXPECT_EQ(f.log, QStringList({"QueryUnload", "Unload"}));

    f.log.clear();
    f.cancelUnload = 0;
    f.close();  // the form hides itself; Qt's own close (and quit on the last window) stays out
    EXPECT_FALSE(f.Visible());
    EXPECT_EQ(f.log, QStringList({"QueryUnload", "Unload"}));

    f.Show();
    EXPECT_TRUE(f.Unload());
    EXPECT_EQ(f.lastUnloadMode, vbFormCode);
    EXPECT_FALSE(f.Visible());
}

TEST(Forms, LoadRunsOnceAndActivateOncePerChange) {
    RecForm main;
    // child has main as its owner form.
    RecForm child(&main);
    main.Show();
    QCoreApplication::processEvents();
    EXPECT_EQ(main.loads, 1);
    EXPECT_EQ(main.activations, 1);
    EXPECT_EQ(Form::activeForm(), &main);

    // Showing or activating the form that is already active runs no second Activate.
    main.Show();  // already the active one
    main.activate();
    EXPECT_EQ(main.activations, 1);

    child.Show();
    QCoreApplication::processEvents();
    EXPECT_EQ(child.activations, 1);
    EXPECT_EQ(Form::activeForm(), &child);

    // The child hides: the caller becomes active again, once.
    child.Hide();
    // Events are processed so that the window change reaches the forms.
    QCoreApplication::processEvents();
    EXPECT_EQ(main.activations, 2);
    main.activate();
    EXPECT_EQ(main.activations, 2);

    // A message box or dialog (any window that is not a form) coming and going raises nothing.
    {
        // A plain QWidget is no Form, so its coming and going changes no form's count.
        QWidget box;
        box.show();
        box.activateWindow();
        QCoreApplication::processEvents();
        box.hide();
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(main.activations, 2);

    // A child that disables its caller: the caller is activated when re-enabled and focused.
    child.Show();
    // With main disabled while the child hides, no form is active. Re-enabling alone does not
    // activate it; SetFocus does, giving 3.
    main.setEnabled(false);
    child.Hide();
    EXPECT_EQ(main.activations, 2);
    EXPECT_EQ(Form::activeForm(), nullptr);
    main.setEnabled(true);
    main.SetFocus();
    EXPECT_EQ(main.activations, 3);

    // Hiding and showing again counts as a new activation, but Load still runs only once per form.
    main.Hide();
    main.Show();
    EXPECT_EQ(main.activations, 4);
    EXPECT_EQ(main.loads, 1);
    EXPECT_EQ(child.loads, 1);
}

TEST(Forms, FocusEventsAndActiveControl) {
    // b is shown last, so a has been activated only once.
    RecForm a, b;
    TextBox t1(&a, "LadrTxt"), t2(&a, "SpeedTxt");
    t2.Move(0, 600, 1500, 300);
    QStringList log;
    for (TextBox* t : {&t1, &t2}) {
        t->GotFocus = [&log, t] { log << "Got " + t->Name(); };
        t->LostFocus = [&log, t] { log << "Lost " + t->Name(); };
    }
    a.Show();
    b.Show();
    EXPECT_EQ(a.activations, 1);

    // Focusing t1 on a activates a again, giving 2.
    t1.SetFocus();  // focusing a control of another window activates that window
    EXPECT_EQ(Form::activeForm(), &a);
    EXPECT_EQ(a.activations, 2);
    t2.SetFocus();
    // The second SetFocus on the focused box raises no second Got.
    t2.SetFocus();
    // Events are processed so that the focus events are delivered before the log is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(log, QStringList({"Got LadrTxt", "Lost LadrTxt", "Got SpeedTxt"}));
    EXPECT_EQ(a.ActiveControl(), &t2);
    EXPECT_EQ(Form::screenActiveControl(), &t2);

    t1.setEnabled(false);
    // A disabled control keeps the focus where it was.
    t1.SetFocus();  // ignored for a disabled control
    EXPECT_EQ(a.ActiveControl(), &t2);
}

TEST(Forms, VisibleAndEnabledFlagsAreTheControlsOwn) {
    RecForm f;
    Frame frame(&f, "ProgFrame", "Programmierung:");
    TextBox t(&frame, "CVAdrTxt");
    // Controls inside a frame are parented to the frame's inner widget, one level down.
    EXPECT_EQ(t.parentWidget()->parentWidget(), &frame) << "placed inside the frame";
    int changes = 0;
    t.Change = [&] { ++changes; };
    f.Show();

    // Enabled and Visible read the control's own flags, while Qt's isEnabled and isVisible follow
    // the frame.
    frame.setEnabled(false);
    frame.setVisible(false);
    EXPECT_TRUE(t.Enabled());
    EXPECT_TRUE(t.Visible());
    EXPECT_FALSE(t.isEnabled());  // Qt's view follows the frame
    EXPECT_FALSE(t.isVisible());

    t.setVisible(false);
    t.setEnabled(false);
    t.setText("29");  // hidden and disabled controls keep and change their values
    frame.setEnabled(true);
    frame.setVisible(true);
    // The control's own flags stay false after the frame comes back, so it stays hidden.
    EXPECT_FALSE(t.Enabled());
    EXPECT_FALSE(t.Visible());
    EXPECT_FALSE(t.isVisible());
    EXPECT_EQ(t.Text(), "29");
    EXPECT_EQ(changes, 1);
}

TEST(Forms, ControlArraysAreKeyedByIndex) {
    RecForm f;
    ControlArray<CheckBox> fx(&f, "FXChk");
    // Indices may leave gaps: 0, 5 and 28 give Count 3 and UBound 28.
    for (int i : {0, 5, 28}) fx.Load(i, QStringLiteral("F%1").arg(i));
    EXPECT_EQ(fx.Count(), 3);
    EXPECT_EQ(fx.LBound(), 0);
    EXPECT_EQ(fx.UBound(), 28);
    // objectName carries the index, while Name is the array's name.
    EXPECT_EQ(fx(5).objectName(), "FXChk(5)");
    EXPECT_EQ(fx(5).Index(), 5);
    EXPECT_EQ(fx(5).Name(), "FXChk");
    EXPECT_FALSE(fx.exists(3));

    QList<int> clicked;
    fx.Click = [&](int i) { clicked << i; };
    // The array's Click gets the element's index, in the order the values changed.
    fx(28).setValue(1);
    fx(0).setValue(1);
    EXPECT_EQ(clicked, QList<int>({28, 0}));

    // An unknown index is a programming error; release builds get a stand-in that is never shown.
    const int errors = controlArrayIndexErrors();
    // In a debug build fx(3) must die with a message containing "index". Otherwise the block runs
    // and checks that the inert element changes nothing, and that the error counter rose by one.
    EXPECT_DEBUG_DEATH(
        {
            CheckBox& stray = fx(3);
            stray.setVisible(true);
            stray.setValue(1);
            EXPECT_TRUE(stray.isInert());
            EXPECT_FALSE(stray.isVisible());
            EXPECT_EQ(fx.Count(), 3);
            EXPECT_EQ(controlArrayIndexErrors(), errors + 1);
            EXPECT_EQ(clicked, QList<int>({28, 0})) << "the stand-in is wired to nothing";
            EXPECT_EQ(&fx.Load(5), &fx(5)) << "loading an index twice keeps the element";
        },
        "index");
}

TEST(Forms, ScrollBarChangeAndScroll) {
    RecForm f;
    // Max 127 and LargeChange 10; 1920 twips make the bar 128 pixels high.
    VScrollBar s(&f, "SpeedSlider");
    s.setMax(127);
    s.setLargeChange(10);
    s.Move(0, 0, 255, 1920);
    f.Show();
    QStringList log;
    s.Change = [&] { log << QStringLiteral("Change %1").arg(s.Value()); };
    s.Scroll = [&] { log << QStringLiteral("Scroll %1").arg(s.Value()); };
    s.MouseUp = [&](int b, int, float, float) { log << QStringLiteral("MouseUp %1 %2").arg(b).arg(s.Value()); };

    // The repeated 127 and 500, which clamps to 127, run no Change; -3 clamps to 0 and runs
    // Change.
    s.setValue(127);
    s.setValue(127);
    s.setValue(500);  // clamped
    s.setValue(-3);
    EXPECT_EQ(log, QStringList({"Change 127", "Change 0"}));

    // Dragging the thumb scrolls; releasing it changes.
    log.clear();
    auto* bar = static_cast<QScrollBar*>(s.innerWidget());
    // setSliderDown stands for a drag: moves while it is down run Scroll, and the release runs
    // Change.
    bar->setSliderDown(true);
    bar->setValue(40);
    bar->setValue(41);
    bar->setSliderDown(false);
    EXPECT_EQ(log, QStringList({"Scroll 40", "Scroll 41", "Change 41"}));

    // A click on the track below the thumb moves by LargeChange, then MouseUp.
    log.clear();
    // The log is cleared after the reset to 0, so only the click's events remain.
    s.setValue(0);
    log.clear();
    // With the value at 0 the thumb is at the top, so 30 pixels above the bottom is on the track
    // below it, and the click moves by 10.
    click(bar, QPoint(bar->width() / 2, bar->height() - 30));
    EXPECT_EQ(log, QStringList({"Change 10", "MouseUp 1 10"}));

    // Min above Max runs the other way; values stay within the range.
    s.setMin(127);
    s.setMax(0);
    // With Min 127 and Max 0, 200 clamps to 127.
    s.setValue(200);
    EXPECT_EQ(s.Value(), 127);
}

// Up, Page Up and the wheel turned up move a vertical bar's thumb up, towards the end that holds Min,
// whichever way its range runs; the opposite inputs move it down.
TEST(Forms, VerticalScrollBarKeysAndWheelMoveTheThumbTheirWay) {
    struct Input {
        const char* name;
        int key;     // 0: the wheel
        int wheel;   // the wheel's angle, positive = turned up
        bool up;
    };
    const Input inputs[] = {
        {"Up", Qt::Key_Up, 0, true},           {"Down", Qt::Key_Down, 0, false},
        {"Page Up", Qt::Key_PageUp, 0, true},  {"Page Down", Qt::Key_PageDown, 0, false},
        {"wheel up", 0, 120, true},            {"wheel down", 0, -120, false},
    };
    const struct {
        int min, max;
    } ranges[] = {{0, 127}, {127, 0}};
    for (const auto& r : ranges) {
        for (const auto& in : inputs) {
            // A fresh form for each case, with the value at 60, so each input is measured alone.
            RecForm f;
            VScrollBar s(&f, "Bar");
            s.setMin(r.min);
            s.setMax(r.max);
            s.setLargeChange(10);
            s.Move(0, 0, 255, 1920);
            f.Show();
            s.setValue(60);
            auto* bar = static_cast<QScrollBar*>(s.innerWidget());
            if (in.key) {
                sendKey(bar, in.key);
            } else {
                const QPointF at(bar->width() / 2.0, bar->height() / 2.0);
                // The angle delta (0, 120) is one wheel step turned up; -120 is one step down.
                QWheelEvent e(at, bar->mapToGlobal(at), QPoint(), QPoint(0, in.wheel), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
                QApplication::sendEvent(bar, &e);
            }
            // towardMin is positive when the value moved toward Min. For 0..127 that means it
            // fell; for 127..0 it rose, for example from 60 to 61.
            const int towardMin = r.min < r.max ? 60 - s.Value() : s.Value() - 60;
            const std::string what = std::string(in.name) + ", Min " + std::to_string(r.min) + ", Max " + std::to_string(r.max);
            if (in.up) EXPECT_GT(towardMin, 0) << what;
            else EXPECT_LT(towardMin, 0) << what;
        }
    }
}

TEST(Forms, TimerRunsOnTheVirtualPumpClock) {
    VirtualPump pump;
    int ticks = 0;
    {
        // The interval is in milliseconds, while advance takes seconds: 1.05 s at 200 ms gives 5
        // ticks, at 200 to 1000 ms.
        Timer t(pump, 200);
        t.OnTimer = [&] { ++ticks; };
        pump.advance(1.05);
        EXPECT_EQ(ticks, 5);
        t.setEnabled(false);
        pump.advance(1.0);
        EXPECT_EQ(ticks, 5);
        t.setEnabled(true);
        // An enabled timer with interval 0 does not tick.
        t.setInterval(0);
        pump.advance(1.0);
        EXPECT_EQ(ticks, 5);

        // A handler that pumps is not re-entered.
        t.setInterval(10);
        // At 10 ms the handler's own pumping would reach the timer again, but it must not
        // re-enter: depth stays 1.
        int depth = 0, maxDepth = 0;
        t.OnTimer = [&] {
            ++ticks;
            maxDepth = std::max(maxDepth, ++depth);
            for (int i = 0; i < 50; ++i) pump.pumpOnce();
            --depth;
        };
        pump.advance(0.2);
        EXPECT_EQ(maxDepth, 1);
    }
    // A timer destroyed by its own handler.
    auto t = std::make_unique<Timer>(pump, 5);
    // The handler resets the unique_ptr that owns the timer, destroying it during its own call;
    // advance has to carry on after that.
    t->OnTimer = [&] { t.reset(); };
    pump.advance(0.05);
    EXPECT_EQ(t, nullptr);
}

TEST(Forms, MenuEntries) {
    RecForm f;
    // A menu made on the form appears in its menu bar; one made on a menu becomes an entry below
    // it, and "-" makes a separator.
    Menu datei(f, "DateiMenu", "&Datei");
    Menu beenden(datei, "BeendenMenu", "B&eenden");
    Menu sep(datei, "Sep1", "-");
    Menu hilfe(datei, "HilfeMenu", "Hilfe");
    int clicks = 0;
    beenden.Click = [&] { ++clicks; };
    ASSERT_EQ(f.menuBar()->actions().size(), 1);
    EXPECT_EQ(f.menuBar()->actions().first()->text(), "&Datei");
    EXPECT_TRUE(sep.action()->isSeparator());

    beenden.setChecked(true);
    // trigger runs Click, keeps the check mark as set, and does nothing while disabled.
    beenden.trigger();
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(beenden.Checked()) << "a click does not toggle the check mark";
    EXPECT_TRUE(beenden.action()->isChecked());
    beenden.setEnabled(false);
    beenden.trigger();
    EXPECT_EQ(clicks, 1);
    hilfe.setCaption("Hilfe!");
    EXPECT_EQ(hilfe.Caption(), "Hilfe!");
}

TEST(Forms, DrawingIsKeptAsAReadableList) {
    RecForm f;
    f.Show();
    // Each drawing call adds one DrawItem in call order. Print without a position starts the next
    // line at x 0, below the PrintAt text. Cls empties the list and resets CurrentX.
    f.DrawLine(15, 30, 150, 300, vbRed);
    f.PrintAt(600, 750, "25");
    f.Print("30");
    ASSERT_EQ(f.DisplayList().size(), 3u);
    const DrawItem& line = f.DisplayList()[0];
    EXPECT_EQ(line.kind, DrawItem::LineItem);
    EXPECT_EQ(line.x2, 150);
    EXPECT_EQ(line.color, vbRed);
    const DrawItem& a = f.DisplayList()[1];
    const DrawItem& b = f.DisplayList()[2];
    EXPECT_EQ(a.text, "25");
    EXPECT_EQ(a.x1, 600);
    EXPECT_EQ(b.x1, 0) << "printing goes on at the start of the next line";
    EXPECT_GT(b.y1, a.y1);
    f.Cls();
    EXPECT_TRUE(f.DisplayList().empty());
    EXPECT_EQ(f.CurrentX, 0);
}

TEST(Forms, TwipsColoursAndMouseThroughShapes) {
    RecForm f;
    Label l(&f, "AdrLbl", "lese Adresse!");
    l.Move(150, 300, 1500, 450);
    // 150, 300, 1500, 450 twips at 15 a pixel are 10, 20, 100, 30 pixels; the getters keep twips.
    EXPECT_EQ(l.geometry(), QRect(10, 20, 100, 30));
    EXPECT_EQ(l.Left(), 150);
    EXPECT_EQ(l.Width(), 1500);

    l.setForeColor(vbRed);
    // Colours are kept as 0x00BBGGRR, so red reads 255, and RGB 12/34/56 (hex) gives 0x563412.
    EXPECT_EQ(l.ForeColor(), 255);
    EXPECT_EQ(colorFromWin(vbRed), QColor(255, 0, 0));
    EXPECT_EQ(colorFromWin(0x808080), QColor(128, 128, 128));
    EXPECT_EQ(winFromColor(QColor(0x12, 0x34, 0x56)), 0x563412);
    // A system colour constant resolves through the palette passed in.
    EXPECT_EQ(colorFromWin(vbWindowText, QGuiApplication::palette()), QGuiApplication::palette().color(QPalette::Text));

    // A shape over the form lets the mouse through to the form.
    Shape s(&f, "StopGoCntrl", vbShapeCircle);
    s.Move(1500, 1500, 600, 600);
    s.setFillStyle(vbFSSolid);
    s.setFillColor(vbGreen);
    // vbGreen reads back as 65280, which is 0x00FF00.
    EXPECT_EQ(s.FillColor(), 65280);
    f.Show();
    QWidget* canvas = f.canvas();
    // Pixel (110, 110) lies inside the circle at pixels 100 to 140. childAt finds no widget there,
    // so the right button (2) reaches the form at 110 × 15 = 1650 twips.
    const QPoint inShape(110, 110);
    EXPECT_EQ(canvas->childAt(inShape), nullptr);
    sendMouse(canvas, QEvent::MouseButtonPress, inShape, Qt::RightButton);
    EXPECT_EQ(f.log, QStringList({"Form_MouseDown 2 1650 1650"}));
}

TEST(Forms, MousePointersIncludingIconsFromFiles) {
    RecForm f;
    TextBox t(&f, "CVAdrTxt");
    Label l(&f, "AdrLbl");
    // A text box starts with the I-beam pointer.
    ASSERT_EQ(t.innerWidget()->cursor().shape(), Qt::IBeamCursor);
    const struct {
        int pointer;
        Qt::CursorShape shape;
    } shapes[] = {{vbArrow, Qt::ArrowCursor}, {vbCrosshair, Qt::CrossCursor}, {vbHourglass, Qt::WaitCursor},
                  {vbSizeWE, Qt::SizeHorCursor}, {vbNoDrop, Qt::ForbiddenCursor}};
    for (const auto& s : shapes) {
        t.setMousePointer(s.pointer);
        EXPECT_EQ(t.MousePointer(), s.pointer);
        EXPECT_EQ(t.innerWidget()->cursor().shape(), s.shape) << s.pointer;
    }
    t.setMousePointer(vbDefault);
    EXPECT_EQ(t.innerWidget()->cursor().shape(), Qt::IBeamCursor) << "the default is the box's own pointer";
    // An unknown pointer number reads back as vbDefault.
    t.setMousePointer(42);
    EXPECT_EQ(t.MousePointer(), vbDefault) << "no such shape";

    // An icon file as the pointer; a missing file gives the default pointer.
    QTemporaryDir dir;
    // A 32×32 image saved as .ico and loaded with LoadPicture becomes a bitmap pointer under
    // vbCustom.
    QImage icon(32, 32, QImage::Format_ARGB32);
    icon.fill(Qt::red);
    ASSERT_TRUE(icon.save(dir.filePath("eraser32.ico")));
    l.setMouseIcon(LoadPicture(dir.filePath("eraser32.ico")));
    l.setMousePointer(vbCustom);
    EXPECT_EQ(l.innerWidget()->cursor().shape(), Qt::BitmapCursor);
    EXPECT_EQ(l.innerWidget()->cursor().pixmap().size(), QSize(32, 32));
    // A missing file gives a null picture, and the widget no longer sets its own pointer.
    l.setMouseIcon(LoadPicture(dir.filePath("missing.ico")));
    EXPECT_TRUE(l.MouseIcon().isNull());
    EXPECT_FALSE(l.innerWidget()->testAttribute(Qt::WA_SetCursor));
    EXPECT_TRUE(LoadPicture(QString()).isNull());
}

TEST(Forms, FontsWithAMonospacedFallback) {
    RecForm f;
    const struct {
        const char* name;
        bool fixed;
    } fonts[] = {{"Courier New", true}, {"Lucida Console", true}, {"Fixedsys", true}, {"DejaVu Sans", false}};
    // For the three monospaced names the shown font must have fixed pitch, whichever face the
    // machine has; the requested name, size and bold are read back unchanged.
    for (const auto& ft : fonts) {
        TextBox t(&f, "CVTxt");
        t.setFontName(ft.name);
        t.setFontSize(10);
        t.setFontBold(true);
        EXPECT_EQ(t.FontName(), ft.name);
        EXPECT_EQ(t.FontSize(), 10);
        EXPECT_TRUE(t.FontBold());
        const QFontInfo shown(t.innerWidget()->font());
        EXPECT_EQ(shown.fixedPitch(), ft.fixed) << ft.name << " shown as " << shown.family().toStdString();
        EXPECT_TRUE(shown.bold());
    }
    // A name the machine lacks that is not monospaced: the default face, the name kept.
    Label l(&f, "Label1");
    l.setFontName("No Such Face 12");
    EXPECT_EQ(l.FontName(), "No Such Face 12");
}

// A window that works in pixels uses its numbers as they stand: placing, lines, mouse and drawing.
TEST(Forms, PixelScaleFormsUseTheirNumbersAsTheyStand) {
    RecForm f;
    // In vbPixels mode the form's child coordinates, lines, mouse positions and drawing use
    // pixels, while the form's own Move stays in twips.
    f.setScaleMode(vbPixels);
    f.Move(0, 0, 7500, 7500);  // a form's own place and size stay twips
    Line xAchse(&f, "XAchse", 33, 342, 432, 342);
    xAchse.setBorderWidth(2);
    Shape pkt(&f, "Pkt", vbShapeCircle);
    pkt.Move(27, 336, 12, 12);
    Frame frame(&f, "Frame1", "Ablauf:");
    frame.Move(300, 20, 150, 100);
    Label inFrame(&frame, "Label2", "x");
    inFrame.Move(5, 20, 60, 20);
    Label lbl(&f, "CVLbl", "CV");
    lbl.Move(10, 10, 40, 20);
    float lx = -1, ly = -1;
    lbl.MouseDown = [&](int, int, float x, float y) { lx = x, ly = y; };
    f.Show();

    EXPECT_EQ(pkt.geometry(), QRect(27, 336, 12, 12));
    EXPECT_EQ(pkt.Left(), 27);
    EXPECT_EQ(pkt.Width(), 12);
    EXPECT_EQ(inFrame.Left(), 5) << "a frame takes its form's scale";
    EXPECT_EQ(xAchse.X1(), 33);
    EXPECT_EQ(xAchse.Y2(), 342);
    // setX2 moves one end of the line and leaves X1 as it was.
    xAchse.setX2(431);
    EXPECT_EQ(xAchse.X2(), 431);
    EXPECT_EQ(xAchse.X1(), 33);
    EXPECT_EQ(f.ScaleWidth(), f.canvas()->width());

    // A press at canvas pixel (33, 342) arrives unchanged, and so does a press inside the label.
    sendMouse(f.canvas(), QEvent::MouseButtonPress, QPoint(33, 342));
    EXPECT_EQ(f.log, QStringList({"Form_MouseDown 1 33 342"}));
    sendMouse(lbl.innerWidget(), QEvent::MouseButtonPress, QPoint(4, 3));
    EXPECT_EQ(lx, 4);
    EXPECT_EQ(ly, 3);

    // Drawing: the display list keeps the numbers, the screen shows them as pixels.
    f.DrawLine(40, 200, 140, 200, vbRed);
    f.PrintAt(27, 350, "1");
    ASSERT_EQ(f.DisplayList().size(), 2u);
    EXPECT_EQ(f.DisplayList()[0].x1, 40);
    EXPECT_EQ(f.DisplayList()[1].y1, 350);
    // CurrentY ends one text line below 350, counted in pixels.
    EXPECT_GT(f.CurrentY, 350);
    EXPECT_LT(f.CurrentY, 380) << "a text line is some pixels high, not some hundred";
    // The screenshot shows the red line at y 200 but not 10 pixels above it, and the 2-pixel axis
    // at y 342.
    const QImage shot = f.canvas()->grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(90, 200)), QColor(Qt::red));
    EXPECT_NE(QColor(shot.pixel(90, 190)), QColor(Qt::red));
    EXPECT_NE(QColor(shot.pixel(200, 342)), f.canvas()->palette().color(QPalette::Window)) << "the axis line";

    // Back to twips: nothing moves, the numbers change.
    f.setScaleMode(vbTwips);
    // Back in twips the places stay the same and the numbers grow 15-fold: 27 becomes 405.
    EXPECT_EQ(pkt.Left(), 27 * 15);
    EXPECT_EQ(xAchse.X1(), 33 * 15);
}

// A picture box has a scale of its own for what it holds and for its own mouse events.
TEST(Forms, PictureBoxScale) {
    RecForm f;
    PictureBox pb(&f, "PWMBox");
    // The box is placed in the form's twips, 1500 giving 100 pixels, while its contents and its
    // mouse events use its own pixel scale.
    pb.Move(1500, 1500, 3000, 3000);  // the form's twips
    pb.setScaleMode(vbPixels);
    Label inside(&pb, "XValLbl");
    inside.Move(10, 10, 50, 20);
    float px = -1;
    pb.MouseDown = [&](int, int, float x, float) { px = x; };
    f.Show();
    EXPECT_EQ(pb.geometry(), QRect(100, 100, 200, 200));
    EXPECT_EQ(pb.Left(), 1500);
    EXPECT_EQ(inside.geometry(), QRect(10, 10, 50, 20));
    sendMouse(&pb, QEvent::MouseButtonPress, QPoint(7, 7));
    EXPECT_EQ(px, 7);
    pb.DrawLine(0, 5, 100, 5, vbBlue);
    // The box's display list keeps its own numbers, just as a form's does.
    EXPECT_EQ(pb.DisplayList()[0].x2, 100);
}

}  // namespace
