#include "platform/Controls.h"
#include "platform/Pumps.h"
#include "support/Input.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScrollBar>
#include <gtest/gtest.h>

#include <memory>

using namespace plat;

namespace {

using testsupport::sendKey;
using testsupport::sendMouse;

void click(QWidget* w, QPoint pos) { testsupport::mouseClick(w, pos); }

// A window that records its events.
class RecForm : public Form {
public:
    using Form::Form;
    QStringList log;
    int loads = 0, activations = 0;
    int cancelQuery = 0, cancelUnload = 0;
    int lastUnloadMode = -1;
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
    void Form_KeyPress(int& ascii) override {
        log << QStringLiteral("Form_KeyPress %1").arg(ascii);
        if (ascii == zeroKeyAscii) ascii = 0;
        if (upperCase && ascii >= 'a' && ascii <= 'z') ascii -= 32;
    }
    void Form_MouseDown(int button, int, float x, float y) override {
        log << QStringLiteral("Form_MouseDown %1 %2 %3").arg(button).arg(x).arg(y);
    }
};

void recordKeys(Control& c, QStringList& log, const QString& name) {
    c.KeyDown = [&log, name](int& k, int s) { log << QStringLiteral("%1_KeyDown %2 %3").arg(name).arg(k).arg(s); };
    c.KeyUp = [&log, name](int& k, int s) { log << QStringLiteral("%1_KeyUp %2 %3").arg(name).arg(k).arg(s); };
    c.KeyPress = [&log, name](int& a) { log << QStringLiteral("%1_KeyPress %2").arg(name).arg(a); };
}

// ---- text box -----------------------------------------------------------------------------------

TEST(Forms, TextBoxChangeRunsOnlyOnRealChanges) {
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
    t.setText("a\r\nb");
    EXPECT_EQ(t.Text(), "a\r\nb");
    t.setText("a\nb");  // the same text with another line end is no change
    EXPECT_EQ(changes, 1);
}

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
    sendKey(t.innerWidget(), Qt::Key_Plus, "+", Qt::KeypadModifier);
    EXPECT_EQ(f.log.first(), "Form_KeyDown 107 0");

    // Without preview the control alone sees its keys.
    f.setKeyPreview(false);
    f.log.clear();
    sendKey(t.innerWidget(), Qt::Key_F1);
    EXPECT_EQ(f.log, QStringList({"SpeedTxt_KeyDown 112 0", "SpeedTxt_KeyUp 112 0"}));
}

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
    click(c.innerWidget(), QPoint(5, 6));
    EXPECT_EQ(log, QStringList({"Click 1", "MouseUp 1 1 75 90"}));
}

TEST(Forms, OptionButtonsOfAnArrayExcludeEachOther) {
    RecForm f;
    ControlArray<OptionButton> opt(&f, "KennOpt");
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
    EXPECT_EQ(clicks, QList<int>({1, 2}));  // the cleared one runs no Click
    opt(2).setValue(true);
    EXPECT_EQ(clicks, QList<int>({1, 2}));
    opt(2).setValue(false);
    EXPECT_EQ(values(), QList<bool>({false, false, false}));
    EXPECT_EQ(opt.group().selected(), nullptr);

    click(opt(0).innerWidget(), QPoint(5, 5));
    click(opt(0).innerWidget(), QPoint(5, 5));  // a second click does not clear it
    EXPECT_EQ(values(), QList<bool>({true, false, false}));
    EXPECT_EQ(clicks, QList<int>({1, 2, 0}));

    // A stand-alone option is in no group.
    OptionButton lone(&f, "LoneOpt");
    lone.setValue(true);
    EXPECT_TRUE(opt(0).Value());
}

TEST(Forms, ComboBoxListIndexAndClick) {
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
        EXPECT_EQ(c.NewIndex(), 2);

        c.setListIndex(1);
        c.setListIndex(1);
        EXPECT_EQ(c.Text(), "F0");
        c.setListIndex(3);   // out of range: ignored
        c.setListIndex(-2);  // out of range: ignored
        EXPECT_EQ(c.ListIndex(), 1);
        EXPECT_EQ(c.List(3), "");
        EXPECT_EQ(c.List(-1), "");
        c.AddItem("first", 0);  // inserting before the selection keeps the same entry selected
        EXPECT_EQ(c.ListIndex(), 2);
        EXPECT_EQ(c.Text(), "F0");
        c.setListIndex(-1);
        EXPECT_EQ(c.Text(), "");
        EXPECT_EQ(log, QStringList({"Click 1", "Click -1"})) << style;

        // The user picks an entry with the keyboard.
        log.clear();
        f.Show();
        c.setListIndex(0);
        log.clear();
        sendKey(c.innerWidget(), Qt::Key_Down);
        EXPECT_EQ(c.ListIndex(), 1);
        EXPECT_EQ(log, QStringList({"Click 1"})) << style;
        c.Clear();
        EXPECT_EQ(c.ListIndex(), -1);
        EXPECT_EQ(c.ListCount(), 0);
    }
}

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

