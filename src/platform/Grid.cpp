/*
 * Shows a table of cells as a control made of a QTableWidget (GridView) and two separate scroll
 * bars in one box. The table's own selection, editing, key and mouse handling and scrolling are
 * turned off. GridView sends mouse and key events to Grid::viewMouse and Grid::viewKey, which keep
 * the current cell (row_, col_) and the far corner of the selection (rowSel_, colSel_). Scrolling
 * hides the rows between the fixed rows and topRow_, and the columns between the fixed columns and
 * leftCol_, and layoutScroll keeps those values and the bars in range. Each cell attribute lives
 * in its QTableWidgetItem under a custom role, and GridDelegate reads it and the grid's state when
 * painting. Moves call LeaveCell before and EnterCell after, and a QPointer guard checks after
 * each handler in case it deleted the grid.
 */
#include "platform/Grid.h"

#include <QApplication>
#include <QGridLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolTip>

#include <algorithm>

namespace plat {

namespace {

// Data roles for each cell, above Qt::UserRole. A role with no data means the default of the
// column or the grid applies.
enum GridRole : int {
    RoleAlign = Qt::UserRole + 1,
    RoleFore,
    RoleBack,
    RoleBold,
    RolePicture,
    RolePicAlign,
};

// flexAlign 0..8: column-major thirds, left/centre/right by top/centre/bottom.
Qt::Alignment qtAlignment(int a) {
    static const Qt::Alignment h[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
    static const Qt::Alignment v[] = {Qt::AlignTop, Qt::AlignVCenter, Qt::AlignBottom};
    // Values outside 0..8 fall back to flexAlignLeftCenter.
    if (a < 0 || a > 8) a = flexAlignLeftCenter;
    // Example: a = 5 gives h[1] | v[2], centred and bottom; a = 2 gives h[0] | v[2], left and
    // bottom.
    return h[a / 3] | v[a % 3];
}

// Places a rectangle of `size` inside `cell`; stretch fills the whole cell. Example: a cell at x 0
// with width 100 and a picture 20 wide gives x 40 when centred and x 99 + 1 - 20 = 80 when
// right-aligned.
QRect alignedRect(const QRect& cell, QSize size, int a) {
    if (a == flexPicAlignStretch) return cell;
    const Qt::Alignment al = qtAlignment(a);
    int x = cell.left(), y = cell.top();
    if (al & Qt::AlignHCenter) x += (cell.width() - size.width()) / 2;
    else if (al & Qt::AlignRight) x = cell.right() + 1 - size.width();
    if (al & Qt::AlignVCenter) y += (cell.height() - size.height()) / 2;
    else if (al & Qt::AlignBottom) y = cell.bottom() + 1 - size.height();
    return QRect(QPoint(x, y), size);
}

}  // namespace

// ---- the Qt table behind the grid ---------------------------------------------------------------
// Mouse and keys go to the grid, never to the table's own selection or editing.
class GridView : public QTableWidget {
public:
    // Holds a back pointer to the grid; it reads and calls the grid's private members directly.
    GridView(Grid* grid, QWidget* parent) : QTableWidget(parent), grid_(grid) {}
    void scrollTo(const QModelIndex&, ScrollHint) override {}  // the grid scrolls by hiding rows

protected:
    // Every mouse event, double clicks included, skips QTableWidget's handling, so the table's
    // current index and selection never change. viewMouse tells the kinds apart by event type.
    void mousePressEvent(QMouseEvent* e) override { grid_->viewMouse(e); }
    void mouseReleaseEvent(QMouseEvent* e) override { grid_->viewMouse(e); }
    void mouseMoveEvent(QMouseEvent* e) override { grid_->viewMouse(e); }
    void mouseDoubleClickEvent(QMouseEvent* e) override { grid_->viewMouse(e); }
    // viewKey is passed as the base action, replacing the table's own key navigation. The key is
    // accepted so it does not go on to the form.
    void keyPressEvent(QKeyEvent* e) override {
        grid_->routeKeyPress(e, [this](QKeyEvent* k) { grid_->viewKey(k); });
        e->accept();
    }
    // A release has no base action; only the routing's KeyUp hooks can act on it.
    void keyReleaseEvent(QKeyEvent* e) override {
        grid_->routeKeyRelease(e, [](QKeyEvent*) {});
        e->accept();
    }
    // The table handles focus first, then the grid's routing raises GotFocus and LostFocus.
    void focusInEvent(QFocusEvent* e) override {
        QTableWidget::focusInEvent(e);
        grid_->routeFocusIn(e->reason());
    }
    void focusOutEvent(QFocusEvent* e) override {
        QTableWidget::focusOutEvent(e);
        grid_->routeFocusOut(e->reason());
    }
    // The wheel moves the grid's own vertical bar, whose valueChanged then calls setTopRow. With
    // no bar shown the wheel does nothing, and it is still accepted so it does not scroll a
    // parent.
    void wheelEvent(QWheelEvent* e) override {
        if (grid_->vbar_->isVisible()) QCoreApplication::sendEvent(grid_->vbar_, e);
        e->accept();
    }
    // Shows the grid's single ToolTipText over the whole viewport, or hides the tip when the text
    // is empty. Returning true keeps the table's tooltips for each item from showing.
    bool viewportEvent(QEvent* e) override {
        if (e->type() == QEvent::ToolTip) {
            const auto* he = static_cast<QHelpEvent*>(e);
            if (grid_->ToolTipText().isEmpty()) QToolTip::hideText();
            else QToolTip::showText(he->globalPos(), grid_->ToolTipText(), viewport());
            return true;
        }
        return QTableWidget::viewportEvent(e);
    }
    // A new viewport size changes maxTopRow and maxLeftCol, so layoutScroll clamps the scroll
    // position again and shows or hides the bars.
    void resizeEvent(QResizeEvent* e) override {
        QTableWidget::resizeEvent(e);
        grid_->layoutScroll();
    }
    // A font change alters defaultRowHeightPx, so every section is sized again.
    void changeEvent(QEvent* e) override {
        QTableWidget::changeEvent(e);
        if (e->type() == QEvent::FontChange) grid_->applySizes();
    }

private:
    Grid* grid_;
};

// Paints a cell as the classic grid does: fixed cells in button colours, the selection highlighted when
// it spans more than one cell, a dotted frame on the current cell, the picture under the text.
class GridDelegate : public QStyledItemDelegate {
public:
    GridDelegate(Grid* grid, QObject* parent) : QStyledItemDelegate(parent), grid_(grid) {}

