/*
 * Builds forms and controls on Qt widgets, keeping positions and sizes in twips and converting to
 * pixels only when applying geometry. A Form owns a FormCanvas that fills its client area;
 * controls are parented into that canvas, paint retained drawing items, and forward keys, mouse
 * and focus to hook functions on themselves and their form. Anonymous globals track the active
 * form, the form whose activation was requested from the window system, and the order of recent
 * activation. Show and Hide, the window system's activation events and Unload keep that
 * bookkeeping consistent. Key presses pass through the form's preview hooks first, then the
 * control's, and only then reach the Qt widget.
 */
#include "platform/Form.h"

#include <QApplication>

#include <QCloseEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace plat {

// ---- helpers ------------------------------------------------------------------------------------
int mouseButtonFromQt(Qt::MouseButton b) {
    // A single button for press and release events; any other button yields 0.
    switch (b) {
    case Qt::LeftButton: return vbLeftButton;
    case Qt::RightButton: return vbRightButton;
    case Qt::MiddleButton: return vbMiddleButton;
    default: return 0;
    }
}

// Moves carry every held button, so the flags are combined into one mask.
int mouseButtonsFromQt(Qt::MouseButtons b) {
    int m = 0;
    if (b & Qt::LeftButton) m |= vbLeftButton;
    if (b & Qt::RightButton) m |= vbRightButton;
    if (b & Qt::MiddleButton) m |= vbMiddleButton;
    return m;
}

// An empty name or a failed load both give a null pixmap.
QPixmap LoadPicture(const QString& file) {
    QPixmap pm;
    if (file.isEmpty() || !pm.load(file)) return QPixmap();
    return pm;
}

namespace {

// Names of the classic fixed-pitch fonts; their layouts need a fixed-pitch face whatever is installed.
bool wantsFixedPitch(const QString& name) {
    // Matched case-insensitively; any name containing "mono" also counts.
    static const char* const names[] = {"Courier New", "Courier", "Lucida Console", "Consolas", "Fixedsys",
                                        "Terminal", "Lucida Sans Typewriter", "OCR A Extended"};
    for (const char* n : names)
        if (name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0) return true;
    return name.contains(QLatin1String("mono"), Qt::CaseInsensitive);
}

// The system's fixed font, unless the font database does not know it as fixed pitch (a monospaced
// face installed without that mark): then the first installed family it does know so.
QString fixedPitchFamily() {
    // Resolved once, on first use, and reused for the rest of the process.
    static const QString family = [] {
        const QString system = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
        // The font actually resolved must be fixed pitch, not just the family marked so in the
        // database.
        if (QFontInfo(QFont(system)).fixedPitch()) return system;
        for (const QString& fam : QFontDatabase::families())
            if (QFontDatabase::isFixedPitch(fam) && QFontInfo(QFont(fam)).fixedPitch()) return fam;
        // If no family qualifies, the system name is still returned.
        return system;
    }();
    return family;
}

}  // namespace

// A non-positive size keeps Qt's default size.
QFont controlFont(const QString& name, double points, bool bold) {
    QFont f(name);
    if (points > 0) f.setPointSizeF(points);
    f.setBold(bold);
    if (wantsFixedPitch(name)) {
        f.setStyleHint(QFont::TypeWriter);
        f.setFixedPitch(true);
        // The family is only replaced when the requested face does not resolve to a fixed-pitch
        // font.
        if (!QFontInfo(f).fixedPitch()) f.setFamily(fixedPitchFamily());
    }
    return f;
}

namespace {

// The character code a key event types, as KeyPress reports it; false for keys that type nothing.
bool asciiFromText(const QString& text, int& ascii) {
    // Only the first character of the event's text is reported.
    if (text.isEmpty()) return false;
    const int c = text.at(0).unicode();
    if (c == 0 || c == 127) return false;  // Delete types nothing on Windows either
    ascii = c;
    return true;
}

// The window system's own activation is followed only on a real screen; offscreen (the tests) the
// layer's own bookkeeping is the whole truth, so late activation events cannot raise anything twice.
bool followWindowSystem() {
    // Read once; the platform does not change during a run.
    static const bool follow = [] {
        const QString p = QGuiApplication::platformName();
        return p != QLatin1String("offscreen") && p != QLatin1String("minimal");
    }();
    return follow;
}

Form* g_active = nullptr;     // the program's active form
Form* g_requested = nullptr;  // asked the window system to activate; its activation event is expected
std::vector<Form*> g_order;   // shown forms, most recently active last

}  // namespace

