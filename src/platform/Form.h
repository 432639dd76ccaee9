#pragma once
// Windows and the control base class, with the event rules of classic Windows forms:
//
//  * A window derives from plat::Form and overrides the Form_* hooks it needs. Its controls are
//    constructed with the form (or a Frame / PictureBox) as parent. A control made with `new` is deleted
//    with its container, as Qt does; a control held by value or unique_ptr must go before its container
//    (declare a Frame before the controls inside it).
//  * Form_Load runs once, on the first Show() (again after a completed Unload()).
//  * Form_Activate runs when the form becomes the program's active form: on Show(), on activate() /
//    SetFocus(), when a control of it gets SetFocus(), when the active form hides and this one is the
//    most recently active form still shown and enabled, and when the user switches to it from another
//    of the program's windows. It never runs for a form that is already the active one, so a message
//    box or file dialog closing over it raises nothing.
//  * A close request (window button; closeRequest() in tests) on a disabled form is ignored; otherwise
//    Form_QueryUnload(cancel, vbFormControlMenu) then Form_Unload(cancel) run and the form hides unless
//    one of them set cancel.
//  * Keys: a focused control gets KeyDown, KeyPress (character keys), KeyUp with Windows key codes
//    (Keys.h). With KeyPreview the form's Form_KeyDown/KeyPress/KeyUp run first; setting keyCode or
//    keyAscii to 0 there keeps the key from the control. Keys that reach the form itself (no focused
//    control) always go to the Form_Key* hooks.
//  * Scale: a form and a picture box work in twips (15 per pixel) unless ScaleMode is vbPixels. A control's
//    Left/Top/Width/Height and Move, the end points of a Line, the positions of its mouse events and the
//    drawing on a form or picture box (its display list, CurrentX/Y, ScaleWidth/Height) are in the scale
//    of the nearest form or picture box that holds it (frames and tab pages have none of their own).
//    A form's own Left/Top/Width/Height stay twips. Changing ScaleMode moves nothing; only the numbers
//    change. Colours are Windows RGB values.
//  * Mouse pointers: MousePointer takes the classic shape numbers; vbCustom shows MouseIcon, and a missing
//    icon (a file that could not be read) shows the default pointer.
//  * Fonts: FontName/FontSize/FontBold. A monospaced name (e.g. "Courier New") that the machine lacks
//    falls back to the system's fixed-pitch font, so column layouts made for it still line up.
#include "platform/Colors.h"
#include "platform/Keys.h"

#include <QCursor>
#include <QFocusEvent>
#include <QFont>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <cmath>
#include <functional>
#include <utility>
#include <vector>

class QMenuBar;
class QPainter;
class QVBoxLayout;