    void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& idx) const override {
        const Grid& g = *grid_;
        const int r = idx.row(), c = idx.column();
        // The selection is highlighted only as a block of two or more cells, and never on fixed
        // cells. Example: row_ 2, rowSel_ 4 and col_ = colSel_ = 1 highlight rows 2 to 4 of column
        // 1; with rowSel_ also 2 nothing is highlighted.
        const bool fixed = r < g.fixedRows_ || c < g.fixedCols_;
        const QPalette& pal = opt.palette;
        const int r0 = std::min(g.row_, g.rowSel_), r1 = std::max(g.row_, g.rowSel_);
        const int c0 = std::min(g.col_, g.colSel_), c1 = std::max(g.col_, g.colSel_);
        const bool block = r0 != r1 || c0 != c1;
        const bool selected = !fixed && block && r >= r0 && r <= r1 && c >= c0 && c <= c1;

        // The clip stops text and pictures larger than the cell from painting over neighbouring
        // cells; restore() undoes it at the end.
        p->save();
        p->setClipRect(opt.rect);
        // Precedence of the background: the palette default (button for fixed cells, base
        // otherwise), then the cell's own RoleBack, then the highlight.
        QColor back = fixed ? pal.color(QPalette::Button) : pal.color(QPalette::Base);
        if (const QVariant v = idx.data(RoleBack); v.isValid()) back = colorFromWin(v.toInt(), pal);
        if (selected) back = pal.color(QPalette::Highlight);
        p->fillRect(opt.rect, back);

        // The picture is drawn before the text so the text lies over it; without RolePicAlign it
        // goes to the left top.
        const QPixmap pm = idx.data(RolePicture).value<QPixmap>();
        if (!pm.isNull()) {
            const int pa = idx.data(RolePicAlign).isValid() ? idx.data(RolePicAlign).toInt() : flexPicAlignLeftTop;
            p->drawPixmap(alignedRect(opt.rect, pm.size(), pa), pm);
        }

        // Empty text draws nothing. The text colour follows the same precedence as the background.
        const QString text = idx.data(Qt::DisplayRole).toString();
        if (!text.isEmpty()) {
            QFont f = opt.font;
            if (idx.data(RoleBold).toBool()) f.setBold(true);
            p->setFont(f);
            QColor fore = fixed ? pal.color(QPalette::ButtonText) : pal.color(QPalette::Text);
            if (const QVariant v = idx.data(RoleFore); v.isValid()) fore = colorFromWin(v.toInt(), pal);
            if (selected) fore = pal.color(QPalette::HighlightedText);
            p->setPen(fore);
            // CellAlignment falls back to the column's alignment. General alignment decides from
            // the text: "  12.5 " parses as a number after trimming and goes right-centred, while
            // "12a" goes left-centred.
            int a = g.CellAlignment(r, c);
            if (a == flexAlignGeneral) {
                bool number = false;
                text.trimmed().toDouble(&number);
                a = number ? flexAlignRightCenter : flexAlignLeftCenter;
            }
            const int lines = g.WordWrap() ? Qt::TextWordWrap : Qt::TextSingleLine;
            // The text keeps a 2-pixel margin on the left and right.
            p->drawText(opt.rect.adjusted(2, 0, -2, 0), static_cast<int>(qtAlignment(a)) | lines, text);
        }
        // The dotted frame marks the current cell even inside a highlighted block, but never on a
        // fixed cell.
        if (r == g.row_ && c == g.col_ && !fixed) {
            QPen pen(pal.color(QPalette::Text), 1, Qt::DotLine);
            p->setPen(pen);
            p->setBrush(Qt::NoBrush);
            p->drawRect(opt.rect.adjusted(1, 1, -2, -2));
        }
        p->restore();
    }

private:
    Grid* grid_;
};

// ---- grid ---------------------------------------------------------------------------------------
Grid::Grid(QWidget* parent, const QString& name) : Control(parent, name) {
    // ForeColor and BackColor report window text and window background until they are set.
    setDefaultColors(vbWindowText, vbWindowBackground);
    // The box holds the table with the vertical bar on its right and the horizontal bar below, in
    // a 2x2 layout without gaps. Both bars start hidden; layoutScroll shows them when there is
    // room to scroll.
    auto* box = new QWidget(this);
    auto* lay = new QGridLayout(box);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    view_ = new GridView(this, box);
    vbar_ = new QScrollBar(Qt::Vertical, box);
    hbar_ = new QScrollBar(Qt::Horizontal, box);
    lay->addWidget(view_, 0, 0);
    lay->addWidget(vbar_, 0, 1);
    lay->addWidget(hbar_, 1, 0);
    vbar_->hide();
    hbar_->hide();
    // The bars take no focus, so clicking them leaves the focus in the table.
    vbar_->setFocusPolicy(Qt::NoFocus);
    hbar_->setFocusPolicy(Qt::NoFocus);

    // The delegate has view_ as its parent, so it is deleted with the table.
    view_->setItemDelegate(new GridDelegate(this, view_));
    view_->horizontalHeader()->hide();
    view_->verticalHeader()->hide();
    // The headers are hidden, a minimum section size of 0 lets very small sizes apply, and Fixed
    // mode keeps the user from dragging sizes.
    for (QHeaderView* h : {view_->horizontalHeader(), view_->verticalHeader()}) {
        h->setMinimumSectionSize(0);
        h->setSectionResizeMode(QHeaderView::Fixed);
    }
    // No Qt editing or selection happens; the grid's own current cell and selection fields take
    // their place.
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setSelectionMode(QAbstractItemView::NoSelection);
    view_->setTabKeyNavigation(false);
    view_->setAutoScroll(false);
    view_->setWordWrap(false);
    view_->setCornerButtonEnabled(false);
    // Qt's scroll bars stay off because hiding rows and columns does the scrolling and the grid's
    // own bars drive it.
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view_->setFocusPolicy(Qt::StrongFocus);
    // Tracking on both the table and its viewport makes MouseMove fire with no button held.
    view_->setMouseTracking(true);
    view_->viewport()->setMouseTracking(true);
    view_->setRowCount(rows_);
    view_->setColumnCount(cols_);
    // A value of -1 for a row or column means the default size, which is worked out when it is
    // needed.
    rowHeights_.assign(rows_, -1);
    colWidths_.assign(cols_, -1);
    colAlign_.assign(cols_, flexAlignGeneral);

    // Focus given to the box is passed on to the table through the focus proxy.
    setInner(box);
    box->setFocusProxy(view_);
    setFocusPolicy(Qt::StrongFocus);

    // The bars call setTopRow and setLeftCol. layoutScroll blocks these signals while it sets the
    // bar values, so the two do not call each other in a loop.
    connect(vbar_, &QScrollBar::valueChanged, this, [this](int v) { setTopRow(v); });
    connect(hbar_, &QScrollBar::valueChanged, this, [this](int v) { setLeftCol(v); });
    // Gives each section its pixel size and sets up the bars.
    applySizes();
}

Grid::~Grid() = default;

QTableWidget* Grid::table() const { return view_; }
QWidget* Grid::clientArea() const { return view_->viewport(); }
// MousePointer applies over the cells (the viewport), not over the scroll bars.
QWidget* Grid::pointerTarget() { return view_->viewport(); }

// A rectangle in viewport pixels; an empty rectangle when the cell does not exist.
QRect Grid::cellRect(int r, int c) const {
    if (!validCell(r, c)) return QRect();
    return QRect(view_->columnViewportPosition(c), view_->rowViewportPosition(r), view_->columnWidth(c),
                 view_->rowHeight(r));
}

// The delegate reads the grid's state at paint time, so every change to the current cell, the
// selection or the scroll position has to be followed by this repaint.
void Grid::refresh() { view_->viewport()->update(); }

// ---- shape --------------------------------------------------------------------------------------
void Grid::setRows(int n) {
    // Never fewer rows than fixed rows; an unchanged count returns before any event.
    n = std::max(n, fixedRows_);
    if (n == rows_) return;
    QPointer<Grid> self(this);
    // Example: rows_ 10, row_ 8 and setRows(5) raise LeaveCell, clamp row_ to 4, then raise
    // EnterCell. Shrinking to zero rows raises neither event.
    const bool currentGoes = row_ >= n && n > 0;
    if (currentGoes && LeaveCell) {
        LeaveCell();
        if (!self) return;
    }
    const int old = rows_;
    rows_ = n;
    view_->setRowCount(n);
    rowHeights_.resize(n, -1);
    const int def = defaultRowHeightPx();
    // New rows get the default pixel height; their stored value of -1 keeps them following the
    // font.
    for (int r = old; r < n; ++r) view_->verticalHeader()->resizeSection(r, def);
    // max(0, n - 1) keeps the clamp range valid when n is 0.
    row_ = std::clamp(row_, 0, std::max(0, n - 1));
    rowSel_ = std::clamp(rowSel_, 0, std::max(0, n - 1));
    layoutScroll();
    refresh();
    if (currentGoes && EnterCell) EnterCell();
}

// Works like setRows for columns. New columns take ColWidth, which is 960 twips (64 pixels) until
// set.
void Grid::setCols(int n) {
    n = std::max(n, fixedCols_);
    if (n == cols_) return;
    QPointer<Grid> self(this);
    const bool currentGoes = col_ >= n && n > 0;
    if (currentGoes && LeaveCell) {
        LeaveCell();
        if (!self) return;
    }
    const int old = cols_;
    cols_ = n;
    view_->setColumnCount(n);
    colWidths_.resize(n, -1);
    colAlign_.resize(n, flexAlignGeneral);
    for (int c = old; c < n; ++c) view_->horizontalHeader()->resizeSection(c, pixelsFromTwips(ColWidth(c)));
    col_ = std::clamp(col_, 0, std::max(0, n - 1));
    colSel_ = std::clamp(colSel_, 0, std::max(0, n - 1));
    layoutScroll();
    refresh();
    if (currentGoes && EnterCell) EnterCell();
}

void Grid::setFixedRows(int n) {
    // Rows from fixedRows_ up to topRow_ are hidden and all others shown. Example: 1 fixed row and
    // topRow_ 3 hide rows 1 and 2.
    fixedRows_ = std::clamp(n, 0, rows_);
    topRow_ = std::max(topRow_, fixedRows_);
    for (int r = 0; r < rows_; ++r) view_->setRowHidden(r, r >= fixedRows_ && r < topRow_);
    layoutScroll();
    refresh();
}

void Grid::setFixedCols(int n) {
    fixedCols_ = std::clamp(n, 0, cols_);
    leftCol_ = std::max(leftCol_, fixedCols_);
    for (int c = 0; c < cols_; ++c) view_->setColumnHidden(c, c >= fixedCols_ && c < leftCol_);
    layoutScroll();
    refresh();
}

// ---- current cell and selection -----------------------------------------------------------------
void Grid::moveCurrent(int r, int c) {
    // LeaveCell runs first. The cell is checked again afterwards because the handler may have
    // reshaped or deleted the grid. The move then collapses the selection to one cell and raises
    // EnterCell after the repaint.
    QPointer<Grid> self(this);
    if (LeaveCell) {
        LeaveCell();
        if (!self) return;
    }
    if (!validCell(r, c)) return;  // the handler changed the grid under the move
    row_ = rowSel_ = r;
    col_ = colSel_ = c;
    refresh();
    if (EnterCell) EnterCell();
}

void Grid::setRow(int r) {
    // An out-of-range row is ignored. A different row goes through moveCurrent with its events;
    // the same row only collapses the selection, without events.
    if (r < 0 || r >= rows_) return;
    if (r != row_) {
        moveCurrent(r, col_);
        return;
    }
    rowSel_ = row_;
    colSel_ = col_;
    refresh();
}

void Grid::setCol(int c) {
    if (c < 0 || c >= cols_) return;
    if (c != col_) {
        moveCurrent(row_, c);
        return;
    }
    rowSel_ = row_;
    colSel_ = col_;
    refresh();
}

bool Grid::WordWrap() const { return view_->wordWrap(); }

// The delegate reads this flag through WordWrap() and wraps the text of every cell.
void Grid::setWordWrap(bool on) { view_->setWordWrap(on); }

// Moves only the far corner of the selection. It raises no cell events and leaves the view where
// it is.
void Grid::setRowSel(int r) {
    if (r < 0 || r >= rows_) return;
    rowSel_ = r;
    refresh();
}

void Grid::setColSel(int c) {
    if (c < 0 || c >= cols_) return;
    colSel_ = c;
    refresh();
}

// ---- sizes --------------------------------------------------------------------------------------
int Grid::defaultRowHeightPx() const { return std::max(8, view_->fontMetrics().height() + 3); }

// Widths are kept in twips; an out-of-range column gives 0.
int Grid::ColWidth(int c) const {
    if (c < 0 || c >= cols_) return 0;
    return colWidths_[c] >= 0 ? colWidths_[c] : 960;
}

// A negative width restores the default. The section gets rounded pixels: 1000 twips makes 67
// pixels.
void Grid::setColWidth(int c, int twips) {
    if (c < 0 || c >= cols_) return;
    colWidths_[c] = twips < 0 ? -1 : twips;
    view_->horizontalHeader()->resizeSection(c, pixelsFromTwips(ColWidth(c)));
    layoutScroll();
}

int Grid::RowHeight(int r) const {
    if (r < 0 || r >= rows_) return 0;
    // The default follows the font: a font height of 13 pixels gives 16 pixels, which is 240
    // twips.
    return rowHeights_[r] >= 0 ? rowHeights_[r] : static_cast<int>(twipsFromPixels(defaultRowHeightPx()));
}

void Grid::setRowHeight(int r, int twips) {
    if (r < 0 || r >= rows_) return;
    rowHeights_[r] = twips < 0 ? -1 : twips;
    view_->verticalHeader()->resizeSection(r, pixelsFromTwips(RowHeight(r)));
    layoutScroll();
}

// Every section is resized, because rows still at the default (-1) must follow a new font height.
void Grid::applySizes() {
    view_->verticalHeader()->setDefaultSectionSize(defaultRowHeightPx());
    for (int r = 0; r < rows_; ++r) view_->verticalHeader()->resizeSection(r, pixelsFromTwips(RowHeight(r)));
    for (int c = 0; c < cols_; ++c) view_->horizontalHeader()->resizeSection(c, pixelsFromTwips(ColWidth(c)));
    layoutScroll();
}

// Twips from the viewport top to row r as it is shown: the fixed rows above it, then the rows from
// topRow_ onward. A row scrolled above topRow_ gets a negative position. The sum uses each row's
// rounded pixels, so it matches the screen. Example with rows of 16 pixels, 1 fixed row and
// topRow_ 5: row 7 gives 16 + 32 = 48 pixels, which is 720 twips, and row 3 gives 16 - 32 = -16
// pixels, which is -240 twips.
int Grid::RowPos(int r) const {
    if (r < 0 || r >= rows_) return 0;
    int px = 0;
    for (int i = 0; i < std::min(r, fixedRows_); ++i) px += pixelsFromTwips(RowHeight(i));
    if (r >= fixedRows_) {
        if (r >= topRow_)
            for (int i = topRow_; i < r; ++i) px += pixelsFromTwips(RowHeight(i));
        else
            for (int i = r; i < topRow_; ++i) px -= pixelsFromTwips(RowHeight(i));
    }
    return static_cast<int>(twipsFromPixels(px));
}

// Same as RowPos for columns, using leftCol_.
int Grid::ColPos(int c) const {
    if (c < 0 || c >= cols_) return 0;
    int px = 0;
    for (int i = 0; i < std::min(c, fixedCols_); ++i) px += pixelsFromTwips(ColWidth(i));
    if (c >= fixedCols_) {
        if (c >= leftCol_)
            for (int i = leftCol_; i < c; ++i) px += pixelsFromTwips(ColWidth(i));
        else
            for (int i = c; i < leftCol_; ++i) px -= pixelsFromTwips(ColWidth(i));
    }
    return static_cast<int>(twipsFromPixels(px));
}

int Grid::ColAlignment(int c) const { return c >= 0 && c < cols_ ? colAlign_[c] : flexAlignGeneral; }

// Values outside 0..flexAlignGeneral are ignored.
void Grid::setColAlignment(int c, int alignment) {
    if (c < 0 || c >= cols_ || alignment < 0 || alignment > flexAlignGeneral) return;
    colAlign_[c] = alignment;
    refresh();
}

// ---- scrolling ----------------------------------------------------------------------------------
int Grid::maxTopRow() const {
    // Walks back from the last row, adding heights until the rows no longer fit below the fixed
    // rows. Example: 100 free pixels, rows of 20 pixels and rows_ 20 give 15, because rows 15 to
    // 19 fill exactly 100 pixels.
    int avail = view_->viewport()->height();
    for (int r = 0; r < fixedRows_; ++r) avail -= pixelsFromTwips(RowHeight(r));
    int top = rows_;
    int used = 0;
    while (top > fixedRows_) {
        used += pixelsFromTwips(RowHeight(top - 1));
        if (used > avail) break;
        --top;
    }
    // When even the last row does not fit, the loop stops at rows_ and the clamp gives rows_ - 1.
    return std::clamp(top, fixedRows_, std::max(fixedRows_, rows_ - 1));
}

int Grid::maxLeftCol() const {
    int avail = view_->viewport()->width();
    for (int c = 0; c < fixedCols_; ++c) avail -= pixelsFromTwips(ColWidth(c));
    int left = cols_;
    int used = 0;
    while (left > fixedCols_) {
        used += pixelsFromTwips(ColWidth(left - 1));
        if (used > avail) break;
        --left;
    }
    return std::clamp(left, fixedCols_, std::max(fixedCols_, cols_ - 1));
}

// Counts the whole rows that fit from topRow_, at least 1; this is the page size for PageUp and
// PageDown.
int Grid::visibleRows() const {
    int avail = view_->viewport()->height();
    for (int r = 0; r < fixedRows_; ++r) avail -= pixelsFromTwips(RowHeight(r));
    int n = 0;
    for (int r = topRow_; r < rows_; ++r) {
        avail -= pixelsFromTwips(RowHeight(r));
        if (avail < 0) break;
        ++n;
    }
    return std::max(1, n);
}

void Grid::setTopRow(int r) {
    // Only the rows between the old and new top change: those above the new top are hidden and the
    // rest shown. Example: moving the top from 3 to 6 hides rows 3 to 5, and moving back shows
    // them again.
    r = std::clamp(r, fixedRows_, maxTopRow());
    if (r == topRow_) return;
    const int from = std::min(r, topRow_), to = std::max(r, topRow_);
    topRow_ = r;
    for (int i = std::max(from, fixedRows_); i < std::min(to, rows_); ++i) view_->setRowHidden(i, i < topRow_);
    layoutScroll();
}

// Same as setTopRow for columns.
void Grid::setLeftCol(int c) {
    c = std::clamp(c, fixedCols_, maxLeftCol());
    if (c == leftCol_) return;
    const int from = std::min(c, leftCol_), to = std::max(c, leftCol_);
    leftCol_ = c;
    for (int i = std::max(from, fixedCols_); i < std::min(to, cols_); ++i) view_->setColumnHidden(i, i < leftCol_);
    layoutScroll();
}

void Grid::layoutScroll() {
    // The flag stops calls that come back in through setTopRow or setLeftCol. When the top row is
    // past the new maximum (after a resize or removed rows), the flag is cleared and setTopRow
    // lays out again itself.
    if (layingOut_) return;
    layingOut_ = true;
    const int maxTop = maxTopRow(), maxLeft = maxLeftCol();
    if (topRow_ > maxTop) {
        layingOut_ = false;
        setTopRow(maxTop);
        return;
    }
    if (leftCol_ > maxLeft) {
        layingOut_ = false;
        setLeftCol(maxLeft);
        return;
    }
    // The blockers keep setValue from calling back into setTopRow and setLeftCol. Each bar is
    // shown only when there is somewhere to scroll to.
    const QSignalBlocker bv(vbar_), bh(hbar_);
    vbar_->setRange(fixedRows_, maxTop);
    vbar_->setValue(topRow_);
    vbar_->setVisible(maxTop > fixedRows_);
    hbar_->setRange(fixedCols_, maxLeft);
    hbar_->setValue(leftCol_);
    hbar_->setVisible(maxLeft > fixedCols_);
    layingOut_ = false;
    refresh();
}

// Brings row r into view: a row above the top becomes the top; a row below moves the top one row
// at a time until the row's bottom fits in the viewport. The loop stops when setTopRow clamps.
// Fixed rows and columns never scroll.
void Grid::scrollIntoView(int r, int c) {
    if (r >= fixedRows_ && r < rows_) {
        if (r < topRow_) setTopRow(r);
        else {
            const int bottom = view_->viewport()->height();
            int top = topRow_;
            while (top < r && (RowPos(r) + RowHeight(r)) / twipsPerPixel > bottom) {
                setTopRow(++top);
                if (topRow_ != top) break;
            }
        }
    }
    if (c >= fixedCols_ && c < cols_) {
        if (c < leftCol_) setLeftCol(c);
        else {
            const int right = view_->viewport()->width();
            int left = leftCol_;
            while (left < c && (ColPos(c) + ColWidth(c)) / twipsPerPixel > right) {
                setLeftCol(++left);
                if (leftCol_ != left) break;
            }
        }
    }
}

// ---- cells --------------------------------------------------------------------------------------
QTableWidgetItem* Grid::item(int r, int c) const { return validCell(r, c) ? view_->item(r, c) : nullptr; }

// Items are made only when a cell is first written, and they are enabled but neither selectable
// nor editable. item() never creates one, so reading an unset cell returns the defaults.
QTableWidgetItem* Grid::makeItem(int r, int c) {
    if (!validCell(r, c)) return nullptr;
    QTableWidgetItem* it = view_->item(r, c);
    if (!it) {
        it = new QTableWidgetItem;
        it->setFlags(Qt::ItemIsEnabled);
        view_->setItem(r, c, it);
    }
    return it;
}

// Empty for an unset or invalid cell.
QString Grid::TextMatrix(int r, int c) const {
    const QTableWidgetItem* it = item(r, c);
    return it ? it->text() : QString();
}

void Grid::setTextMatrix(int r, int c, const QString& text) {
    if (QTableWidgetItem* it = makeItem(r, c)) it->setText(text);
}

// clearContents deletes every item, so the text and every setting of each cell go. Sizes, column
// alignments and the shape stay.
void Grid::Clear() { view_->clearContents(); }

int Grid::CellAlignment(int r, int c) const {
    const QTableWidgetItem* it = item(r, c);
    return it && it->data(RoleAlign).isValid() ? it->data(RoleAlign).toInt() : ColAlignment(c);
}

void Grid::setCellAlignment(int r, int c, int a) {
    if (a < 0 || a > flexAlignGeneral) return;
    if (QTableWidgetItem* it = makeItem(r, c)) it->setData(RoleAlign, a);
}

int Grid::CellForeColor(int r, int c) const {
    const QTableWidgetItem* it = item(r, c);
    return it && it->data(RoleFore).isValid() ? it->data(RoleFore).toInt() : ForeColor();
}

void Grid::setCellForeColor(int r, int c, int color) {
    if (QTableWidgetItem* it = makeItem(r, c)) it->setData(RoleFore, color);
}

// Without its own colour, a fixed cell reports button face and other cells the grid's BackColor.
int Grid::CellBackColor(int r, int c) const {
    const QTableWidgetItem* it = item(r, c);
    if (it && it->data(RoleBack).isValid()) return it->data(RoleBack).toInt();
    return r < fixedRows_ || c < fixedCols_ ? vbButtonFace : BackColor();
}

void Grid::setCellBackColor(int r, int c, int color) {
    if (QTableWidgetItem* it = makeItem(r, c)) it->setData(RoleBack, color);
}

bool Grid::CellFontBold(int r, int c) const {
    const QTableWidgetItem* it = item(r, c);
    return it ? it->data(RoleBold).toBool() : false;
}

void Grid::setCellFontBold(int r, int c, bool bold) {
    if (QTableWidgetItem* it = makeItem(r, c)) it->setData(RoleBold, bold);
}

QPixmap Grid::CellPicture(int r, int c) const {
    const QTableWidgetItem* it = item(r, c);
    return it ? it->data(RolePicture).value<QPixmap>() : QPixmap();
}

// A null picture clears the role, so the delegate draws no picture.
void Grid::setCellPicture(int r, int c, const QPixmap& picture) {
    QTableWidgetItem* it = makeItem(r, c);
    if (!it) return;
    if (picture.isNull()) it->setData(RolePicture, QVariant());
    else it->setData(RolePicture, picture);
}

int Grid::CellPictureAlignment(int r, int c) const {
    const QTableWidgetItem* it = item(r, c);
    return it && it->data(RolePicAlign).isValid() ? it->data(RolePicAlign).toInt() : flexPicAlignLeftTop;
}

void Grid::setCellPictureAlignment(int r, int c, int a) {
    if (a < 0 || a > flexPicAlignStretch) return;
    if (QTableWidgetItem* it = makeItem(r, c)) it->setData(RolePicAlign, a);
}

// A tip already shown over the viewport is replaced or hidden right away; otherwise the next
// ToolTip event shows the new text.
void Grid::setToolTipText(const QString& text) {
    Control::setToolTipText(text);
    QWidget* vp = view_->viewport();
    if (!QToolTip::isVisible() || !vp->underMouse()) return;
    if (text.isEmpty()) QToolTip::hideText();
    else QToolTip::showText(QCursor::pos(), text, vp);
}

// ---- mouse and keys -----------------------------------------------------------------------------
void Grid::noteMouse(QPoint p) {
    // A point outside the cells counts as the nearest edge: above or left gives 0, below or right
    // gives the last row or column. max(0) covers a grid with no rows, where rows_ - 1 is -1.
    int r = view_->rowAt(p.y());
    int c = view_->columnAt(p.x());
    if (r < 0) r = p.y() < 0 ? 0 : rows_ - 1;  // below the last row counts as the last row
    if (c < 0) c = p.x() < 0 ? 0 : cols_ - 1;
    mouseRow_ = std::max(0, r);
    mouseCol_ = std::max(0, c);
}

void Grid::viewMouse(QMouseEvent* e) {
    QPointer<Grid> self(this);
    const QPoint pos = e->position().toPoint();
    noteMouse(pos);
    // Positions are in the container's scale: 10 pixels become 150 in twips.
    const auto x = static_cast<float>(unitsFromPixels(e->position().x()));
    const auto y = static_cast<float>(unitsFromPixels(e->position().y()));
    const int sh = shiftFromModifiers(e->modifiers());
    e->accept();

    // A left press focuses the table, which may run focus handlers, hence the check for self. A
    // press on a scrollable cell starts a drag selection. With bigSelection_, a press on a fixed
    // header selects a whole column (header row), a whole row (side column) or all cells (corner).
    // Example: 10 rows, 1 fixed row, header over column 3 give current (1, 3) and a selection to
    // (9, 3).
    auto press = [&] {
        if (e->button() == Qt::LeftButton) {
            pressedInGrid_ = true;
            if (view_->focusPolicy() != Qt::NoFocus && !view_->hasFocus()) view_->setFocus(Qt::MouseFocusReason);
            if (!self) return;
            const int r = mouseRow_, c = mouseCol_;
            if (scrollableCell(r, c)) {
                leftPressed_ = true;
                if (r != row_ || c != col_) moveCurrent(r, c);
                else setRow(r);  // collapses the selection
            } else if (bigSelection_ && validCell(r, c) && rows_ > fixedRows_ && cols_ > fixedCols_) {
                const bool head = r < fixedRows_, side = c < fixedCols_;
                const int nr = head ? fixedRows_ : r, nc = side ? fixedCols_ : c;
                if (nr != row_ || nc != col_) moveCurrent(nr, nc);
                if (!self) return;
                rowSel_ = head ? rows_ - 1 : row_;
                colSel_ = side ? cols_ - 1 : col_;
                refresh();
            }
            if (!self) return;
        }
        // MouseDown runs for every button, after any change of the current cell.
        if (MouseDown) MouseDown(mouseButtonFromQt(e->button()), sh, x, y);
    };

    switch (e->type()) {
    case QEvent::MouseButtonPress:
        // lastWasPress_ lets a double click that came without its own press run the press steps
        // itself.
        doubleClicked_ = false;
        lastWasPress_ = true;
        press();
        break;
    case QEvent::MouseButtonDblClick:
        if (!lastWasPress_) press();  // a double click that came without its own press
        lastWasPress_ = false;
        if (!self) return;
        // doubleClicked_ keeps the release that follows from also raising Click.
        if (e->button() == Qt::LeftButton) doubleClicked_ = true;
        if (DblClick) DblClick();
        break;
    case QEvent::MouseButtonRelease: {
        lastWasPress_ = false;
        // A Click needs a left press that began in the grid, no double click, and a release inside
        // the viewport. The flags are reset before MouseUp, and Click runs only if MouseUp left
        // the grid alive.
        const bool click = e->button() == Qt::LeftButton && pressedInGrid_ && !doubleClicked_ &&
                           view_->viewport()->rect().contains(pos);
        if (e->button() == Qt::LeftButton) {
            leftPressed_ = pressedInGrid_ = doubleClicked_ = false;
        }
        if (MouseUp) MouseUp(mouseButtonFromQt(e->button()), sh, x, y);
        if (self && click && Click) Click();
        break;
    }
    case QEvent::MouseMove:
        lastWasPress_ = false;
        // While the left button is held after a press on a scrollable cell, the selection corner
        // follows the mouse, kept out of the fixed cells; the grid repaints only when the corner
        // moves.
        if (leftPressed_ && (e->buttons() & Qt::LeftButton) && rows_ > fixedRows_ && cols_ > fixedCols_) {
            const int r = std::max(mouseRow_, fixedRows_), c = std::max(mouseCol_, fixedCols_);
            if (r != rowSel_ || c != colSel_) {
                rowSel_ = r;
                colSel_ = c;
                refresh();
            }
        }
        if (MouseMove) MouseMove(mouseButtonsFromQt(e->buttons()), sh, x, y);
        break;
    default: break;
    }
}

void Grid::viewKey(QKeyEvent* e) {
    // Nothing happens when there are no scrollable cells. Shift moves the selection corner;
    // without Shift the current cell moves. Keys not listed return unhandled.
    if (rows_ <= fixedRows_ || cols_ <= fixedCols_) return;
    const bool extend = e->modifiers() & Qt::ShiftModifier;
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    int r = extend ? rowSel_ : row_;
    int c = extend ? colSel_ : col_;
    const int page = visibleRows();
    switch (e->key()) {
    case Qt::Key_Up: --r; break;
    case Qt::Key_Down: ++r; break;
    case Qt::Key_Left: --c; break;
    case Qt::Key_Right: ++c; break;
    case Qt::Key_PageUp: r -= page; break;
    case Qt::Key_PageDown: r += page; break;
    case Qt::Key_Home:
        c = fixedCols_;
        if (ctrl) r = fixedRows_;
        break;
    case Qt::Key_End:
        c = cols_ - 1;
        if (ctrl) r = rows_ - 1;
        break;
    default: return;
    }
    // Example: rowSel_ 5 with Shift+Down gives rowSel_ 6 while the current cell stays.
    r = std::clamp(r, fixedRows_, rows_ - 1);
    c = std::clamp(c, fixedCols_, cols_ - 1);
    QPointer<Grid> self(this);
    if (extend) {
        rowSel_ = r;
        colSel_ = c;
        refresh();
    } else if (r != row_ || c != col_) {
        moveCurrent(r, c);
    } else {
        // A move that clamps back to the same cell, such as Up on the first scrollable row, only
        // collapses the selection, without events.
        setRow(r);
    }
    // Scrolls the cell the key reached into view, unless a handler deleted the grid.
    if (self) scrollIntoView(r, c);
}

}  // namespace plat