// ---- drawing ------------------------------------------------------------------------------------
void DrawSurface::setScaleMode(int mode) {
    // Any other mode is ignored and the previous one kept.
    if (mode == vbTwips || mode == vbPixels) scaleMode_ = mode;
}

// The nearest DrawSurface among the container and its ancestors decides; with none the factor is
// 1.
int scaleTwipsOf(const QWidget* container) {
    for (const QWidget* w = container; w; w = w->parentWidget())
        if (const auto* s = dynamic_cast<const DrawSurface*>(w)) return s->scaleTwips();
    return 1;
}

void DrawSurface::add(DrawItem item) {
    // Each item keeps the scale it was drawn in, so a later ScaleMode change does not move what is
    // already drawn.
    item.unitTwips = scaleTwips();
    drawn_.push_back(std::move(item));
    // Without a target the item is still kept and painted once a target exists.
    if (QWidget* w = drawTarget()) w->update();
}

void DrawSurface::Cls() {
    drawn_.clear();
    CurrentX = CurrentY = 0;
    if (QWidget* w = drawTarget()) w->update();
}

void DrawSurface::DrawLine(double x1, double y1, double x2, double y2, int color) {
    DrawItem it;
    it.kind = DrawItem::LineItem;
    it.x1 = x1, it.y1 = y1, it.x2 = x2, it.y2 = y2;
    it.color = color;
    // Widths below 1 are drawn as 1.
    it.width = std::max(1, DrawWidth);
    add(std::move(it));
    // The pen ends at the line's end, where the next Print starts.
    CurrentX = x2;
    CurrentY = y2;
}

void DrawSurface::DrawLine(double x1, double y1, double x2, double y2) { DrawLine(x1, y1, x2, y2, drawForeColor()); }

void DrawSurface::PSet(double x, double y, int color) {
    DrawItem it;
    it.kind = DrawItem::PointItem;
    it.x1 = it.x2 = x, it.y1 = it.y2 = y;
    it.color = color;
    it.width = std::max(1, DrawWidth);
    add(std::move(it));
    CurrentX = x;
    CurrentY = y;
}

void DrawSurface::Print(const QString& text) {
    DrawItem it;
    it.kind = DrawItem::TextItem;
    it.x1 = it.x2 = CurrentX, it.y1 = it.y2 = CurrentY;
    it.color = drawForeColor();
    it.text = text;
    add(std::move(it));
    const QWidget* w = drawTarget();
    CurrentX = 0;
    // One line down in the current scale: the font's pixel height, or 16 pixels without a target,
    // converted to twips and divided by the twips per unit.
    CurrentY += twipsFromPixels(w ? w->fontMetrics().height() : 16) / scaleTwips();
}

void DrawSurface::PrintAt(double x, double y, const QString& text) {
    CurrentX = x;
    CurrentY = y;
    Print(text);
}

// Items are stored in their own units and converted here at paint time.
void DrawSurface::paintDrawing(QPainter& p, const QPalette& pal) const {
    const QFontMetrics fm = p.fontMetrics();
    for (const DrawItem& it : drawn_) {
        p.setPen(QPen(colorFromWin(it.color, pal), it.width));
        // k is pixels per item unit; if twipsPerPixel were 15, an item drawn in twips at x 150
        // would land on pixel 10.
        const double k = static_cast<double>(it.unitTwips) / twipsPerPixel;
        const QPointF a(it.x1 * k, it.y1 * k);
        switch (it.kind) {
        case DrawItem::LineItem: p.drawLine(a, QPointF(it.x2 * k, it.y2 * k)); break;
        case DrawItem::PointItem: p.drawPoint(a); break;
        // Text is placed by its top edge, so it is moved down by the ascent to its baseline.
        case DrawItem::TextItem: p.drawText(a + QPointF(0, fm.ascent()), it.text); break;
        }
    }
}

// ---- control ------------------------------------------------------------------------------------
QWidget* Control::containerOf(QWidget* parent) {
    // Controls always sit in a form's canvas or another control's child container, never directly
    // on the window.
    if (!parent) return nullptr;
    if (auto* f = dynamic_cast<Form*>(parent)) return f->canvas();
    if (auto* c = dynamic_cast<Control*>(parent)) return c->childContainer();
    return parent;
}