namespace plat {

// ---- twips --------------------------------------------------------------------------------------
inline constexpr int twipsPerPixel = 15;
inline int pixelsFromTwips(double twips) { return static_cast<int>(std::lround(twips / twipsPerPixel)); }
inline double twipsFromPixels(double pixels) { return pixels * twipsPerPixel; }
// Pixels a window needs to show `title` whole in its title bar: the title in the bold face title bars use
// and, beside it, the bar's icon, buttons and margins. A narrower window gets its title cut.
int titleBarWidth(const QString& title, QFont font);

enum ScaleModeKind : int { vbTwips = 1, vbPixels = 3 };

// Twips per unit of the scale that holds widgets placed in `container`: 1 for twips, 15 for pixels (the
// nearest form or picture box at or above it; twips when there is none).
int scaleTwipsOf(const QWidget* container);

// ---- event arguments ----------------------------------------------------------------------------
enum MouseButtonMask : int { vbLeftButton = 1, vbRightButton = 2, vbMiddleButton = 4 };
enum UnloadMode : int { vbFormControlMenu = 0, vbFormCode = 1 };

using EventHandler = std::function<void()>;
using KeyHandler = std::function<void(int& keyCode, int shift)>;
using KeyPressHandler = std::function<void(int& keyAscii)>;
// button: 1 left, 2 right, 4 middle (for moves: the buttons held); x, y in twips within the control.
using MouseHandler = std::function<void(int button, int shift, float x, float y)>;

int mouseButtonFromQt(Qt::MouseButton b);
int mouseButtonsFromQt(Qt::MouseButtons b);

// ---- mouse pointers, pictures, fonts ------------------------------------------------------------
enum MousePointerShape : int {
    vbDefault = 0, vbArrow = 1, vbCrosshair = 2, vbIbeam = 3, vbIconPointer = 4, vbSizePointer = 5,
    vbSizeNESW = 6, vbSizeNS = 7, vbSizeNWSE = 8, vbSizeWE = 9, vbUpArrow = 10, vbHourglass = 11,
    vbNoDrop = 12, vbArrowHourglass = 13, vbArrowQuestion = 14, vbSizeAll = 15, vbCustom = 99,
};

// A picture from a file (JPEG, BMP, PNG, GIF, icon); a null pixmap when the file is missing or unreadable.
QPixmap LoadPicture(const QString& file);

// The font for a classic font name, size in points (0: keep the default size) and weight; a monospaced
// name the machine lacks becomes the system's fixed-pitch font.
QFont controlFont(const QString& name, double points, bool bold);

// ---- simple drawing -----------------------------------------------------------------------------
// What was drawn on a form or picture box, in order, kept as a list that is painted and can be read.
struct DrawItem {
    enum Kind { LineItem, PointItem, TextItem };
    Kind kind = LineItem;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // the surface's scale; x1/y1 the start, the point or the text's top left
    int color = 0;                          // Windows RGB or system colour
    int width = 1;                          // pen width in pixels
    QString text;
    int unitTwips = 1;                      // twips per unit of the scale it was drawn in
};

class DrawSurface {
public:
    virtual ~DrawSurface() = default;
    void Cls();  // clears the drawing and sets CurrentX/CurrentY to 0
    void DrawLine(double x1, double y1, double x2, double y2, int color);
    void DrawLine(double x1, double y1, double x2, double y2);  // in ForeColor
    void PSet(double x, double y, int color);
    // Prints at CurrentX/CurrentY (top left of the text), then moves to the start of the next line.
    void Print(const QString& text);
    void PrintAt(double x, double y, const QString& text);
    double CurrentX = 0, CurrentY = 0;
    int DrawWidth = 1;
    const std::vector<DrawItem>& DisplayList() const { return drawn_; }
    int ScaleMode() const { return scaleMode_; }
    void setScaleMode(int mode);  // vbTwips or vbPixels; other values are ignored
    int scaleTwips() const { return scaleMode_ == vbPixels ? twipsPerPixel : 1; }

protected:
    virtual int drawForeColor() const = 0;
    virtual QWidget* drawTarget() = 0;
    void paintDrawing(QPainter& p, const QPalette& pal) const;

private:
    void add(DrawItem item);
    std::vector<DrawItem> drawn_;
    int scaleMode_ = vbTwips;
};

class Form;

// ---- control base -------------------------------------------------------------------------------
// Holds what every control has: its own Visible/Enabled flags (independent of its containers), colours,
// help context, tooltip, geometry in twips, focus and the key, mouse and focus events. Most controls
// wrap one Qt widget (innerWidget()) that fills them.
class Control : public QWidget {
public:
    // parent: the form, a Frame, a PictureBox or another widget. name: the system's control name.
    Control(QWidget* parent, const QString& name);
    ~Control() override;
    // Takes the focus from this control or a widget inside it.
    void releaseFocus();

    QString Name() const { return name_; }
    int Index() const { return index_; }  // -1 unless an element of a control array
    void setIndex(int index);             // objectName becomes "Name(index)"

    bool Visible() const { return visible_; }
    void setVisible(bool visible) override;
    bool Enabled() const { return enabled_; }
    void setEnabled(bool enabled);

    int ForeColor() const { return foreColor_; }
    void setForeColor(int color);
    int BackColor() const { return backColor_; }
    void setBackColor(int color);