// ---- window rules -------------------------------------------------------------------------------

TEST(Forms, CloseRequestRules) {
    RecForm f;
    f.Show();

    f.setEnabled(false);
    EXPECT_FALSE(f.closeRequest());
    EXPECT_FALSE(f.close());  // the window button takes the same road
    EXPECT_TRUE(f.Visible());
    EXPECT_TRUE(f.log.isEmpty()) << "a disabled window hears nothing of the request";

    f.setEnabled(true);
    f.cancelQuery = 1;
    EXPECT_FALSE(f.closeRequest());
    EXPECT_TRUE(f.Visible());
    EXPECT_EQ(f.log, QStringList({"QueryUnload"}));
    EXPECT_EQ(f.lastUnloadMode, vbFormControlMenu);

    f.log.clear();
    f.cancelQuery = 0;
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
    RecForm child(&main);
    main.Show();
    QCoreApplication::processEvents();
    EXPECT_EQ(main.loads, 1);
    EXPECT_EQ(main.activations, 1);
    EXPECT_EQ(Form::activeForm(), &main);

    main.Show();  // already the active one
    main.activate();
    EXPECT_EQ(main.activations, 1);

    child.Show();
    QCoreApplication::processEvents();
    EXPECT_EQ(child.activations, 1);
    EXPECT_EQ(Form::activeForm(), &child);

    // The child hides: the caller becomes active again, once.
    child.Hide();
    QCoreApplication::processEvents();
    EXPECT_EQ(main.activations, 2);
    main.activate();
    EXPECT_EQ(main.activations, 2);

    // A message box or dialog (any window that is not a form) coming and going raises nothing.
    {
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
    main.setEnabled(false);
    child.Hide();
    EXPECT_EQ(main.activations, 2);
    EXPECT_EQ(Form::activeForm(), nullptr);
    main.setEnabled(true);
    main.SetFocus();
    EXPECT_EQ(main.activations, 3);

    main.Hide();
    main.Show();
    EXPECT_EQ(main.activations, 4);
    EXPECT_EQ(main.loads, 1);
    EXPECT_EQ(child.loads, 1);
}

TEST(Forms, FocusEventsAndActiveControl) {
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

    t1.SetFocus();  // focusing a control of another window activates that window
    EXPECT_EQ(Form::activeForm(), &a);
    EXPECT_EQ(a.activations, 2);
    t2.SetFocus();
    t2.SetFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(log, QStringList({"Got LadrTxt", "Lost LadrTxt", "Got SpeedTxt"}));
    EXPECT_EQ(a.ActiveControl(), &t2);
    EXPECT_EQ(Form::screenActiveControl(), &t2);

    t1.setEnabled(false);
    t1.SetFocus();  // ignored for a disabled control
    EXPECT_EQ(a.ActiveControl(), &t2);
}

TEST(Forms, VisibleAndEnabledFlagsAreTheControlsOwn) {
    RecForm f;
    Frame frame(&f, "ProgFrame", "Programmierung:");
    TextBox t(&frame, "CVAdrTxt");
    EXPECT_EQ(t.parentWidget()->parentWidget(), &frame) << "placed inside the frame";
    int changes = 0;
    t.Change = [&] { ++changes; };
    f.Show();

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
    EXPECT_FALSE(t.Enabled());
    EXPECT_FALSE(t.Visible());
    EXPECT_FALSE(t.isVisible());
    EXPECT_EQ(t.Text(), "29");
    EXPECT_EQ(changes, 1);
}

TEST(Forms, ControlArraysAreKeyedByIndex) {
    RecForm f;
    ControlArray<CheckBox> fx(&f, "FXChk");
    for (int i : {0, 5, 28}) fx.Load(i, QStringLiteral("F%1").arg(i));
    EXPECT_EQ(fx.Count(), 3);
    EXPECT_EQ(fx.LBound(), 0);
    EXPECT_EQ(fx.UBound(), 28);
    EXPECT_EQ(fx(5).objectName(), "FXChk(5)");
    EXPECT_EQ(fx(5).Index(), 5);
    EXPECT_EQ(fx(5).Name(), "FXChk");
    EXPECT_FALSE(fx.exists(3));

    QList<int> clicked;
    fx.Click = [&](int i) { clicked << i; };
    fx(28).setValue(1);
    fx(0).setValue(1);
    EXPECT_EQ(clicked, QList<int>({28, 0}));

    // An unknown index is a programming error; release builds get a stand-in that is never shown.
    const int errors = controlArrayIndexErrors();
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
    VScrollBar s(&f, "SpeedSlider");
    s.setMax(127);
    s.setLargeChange(10);
    s.Move(0, 0, 255, 1920);
    f.Show();
    QStringList log;
    s.Change = [&] { log << QStringLiteral("Change %1").arg(s.Value()); };
    s.Scroll = [&] { log << QStringLiteral("Scroll %1").arg(s.Value()); };
    s.MouseUp = [&](int b, int, float, float) { log << QStringLiteral("MouseUp %1 %2").arg(b).arg(s.Value()); };

    s.setValue(127);
    s.setValue(127);
    s.setValue(500);  // clamped
    s.setValue(-3);
    EXPECT_EQ(log, QStringList({"Change 127", "Change 0"}));

    // Dragging the thumb scrolls; releasing it changes.
    log.clear();
    auto* bar = static_cast<QScrollBar*>(s.innerWidget());
    bar->setSliderDown(true);
    bar->setValue(40);
    bar->setValue(41);
    bar->setSliderDown(false);
    EXPECT_EQ(log, QStringList({"Scroll 40", "Scroll 41", "Change 41"}));

    // A click on the track below the thumb moves by LargeChange, then MouseUp.
    log.clear();
    s.setValue(0);
    log.clear();
    click(bar, QPoint(bar->width() / 2, bar->height() - 30));
    EXPECT_EQ(log, QStringList({"Change 10", "MouseUp 1 10"}));

    // Min above Max runs the other way; values stay within the range.
    s.setMin(127);
    s.setMax(0);
    s.setValue(200);
    EXPECT_EQ(s.Value(), 127);
}

TEST(Forms, TimerRunsOnTheVirtualPumpClock) {
    VirtualPump pump;
    int ticks = 0;
    {
        Timer t(pump, 200);
        t.OnTimer = [&] { ++ticks; };
        pump.advance(1.05);
        EXPECT_EQ(ticks, 5);
        t.setEnabled(false);
        pump.advance(1.0);
        EXPECT_EQ(ticks, 5);
        t.setEnabled(true);
        t.setInterval(0);
        pump.advance(1.0);
        EXPECT_EQ(ticks, 5);

        // A handler that pumps is not re-entered.
        t.setInterval(10);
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
    t->OnTimer = [&] { t.reset(); };
    pump.advance(0.05);
    EXPECT_EQ(t, nullptr);
}

TEST(Forms, MenuEntries) {
    RecForm f;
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
    EXPECT_EQ(l.geometry(), QRect(10, 20, 100, 30));
    EXPECT_EQ(l.Left(), 150);
    EXPECT_EQ(l.Width(), 1500);

    l.setForeColor(vbRed);
    EXPECT_EQ(l.ForeColor(), 255);
    EXPECT_EQ(colorFromWin(vbRed), QColor(255, 0, 0));
    EXPECT_EQ(colorFromWin(0x808080), QColor(128, 128, 128));
    EXPECT_EQ(winFromColor(QColor(0x12, 0x34, 0x56)), 0x563412);
    EXPECT_EQ(colorFromWin(vbWindowText, QGuiApplication::palette()), QGuiApplication::palette().color(QPalette::Text));

    // A shape over the form lets the mouse through to the form.
    Shape s(&f, "StopGoCntrl", vbShapeCircle);
    s.Move(1500, 1500, 600, 600);
    s.setFillStyle(vbFSSolid);
    s.setFillColor(vbGreen);
    EXPECT_EQ(s.FillColor(), 65280);
    f.Show();
    QWidget* canvas = f.canvas();
    const QPoint inShape(110, 110);
    EXPECT_EQ(canvas->childAt(inShape), nullptr);
    sendMouse(canvas, QEvent::MouseButtonPress, inShape, Qt::RightButton);
    EXPECT_EQ(f.log, QStringList({"Form_MouseDown 2 1650 1650"}));
}

}  // namespace