Control::Control(QWidget* parent, const QString& name) : QWidget(containerOf(parent)), name_(name) {
    setObjectName(name);
    // Whatever geometry Qt gave the new widget is recorded in twips.
    const QRect g = geometry();
    left_ = static_cast<int>(twipsFromPixels(g.x()));
    top_ = static_cast<int>(twipsFromPixels(g.y()));
    width_ = static_cast<int>(twipsFromPixels(g.width()));
    height_ = static_cast<int>(twipsFromPixels(g.height()));
    // A control created into a window already on screen shows at once, like one placed at design time.
    if (parentWidget() && parentWidget()->isVisible()) QWidget::setVisible(true);
}

Control::~Control() {
    // The focus must leave while this is still a whole Control: a focus-out raised later, when Qt deletes
    // the inner widget, would reach a half-destroyed object.
    dying_ = true;
    // Because dying_ is already set, the focus-out this raises is ignored by routeFocusOut.
    releaseFocus();
}

void Control::releaseFocus() {
    // Only when the focus is on this control or inside it.
    if (QWidget* fw = QApplication::focusWidget(); fw && (fw == this || isAncestorOf(fw))) fw->clearFocus();
}

void Control::setIndex(int index) {
    index_ = index;
    // A member of an array is named like "name(3)"; a negative index restores the plain name.
    setObjectName(index < 0 ? name_ : QStringLiteral("%1(%2)").arg(name_).arg(index));
}

void Control::setVisible(bool visible) {
    visible_ = visible;
    // visible_ keeps the program's request, while an inert control stays hidden regardless.
    QWidget::setVisible(visible && !inert_);
}

void Control::setEnabled(bool enabled) {
    enabled_ = enabled;
    // enabled_ holds the control's own setting; Qt's isEnabled also depends on the parents, and
    // SetFocus checks both.
    QWidget::setEnabled(enabled);
}

void Control::setForeColor(int color) {
    foreColor_ = color;
    foreSet_ = true;
    applyColors();
}

void Control::setBackColor(int color) {
    backColor_ = color;
    backSet_ = true;
    applyColors();
}

void Control::applyColors() {
    // The inner widget, when there is one, paints the visible face, so it takes the palette.
    QWidget* target = inner_ ? inner_ : this;
    QPalette pal = target->palette();
    if (foreSet_) {
        const QColor c = colorFromWin(foreColor_, QGuiApplication::palette());
        for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) pal.setColor(role, c);
    }
    if (backSet_) {
        const QColor c = colorFromWin(backColor_, QGuiApplication::palette());
        for (auto role : {QPalette::Window, QPalette::Base, QPalette::Button}) pal.setColor(role, c);
        // Without auto-fill the Window role is not painted behind the widget.
        target->setAutoFillBackground(true);
    }
    target->setPalette(pal);
    update();
}

void Control::setToolTipText(const QString& text) {
    toolTip_ = text;
    setToolTip(text);
    if (inner_) inner_->setToolTip(text);
}

void Control::setMousePointer(int shape) {
    // Values outside the range are ignored, except vbCustom.
    if ((shape < vbDefault || shape > vbSizeAll) && shape != vbCustom) return;
    mousePointer_ = shape;
    applyPointer();
}

void Control::setMouseIcon(const QPixmap& icon) {
    mouseIcon_ = icon;
    // A new icon is stored but only applied while the pointer is custom.
    if (mousePointer_ == vbCustom) applyPointer();
}

void Control::applyPointer() {
    QWidget* t = pointerTarget();
    // The target's own pointer is saved on the first call only, before any change overwrites it.
    if (!pointerSaved_) {  // text boxes and the like bring a pointer of their own; the default returns to it
        pointerSaved_ = true;
        targetHadPointer_ = t->testAttribute(Qt::WA_SetCursor);
        targetPointer_ = t->cursor();
    }
    // Indexed directly by the pointer value admitted in setMousePointer.
    static const Qt::CursorShape shapes[] = {
        Qt::ArrowCursor,    Qt::ArrowCursor,      Qt::CrossCursor,    Qt::IBeamCursor,     Qt::ArrowCursor,
        Qt::SizeAllCursor,  Qt::SizeBDiagCursor,  Qt::SizeVerCursor,  Qt::SizeFDiagCursor, Qt::SizeHorCursor,
        Qt::UpArrowCursor,  Qt::WaitCursor,       Qt::ForbiddenCursor, Qt::BusyCursor,     Qt::WhatsThisCursor,
        Qt::SizeAllCursor};
    const bool custom = mousePointer_ == vbCustom && !mouseIcon_.isNull();
    // A custom pointer without an icon behaves as the default.
    if (mousePointer_ == vbDefault || (mousePointer_ == vbCustom && !custom)) {
        if (targetHadPointer_) t->setCursor(targetPointer_);
        else t->unsetCursor();
        return;
    }
    if (custom) t->setCursor(QCursor(mouseIcon_));  // the hot spot is the icon's centre
    else t->setCursor(QCursor(shapes[mousePointer_]));
}