    int HelpContextID() const { return helpContextId_; }
    void setHelpContextID(int id) { helpContextId_ = id; }
    QString ToolTipText() const { return toolTip_; }
    virtual void setToolTipText(const QString& text);

    int MousePointer() const { return mousePointer_; }
    void setMousePointer(int shape);  // a MousePointerShape; other values are ignored
    const QPixmap& MouseIcon() const { return mouseIcon_; }
    void setMouseIcon(const QPixmap& icon);  // the pointer of vbCustom

    QString FontName() const;
    void setFontName(const QString& name);
    double FontSize() const;  // points
    void setFontSize(double points);
    bool FontBold() const;
    void setFontBold(bool bold);

    // Position and size in the container's scale (see above).
    int Left() const { return units(left_); }
    int Top() const { return units(top_); }
    int Width() const { return units(width_); }
    int Height() const { return units(height_); }
    void setLeft(int v) { Move(v, Top(), Width(), Height()); }
    void setTop(int v) { Move(Left(), v, Width(), Height()); }
    void setWidth(int v) { Move(Left(), Top(), v, Height()); }
    void setHeight(int v) { Move(Left(), Top(), Width(), v); }
    // Width and height -1 keep the current size.
    void Move(int left, int top, int width = -1, int height = -1);
    // Twips per unit of the container's scale (1 twips, 15 pixels).
    int containerScaleTwips() const { return scaleTwipsOf(parentWidget()); }
    // A distance in pixels in the container's scale.
    double unitsFromPixels(double pixels) const { return pixels * twipsPerPixel / containerScaleTwips(); }

    // Gives the control the focus and makes its form the active one; ignored for a hidden or
    // disabled control.
    void SetFocus();
    Form* form() const;
    QWidget* innerWidget() const { return inner_; }

    EventHandler GotFocus, LostFocus;
    KeyHandler KeyDown, KeyUp;
    KeyPressHandler KeyPress;
    MouseHandler MouseDown, MouseUp, MouseMove;

    // Where controls constructed with this as parent are placed.
    virtual QWidget* childContainer() { return this; }
    // The widget that a control constructed with `parent` goes into (a form's client area, a frame's box).
    static QWidget* containerOf(QWidget* parent);

    // Called by the wrapped widget (Hooked<W>), so widget wrappers of other files can use them too.
    void routeKeyPress(QKeyEvent* e, const std::function<void(QKeyEvent*)>& base);
    void routeKeyRelease(QKeyEvent* e, const std::function<void(QKeyEvent*)>& base);
    virtual void routeMouse(QWidget* from, QMouseEvent* e);  // after the widget has handled it
    // Units of the control's mouse events per pixel: its container's scale (a picture box: its own).
    virtual double mouseUnitsPerPixel() const { return unitsFromPixels(1); }
    void routeFocusIn(Qt::FocusReason reason);
    void routeFocusOut(Qt::FocusReason reason);

    // Return typed into this control is its own (a multi-line box), not the window's default button's.
    virtual bool takesReturn() const { return false; }
    // Clicks the control as Return does a default button; false for controls that are not buttons or
    // cannot be clicked now.
    virtual bool pressAsDefault() { return false; }