// Until a name is set, the family actually in use is reported.
QString Control::FontName() const { return fontName_.isEmpty() ? font().family() : fontName_; }

void Control::setFontName(const QString& name) {
    fontName_ = name;
    // Through controlFont so fixed-pitch names get a fixed face; size and bold are kept.
    setFont(controlFont(name, font().pointSizeF(), font().bold()));
}

double Control::FontSize() const { return font().pointSizeF(); }

void Control::setFontSize(double points) {
    // Non-positive sizes are ignored.
    if (points <= 0) return;
    QFont f = font();
    f.setPointSizeF(points);
    setFont(f);
}

bool Control::FontBold() const { return font().bold(); }

void Control::setFontBold(bool bold) {
    QFont f = font();
    f.setBold(bold);
    setFont(f);
}

// Arguments are in the container's scale units and stored in twips; a factor st of 15 turns left
// 10 into 150. Negative width or height keeps the current value.
void Control::Move(int left, int top, int width, int height) {
    const int st = containerScaleTwips();
    left_ = left * st;
    top_ = top * st;
    if (width >= 0) width_ = width * st;
    if (height >= 0) height_ = height * st;
    applyGeometry();
}

void Control::applyGeometry() {
    // Pixels are recomputed from the stored twips on every apply.
    setGeometry(pixelsFromTwips(left_), pixelsFromTwips(top_), pixelsFromTwips(width_), pixelsFromTwips(height_));
}

void Control::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // The inner widget always fills the control.
    if (inner_) inner_->setGeometry(rect());
}

// Accepting stops the event from propagating to the parent canvas, whose handler would also fire
// the form's mouse hooks.
void Control::mousePressEvent(QMouseEvent* e) {
    routeMouse(this, e);
    e->accept();
}

void Control::mouseReleaseEvent(QMouseEvent* e) {
    routeMouse(this, e);
    e->accept();
}

void Control::mouseMoveEvent(QMouseEvent* e) {
    routeMouse(this, e);
    e->accept();
}

// The inner widget becomes the control's face and its focus proxy, so focus given to the control
// lands on it.
void Control::setInner(QWidget* w) {
    inner_ = w;
    // A control made into a window on screen is shown at once; its inner widget, made afterwards, with it.
    if (QWidget::isVisible()) w->show();
    w->setGeometry(rect());
    w->setMouseTracking(true);
    setFocusProxy(w);
    setFocusPolicy(w->focusPolicy());
    // A tooltip set before the inner widget existed is carried over.
    if (!toolTip_.isEmpty()) w->setToolTip(toolTip_);
}

// visible_ is left alone, so Visible still reports the program's setting.
void Control::makeInert() {
    inert_ = true;
    QWidget::setVisible(false);
}

// The nearest Form ancestor, or null outside any form.
Form* Control::form() const {
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* f = dynamic_cast<Form*>(w)) return f;
    return nullptr;
}

void Control::SetFocus() {
    // Each of these cases returns silently without moving the focus.
    if (inert_ || !visible_ || !enabled_ || !isEnabled()) return;
    Form* f = form();
    if (!f || !f->isVisible() || !isVisibleTo(f)) return;
    // The form is activated first so the focus lands in the active window. noteFocus then raises
    // GotFocus/LostFocus even if Qt's focus-in comes late or not at all; a repeated note is
    // ignored.
    f->activate();
    (inner_ ? inner_ : static_cast<QWidget*>(this))->setFocus(Qt::OtherFocusReason);
    f->noteFocus(this);
}