    // Makes the control a stand-in that is never shown (the safe fallback of a bad array index).
    void makeInert();
    bool isInert() const { return inert_; }

protected:
    // Puts `w` into the control, filling it; focus and colours go to it.
    void setInner(QWidget* w);
    // The values ForeColor/BackColor report until set (drawn with the palette's own colours).
    void setDefaultColors(int fore, int back) { foreColor_ = fore, backColor_ = back; }
    virtual void applyColors();
    virtual void applyGeometry();
    // The widget whose pointer MousePointer sets.
    virtual QWidget* pointerTarget() { return inner_ ? inner_ : this; }
    void applyPointer();
    int units(int twips) const {
        const int st = containerScaleTwips();
        return st == 1 ? twips : static_cast<int>(std::lround(static_cast<double>(twips) / st));
    }
    void resizeEvent(QResizeEvent* e) override;
    // Controls drawn by themselves (no inner widget) get their mouse events here.
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    bool foreSet_ = false, backSet_ = false;

private:
    QString name_;
    int index_ = -1;
    bool visible_ = true;
    bool enabled_ = true;
    bool inert_ = false;
    bool dying_ = false;
    int foreColor_ = vbWindowText;
    int backColor_ = vbButtonFace;
    int helpContextId_ = 0;
    QString toolTip_;
    int mousePointer_ = vbDefault;
    QPixmap mouseIcon_;
    bool pointerSaved_ = false;     // the pointer target's own pointer was saved before the first change
    bool targetHadPointer_ = false;
    QCursor targetPointer_;
    QString fontName_;  // as asked for (the font shown may be a fallback)
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    QWidget* inner_ = nullptr;
};

// A Qt widget whose key, mouse and focus events go through its owning control.
template <class W>
class Hooked : public W {
public:
    template <class... A>
    explicit Hooked(Control* owner, A&&... args) : W(std::forward<A>(args)...), owner_(owner) {}

protected:
    void keyPressEvent(QKeyEvent* e) override {
        owner_->routeKeyPress(e, [this](QKeyEvent* k) { W::keyPressEvent(k); });
        e->accept();  // a key that reached a control never goes on to its form
    }
    void keyReleaseEvent(QKeyEvent* e) override {
        owner_->routeKeyRelease(e, [this](QKeyEvent* k) { W::keyReleaseEvent(k); });
        e->accept();
    }
    void mousePressEvent(QMouseEvent* e) override {
        W::mousePressEvent(e);
        owner_->routeMouse(this, e);
        e->accept();
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        W::mouseReleaseEvent(e);
        owner_->routeMouse(this, e);
        e->accept();
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        W::mouseMoveEvent(e);
        owner_->routeMouse(this, e);
        e->accept();
    }
    void focusInEvent(QFocusEvent* e) override {
        W::focusInEvent(e);
        owner_->routeFocusIn(e->reason());
    }
    void focusOutEvent(QFocusEvent* e) override {
        W::focusOutEvent(e);
        owner_->routeFocusOut(e->reason());
    }

private:
    Control* owner_;
};

// ---- form ---------------------------------------------------------------------------------------
class Form : public QWidget, public DrawSurface {
public:
    // parentForm: the window this one belongs to (kept on top of it); no Qt ownership, so disabling
    // the parent does not disable this window.
    explicit Form(Form* parentForm = nullptr);
    ~Form() override;

    void Load();  // runs Form_Load unless loaded
    void Show();  // loads, shows and activates
    // A dialog window: the window system keeps it above its owner (parentForm), so a click on an
    // owner that waits for it cannot bury it. Call before the first Show.
    void setDialogWindow();
    void Hide();
    // Form_QueryUnload(cancel, vbFormCode), then Form_Unload(cancel); hides unless cancelled.
    // Returns true when the form was unloaded.
    bool Unload();
    // What the window's close button does; returns true when the form closed.
    bool closeRequest();
    bool Loaded() const { return loaded_; }

    bool Visible() const { return isVisible(); }
    bool Enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    QString Caption() const { return windowTitle(); }
    void setCaption(const QString& caption) { setWindowTitle(caption); }
    bool KeyPreview() const { return keyPreview_; }
    void setKeyPreview(bool on) { keyPreview_ = on; }
    int HelpContextID() const { return helpContextId_; }
    void setHelpContextID(int id) { helpContextId_ = id; }
    int ForeColor() const { return foreColor_; }
    void setForeColor(int color);
    int BackColor() const { return backColor_; }
    void setBackColor(int color);
    Form* parentForm() const { return parentForm_; }