// Order: the form's KeyDown (with KeyPreview), then the control's; for typing keys the form's
// KeyPress, then the control's; then the widget's own handler. Hooks may change the code or
// character in place, and 0 cancels it.
void Control::routeKeyPress(QKeyEvent* e, const std::function<void(QKeyEvent*)>& base) {
    // Guarded pointers detect a handler that deleted the control or the form.
    QPointer<Control> self(this);
    QPointer<Form> f = form();  // a handler may close and destroy the window
    const bool preview = f && f->KeyPreview();
    const int sh = shiftFromModifiers(e->modifiers());
    const int orig = vkForPress(*e);
    int code = orig;
    if (preview && f) f->Form_KeyDown(code, sh);
    // A form preview that set the code to 0 keeps the control's KeyDown from running.
    if (self && code != 0 && KeyDown) KeyDown(code, sh);
    if (!self) return;
    int ascii = 0;
    if (asciiFromText(e->text(), ascii)) {
        const int origAscii = ascii;
        if (preview && f) f->Form_KeyPress(ascii);
        if (self && ascii != 0 && KeyPress) KeyPress(ascii);
        if (!self || ascii == 0) return;  // the character is cancelled
        // A replaced character is typed through a copy of the event carrying the new text; Return
        // is then not treated as a default-button press.
        if (ascii != origAscii) {
            QKeyEvent changed(e->type(), e->key(), e->modifiers(), QString(QChar(ascii)), e->isAutoRepeat(),
                              static_cast<ushort>(e->count()));
            base(&changed);
            return;
        }
        base(e);
        // Return reaches the default button after the widget has seen it, and only on a real
        // press, not an auto-repeat.
        if (self && f && orig == vbKeyReturn && !e->isAutoRepeat()) f->returnPressed(this);
        return;
    }
    // For typing keys a cancelled KeyDown does not stop the character; only KeyPress can.
    if (orig != 0 && code == 0) return;  // KeyDown cancelled a key that types nothing
    base(e);
}

void Control::routeKeyRelease(QKeyEvent* e, const std::function<void(QKeyEvent*)>& base) {
    if (e->isAutoRepeat()) {  // one KeyUp per key, at the real release
        base(e);
        return;
    }
    QPointer<Control> self(this);
    QPointer<Form> f = form();
    const int sh = shiftFromModifiers(e->modifiers());
    int code = vkForRelease(*e);
    if (f && f->KeyPreview()) f->Form_KeyUp(code, sh);
    if (self && code != 0 && KeyUp) KeyUp(code, sh);
    // The widget only sees the release if the control survived the hooks.
    if (self) base(e);
}

void Control::routeMouse(QWidget* from, QMouseEvent* e) {
    (void)from;
    // Mapped from the global position, so events forwarded from the inner widget get this
    // control's coordinates.
    const QPointF p = mapFromGlobal(e->globalPosition());
    const auto x = static_cast<float>(p.x() * mouseUnitsPerPixel());
    const auto y = static_cast<float>(p.y() * mouseUnitsPerPixel());
    const int sh = shiftFromModifiers(e->modifiers());
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    // A double click reports a second MouseDown.
    case QEvent::MouseButtonDblClick:
        if (MouseDown) MouseDown(mouseButtonFromQt(e->button()), sh, x, y);
        break;
    case QEvent::MouseButtonRelease:
        if (MouseUp) MouseUp(mouseButtonFromQt(e->button()), sh, x, y);
        break;
    case QEvent::MouseMove:
        if (MouseMove) MouseMove(mouseButtonsFromQt(e->buttons()), sh, x, y);
        break;
    default: break;
    }
}

void Control::routeFocusIn(Qt::FocusReason reason) {
    (void)reason;
    // A control being destroyed no longer updates its form.
    if (dying_) return;
    if (Form* f = form()) f->noteFocus(this);
}

void Control::routeFocusOut(Qt::FocusReason reason) {
    // Switching windows or opening a popup does not make a control lose the focus within its form.
    if (dying_ || reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) return;
    if (Form* f = form()) f->noteFocusLost(this);
}

// ---- form ---------------------------------------------------------------------------------------
// The client area: paints the form's drawing and reports mouse events to the form's hooks.
class FormCanvas : public QWidget {
public:
    // Tracking makes moves without a button pressed reach Form_MouseMove.
    explicit FormCanvas(Form* form) : QWidget(form), form_(form) { setMouseTracking(true); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        form_->paintDrawing(p, palette());
    }
    void mousePressEvent(QMouseEvent* e) override { mouse(e); }
    void mouseReleaseEvent(QMouseEvent* e) override { mouse(e); }
    void mouseMoveEvent(QMouseEvent* e) override { mouse(e); }

private:
    void mouse(QMouseEvent* e) {
        // k converts pixels to the form's scale units.
        const double k = static_cast<double>(twipsPerPixel) / form_->scaleTwips();
        const auto x = static_cast<float>(e->position().x() * k);
        const auto y = static_cast<float>(e->position().y() * k);
        const int sh = shiftFromModifiers(e->modifiers());
        using A = Form::PointerAction;
        if (e->type() == QEvent::MouseButtonPress) form_->pointerEvent(A::Down, mouseButtonFromQt(e->button()), sh, x, y);
        else if (e->type() == QEvent::MouseButtonRelease) form_->pointerEvent(A::Up, mouseButtonFromQt(e->button()), sh, x, y);
        else form_->pointerEvent(A::Move, mouseButtonsFromQt(e->buttons()), sh, x, y);
        e->accept();
    }
    Form* form_;
};

void Form::pointerEvent(PointerAction action, int button, int shift, float x, float y) {
    switch (action) {
    case PointerAction::Down: Form_MouseDown(button, shift, x, y); break;
    case PointerAction::Up: Form_MouseUp(button, shift, x, y); break;
    case PointerAction::Move: Form_MouseMove(button, shift, x, y); break;
    }
}

// A top-level window whose zero-margin layout lets the canvas fill the client area; a menu bar is
// added above it only on request.
Form::Form(Form* parentForm) : QWidget(nullptr, Qt::Window), parentForm_(parentForm) {
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    canvas_ = new FormCanvas(this);
    layout_->addWidget(canvas_);
}

// The globals must not keep a pointer to a destroyed form.
Form::~Form() {
    if (g_active == this) g_active = nullptr;
    if (g_requested == this) g_requested = nullptr;
    std::erase(g_order, this);
}

Form* Form::activeForm() { return g_active; }

Control* Form::screenActiveControl() { return g_active ? g_active->ActiveControl() : nullptr; }

// Form_Load runs once per load; unloadAs clears loaded_, so a later Show loads again.
void Form::Load() {
    if (loaded_) return;
    loaded_ = true;
    Form_Load();
}

// The title's width in the bold font plus a fixed allowance, in pixels.
int titleBarWidth(const QString& title, QFont font) {
    font.setBold(true);
    return QFontMetrics(font).horizontalAdvance(title) + 130;
}

// Only the window type bits change; the other flags are kept.
void Form::setDialogWindow() { setWindowFlags((windowFlags() & ~Qt::WindowType_Mask) | Qt::Dialog); }

// Sizing, placing and owner assignment happen only when the form is hidden; activate runs each
// time, so Show on a visible form brings it forward.
void Form::Show() {
    Load();
    if (!isVisible()) {
        if (!sized_) sizeToControls();
        if (!placed_) centreOver(opener());
        // The owner is named before the window is mapped: the window system reads it only then.
        if (parentForm_ && parentForm_->windowHandle()) {
            // winId creates the native window so that windowHandle exists.
            winId();
            windowHandle()->setTransientParent(parentForm_->windowHandle());
        }
        QWidget::setVisible(true);
    }
    activate();
}

void Form::Hide() { setVisible(false); }

void Form::setVisible(bool visible) {
    const bool was = isVisible();
    QWidget::setVisible(visible);
    // Showing, or hiding a form already hidden, changes no bookkeeping.
    if (visible || !was) return;
    if (g_requested == this) g_requested = nullptr;
    std::erase(g_order, this);
    if (g_active != this) return;
    // The active form went away: the most recently active form still usable takes over, as the
    // window system would hand activation back to the caller.
    g_active = nullptr;
    Form* next = nullptr;
    // Searched from the most recent; disabled forms, such as owners waiting on another window, are
    // skipped.
    for (auto it = g_order.rbegin(); it != g_order.rend(); ++it)
        if ((*it)->isVisible() && (*it)->enabled_) {
            next = *it;
            break;
        }
    if (next) next->activate();
}

bool Form::Unload() { return unloadAs(vbFormCode); }

// A disabled form refuses a close from its control menu.
bool Form::closeRequest() { return enabled_ && unloadAs(vbFormControlMenu); }

// QueryUnload and then Unload may each cancel. The form is only hidden, not deleted, and loaded_
// is reset so the next Show runs Form_Load again.
bool Form::unloadAs(int unloadMode) {
    int cancel = 0;
    Form_QueryUnload(cancel, unloadMode);
    if (cancel) return false;
    Form_Unload(cancel);
    if (cancel) return false;
    loaded_ = false;
    Hide();
    return true;
}

void Form::closeEvent(QCloseEvent* e) {
    e->ignore();  // the form hides itself; Qt must not close (or quit) on its own
    closeRequest();
}

void Form::setEnabled(bool enabled) {
    enabled_ = enabled;
    QWidget::setEnabled(enabled);
}