    // Window position and size in twips; ScaleWidth/ScaleHeight are the client area below the menu bar.
    int Left() const;
    int Top() const;
    int Width() const;
    int Height() const;
    // Places the window; a window never placed opens centred over the window that opened it.
    void Move(int left, int top, int width = -1, int height = -1);
    // The client area's size (below the menu bar), without placing the window.
    void setClientSize(int widthTwips, int heightTwips);
    // Centres the window over `opener` (on the screen when null), kept inside the screen.
    void centreOver(const QWidget* opener);
    // Whether Move placed the window (then Show keeps its place).
    bool placed() const { return placed_; }
    int ScaleWidth() const;
    int ScaleHeight() const;

    // The control that has the focus in this form, or nullptr.
    Control* ActiveControl() const;
    // Makes this the program's active form (raising Form_Activate if it was not); ignored while hidden.
    void activate();
    void SetFocus() { activate(); }
    static Form* activeForm();
    static Control* screenActiveControl();  // the active form's ActiveControl
    // When the window system activates a form that is disabled while a window opened after it is in use
    // (a click on it, say): the visible forms activated since, oldest first, to be raised over it; the
    // last is the active form, which takes the activation. Empty otherwise.
    static std::vector<Form*> raisedOver(const Form* activated);

    QWidget* canvas() const { return canvas_; }  // the client area the controls live in
    QMenuBar* menuBar();                         // created on first use

    // ---- hooks the window overrides ----
    virtual void Form_Load() {}
    virtual void Form_Activate() {}
    virtual void Form_QueryUnload(int& cancel, int unloadMode) { (void)cancel; (void)unloadMode; }
    virtual void Form_Unload(int& cancel) { (void)cancel; }
    virtual void Form_Resize() {}
    virtual void Form_KeyDown(int& keyCode, int shift) { (void)keyCode; (void)shift; }
    virtual void Form_KeyUp(int& keyCode, int shift) { (void)keyCode; (void)shift; }
    virtual void Form_KeyPress(int& keyAscii) { (void)keyAscii; }
    virtual void Form_MouseDown(int button, int shift, float x, float y) { (void)button; (void)shift; (void)x; (void)y; }
    virtual void Form_MouseMove(int button, int shift, float x, float y) { (void)button; (void)shift; (void)x; (void)y; }
    virtual void Form_MouseUp(int button, int shift, float x, float y) { (void)button; (void)shift; (void)x; (void)y; }

    // The pointer's own presses, releases and moves on the client area, in the form's scale, before they
    // become the Form_Mouse* hooks above. The default passes them on unchanged; a window whose targets
    // are finer than a pixel maps the pointer onto them here, while its hooks keep their exact rules.
    enum class PointerAction { Down, Up, Move };
    virtual void pointerEvent(PointerAction action, int button, int shift, float x, float y);

    // The button that Return presses wherever the focus is (a dialog's "OK").
    void setDefaultButton(Control* button);
    Control* DefaultButton() const { return defaultButton_; }
    void returnPressed(Control* from);

    // Focus bookkeeping used by the controls (GotFocus/LostFocus run from here, once per change).
    void noteFocus(Control* c);
    void noteFocusLost(Control* c);

protected:
    void setVisible(bool visible) override;
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    int drawForeColor() const override { return foreColor_; }
    QWidget* drawTarget() override { return canvas_; }

private:
    friend class FormCanvas;
    void becomeActive();
    bool unloadAs(int unloadMode);  // query-unload, unload, hide unless cancelled
    void requestWindowActivation();
    void applyColors();
    // Before the first show: a window that was given no size gets one that shows all its controls.
    void sizeToControls();
    // The window that opens this one: the active window, else the one it belongs to.
    const QWidget* opener() const;

    Form* parentForm_ = nullptr;
    QVBoxLayout* layout_ = nullptr;
    QWidget* canvas_ = nullptr;
    QMenuBar* menuBar_ = nullptr;
    QPointer<Control> focus_;
    QPointer<Control> defaultButton_;
    bool loaded_ = false;
    bool enabled_ = true;
    bool keyPreview_ = false;
    int helpContextId_ = 0;
    int foreColor_ = vbWindowText;
    int backColor_ = vbButtonFace;
    bool backSet_ = false;
    bool placed_ = false;
    bool sized_ = false;
};

}  // namespace plat