void Form::setForeColor(int color) {
    // Only drawing done from now on uses the colour; the repaint applies it.
    foreColor_ = color;
    canvas_->update();
}

void Form::setBackColor(int color) {
    backColor_ = color;
    backSet_ = true;
    applyColors();
}

void Form::applyColors() {
    // Until a back colour is set, the canvas keeps its inherited palette.
    if (!backSet_) return;
    QPalette pal = canvas_->palette();
    pal.setColor(QPalette::Window, colorFromWin(backColor_, QGuiApplication::palette()));
    canvas_->setPalette(pal);
    canvas_->setAutoFillBackground(true);
}

int Form::Left() const { return static_cast<int>(twipsFromPixels(geometry().x())); }
int Form::Top() const { return static_cast<int>(twipsFromPixels(geometry().y())); }
int Form::Width() const { return static_cast<int>(twipsFromPixels(geometry().width())); }
int Form::Height() const { return static_cast<int>(twipsFromPixels(geometry().height())); }
// Measured on the canvas, so the menu bar is excluded, and expressed in the form's scale units.
int Form::ScaleWidth() const { return static_cast<int>(twipsFromPixels(canvas_->width()) / scaleTwips()); }
int Form::ScaleHeight() const { return static_cast<int>(twipsFromPixels(canvas_->height()) / scaleTwips()); }

// Marks the form placed, and sized only when both width and height are given, so Show neither
// recentres nor resizes it.
void Form::Move(int left, int top, int width, int height) {
    placed_ = true;
    if (width >= 0 && height >= 0) sized_ = true;
    const QRect g = geometry();
    setGeometry(pixelsFromTwips(left), pixelsFromTwips(top), width >= 0 ? pixelsFromTwips(width) : g.width(),
                height >= 0 ? pixelsFromTwips(height) : g.height());
}

void Form::setClientSize(int widthTwips, int heightTwips) {
    sized_ = true;
    const int menu = menuBar_ ? menuBar_->sizeHint().height() : 0;
    // The menu bar's height is added on top of the requested client height; each dimension is at
    // least 1 pixel.
    resize(std::max(1, pixelsFromTwips(widthTwips)), std::max(1, pixelsFromTwips(heightTwips)) + menu);
}

void Form::sizeToControls() {
    // Controls the program hid on purpose stay out; everything else must be reachable.
    QRect used;
    // Windows among the canvas's children are skipped since they are not laid out inside it.
    for (QObject* o : canvas_->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || w->isWindow()) continue;
        if (auto* c = dynamic_cast<Control*>(w); c && !c->Visible()) continue;
        used |= w->geometry();
    }
    const int margin = pixelsFromTwips(120);
    const int menu = menuBar_ ? menuBar_->sizeHint().height() : 0;
    // QRect's right and bottom are inclusive, hence +1. An empty canvas gives a null rect with
    // right() of -1, so the form is just the margin wide.
    resize(std::max(used.right() + 1 + margin, 1), std::max(used.bottom() + 1 + margin, 1) + menu);
    sized_ = true;
}

const QWidget* Form::opener() const {
    // Another active visible form is preferred, then a visible parent; with neither the form
    // centres on the screen.
    if (g_active && g_active != this && g_active->isVisible()) return g_active;
    if (parentForm_ && parentForm_->isVisible()) return parentForm_;
    return nullptr;
}

void Form::centreOver(const QWidget* opener) {
    QScreen* screen = opener ? opener->screen() : this->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    const QRect over = opener ? opener->geometry() : area;
    QRect g(QPoint(0, 0), size());
    g.moveCenter(over.center());
    if (!area.isEmpty()) {
        // Kept on the screen: the title bar must stay reachable.
        g.moveLeft(std::max(area.left(), std::min(g.left(), area.right() + 1 - g.width())));
        g.moveTop(std::max(area.top(), std::min(g.top(), area.bottom() + 1 - g.height())));
    }
    move(g.topLeft());
}

QMenuBar* Form::menuBar() {
    if (!menuBar_) {
        // Created on first use and placed in the layout's menu slot, above the canvas.
        menuBar_ = new QMenuBar(this);
        layout_->setMenuBar(menuBar_);
    }
    return menuBar_;
}

Control* Form::ActiveControl() const {
    // The focus recorded by noteFocus wins; otherwise the Control nearest to Qt's focus widget.
    if (focus_) return focus_;
    for (QWidget* w = focusWidget(); w && w != this; w = w->parentWidget())
        if (auto* c = dynamic_cast<Control*>(w)) return c;
    return nullptr;
}

void Form::activate() {
    // Hidden forms never become active, and Form_Activate fires only on a change.
    if (!isVisible()) return;
    requestWindowActivation();
    if (g_active != this) becomeActive();
}

void Form::requestWindowActivation() {
    if (!followWindowSystem()) return;
    raise();
    // Remembered only when the window is not already active, so event() can tell the awaited
    // activation from the ones before it.
    g_requested = isActiveWindow() ? nullptr : this;
    activateWindow();
}

void Form::becomeActive() {
    g_active = this;
    // Moved to the end of g_order as the most recently active.
    std::erase(g_order, this);
    g_order.push_back(this);
    Form_Activate();
}

std::vector<Form*> Form::raisedOver(const Form* activated) {
    // Only when a disabled form was activated while another, enabled and visible, form is active.
    if (!activated || activated->enabled_ || !g_active || g_active == activated) return {};
    if (!g_active->isVisible() || !g_active->enabled_) return {};
    const auto from = std::find(g_order.begin(), g_order.end(), activated);
    if (from == g_order.end()) return {};
    std::vector<Form*> above;
    // The visible forms activated after it keep their order, and the active form goes last so it
    // is reactivated.
    for (auto it = from + 1; it != g_order.end(); ++it)
        if ((*it)->isVisible() && *it != g_active) above.push_back(*it);
    above.push_back(g_active);
    return above;
}

// Three cases: an activation the program asked for, one by the user, and one raising a form that
// must stay behind.
bool Form::event(QEvent* e) {
    if (e->type() == QEvent::WindowActivate && followWindowSystem()) {
        if (g_requested) {
            // Activations on the way to the one the program asked for are not the user's.
            if (g_requested == this) g_requested = nullptr;
        } else if (g_active != this && enabled_ && isVisible()) {
            becomeActive();
        } else if (const auto above = raisedOver(this); !above.empty()) {
            // The window system raised a window that waits for another one (only dialogs are kept
            // above their owners there): the windows in use come back on top of it.
            for (Form* f : above) f->raise();
            above.back()->requestWindowActivation();
        }
    }
    return QWidget::event(e);
}

// Keys reaching the form itself, with no control taking them, go straight to the form's hooks.
void Form::keyPressEvent(QKeyEvent* e) {
    QPointer<Form> self(this);
    const int orig = vkForPress(*e);
    int code = orig;
    Form_KeyDown(code, shiftFromModifiers(e->modifiers()));
    int ascii = 0;
    if (self && asciiFromText(e->text(), ascii)) Form_KeyPress(ascii);
    // ascii stays 0 when no character is typed, so Return presses the default button only if
    // neither KeyDown nor KeyPress cancelled it.
    if (self && orig == vbKeyReturn && code != 0 && ascii != 0 && !e->isAutoRepeat()) returnPressed(nullptr);
    e->accept();
}

void Form::keyReleaseEvent(QKeyEvent* e) {
    // Auto-repeat releases raise no KeyUp.
    if (!e->isAutoRepeat()) {
        int code = vkForRelease(*e);
        Form_KeyUp(code, shiftFromModifiers(e->modifiers()));
    }
    e->accept();
}

void Form::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // Called after Qt applies the new size, so ScaleWidth and ScaleHeight already read it.
    Form_Resize();
}

void Form::setDefaultButton(Control* button) { defaultButton_ = button; }

void Form::returnPressed(Control* from) {
    // A control that consumes Return keeps it, and a focused button presses itself; otherwise the
    // default button is pressed unless it sent the key.
    if (from && from->takesReturn()) return;
    if (from && from->pressAsDefault()) return;  // a focused button takes Return itself
    if (defaultButton_ && defaultButton_ != from) defaultButton_->pressAsDefault();
}

void Form::noteFocus(Control* c) {
    if (focus_ == c) return;
    QPointer<Control> old = focus_;
    QPointer<Control> now(c);
    // focus_ changes before the hooks run, so LostFocus and GotFocus already see the new
    // ActiveControl; guarded pointers cover a hook deleting either control.
    focus_ = c;
    if (old && old->LostFocus) old->LostFocus();
    if (now && now->GotFocus) now->GotFocus();
}

void Form::noteFocusLost(Control* c) {
    // Ignored unless c is the control currently recorded.
    if (!c || focus_ != c) return;
    focus_ = nullptr;
    if (c->LostFocus) c->LostFocus();
}

}  // namespace plat
