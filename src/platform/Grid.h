#pragma once
// The classic grid control: a table of text cells with fixed (head) rows and columns, a current cell and
// a selection, cell formats and pictures, on a QTableWidget.
//
//  * Rows/Cols count all rows and columns, the fixed ones included (FixedRows/FixedCols, at the top and
//    left; they never scroll). Row/Col is the current cell, RowSel/ColSel the other corner of the
//    selection. Setting Row or Col from code moves the current cell and collapses the selection onto it;
//    set RowSel/ColSel afterwards to select a block. Row and Col may name a fixed cell when set from code.
//  * Cell texts: Text (current cell) and TextMatrix(row, col). The Cell* properties act on the current
//    cell; the overloads taking (row, col) act on that cell. Setting a text, picture or format never moves
//    the current cell and raises no event.
//  * ColWidth, RowHeight, RowPos and ColPos are twips whatever the form's scale (the grid's own unit);
//    RowPos/ColPos are relative to the grid's client area, as are the mouse positions of its events
//    (which are in the form's scale, like every control's).
//  * Alignments: flexAlign* (general: numbers right, other text left); a cell without its own
//    alignment takes its column's. Pictures are drawn under the text at their own alignment.
//  * No cell editing: the windows draw their own edit cursor into the cell texts.
//  * Indexes out of range are ignored (getters give "", 0 or a null picture).
//
// Event order (the windows rely on it):
//  * Left press on a cell: MouseRow/MouseCol are set to the cell under the pointer; when that is a
//    scrollable cell other than the current one, LeaveCell runs (the old cell still current), the current
//    cell and the selection move to it, EnterCell runs; then MouseDown. So MouseDown sees the new current
//    cell. A press below the last row or right of the last column counts as one on the last row/column
//    (MouseRow never names a row below the last one; compare the position with RowPos + RowHeight to
//    tell the empty area). A press on a fixed cell moves nothing, unless AllowBigSelection is set: then
//    a head row cell selects its whole column and a fixed column cell its whole row (the current cell
//    becomes the first scrollable cell of the selection).
//  * Right and middle presses move nothing: MouseRow/MouseCol, then MouseDown.
//  * Pointer moves, with or without a button held (button 0): MouseRow/MouseCol, then, while the left
//    button is held after a press on a scrollable cell, RowSel/ColSel follow the pointer; then MouseMove.
//  * Release: MouseRow/MouseCol, MouseUp, then Click (left button, pressed in the grid).
//  * Double click: every press is a press as above; the second one raises DblClick after its MouseDown,
//    and its release raises MouseUp but no second Click.
//  * Keys: KeyDown, KeyPress (character keys), then, unless KeyDown set the key code to 0, the arrow,
//    page, Home and End keys move the current cell (LeaveCell, EnterCell) and scroll it into view; KeyUp
//    on release. Shift with those keys extends the selection instead.
//  * Setting Row, Col or Rows/Cols (when the current cell goes) from code raises LeaveCell and EnterCell
//    the same way.
#include "platform/Form.h"

#include <QPixmap>

#include <vector>

class QScrollBar;
class QTableWidget;
class QTableWidgetItem;

namespace plat {

enum GridAlignment : int {
    flexAlignLeftTop = 0, flexAlignLeftCenter = 1, flexAlignLeftBottom = 2,
    flexAlignCenterTop = 3, flexAlignCenterCenter = 4, flexAlignCenterBottom = 5,
    flexAlignRightTop = 6, flexAlignRightCenter = 7, flexAlignRightBottom = 8, flexAlignGeneral = 9,
};
enum GridPictureAlignment : int {
    flexPicAlignLeftTop = 0, flexPicAlignLeftCenter = 1, flexPicAlignLeftBottom = 2,
    flexPicAlignCenterTop = 3, flexPicAlignCenterCenter = 4, flexPicAlignCenterBottom = 5,
    flexPicAlignRightTop = 6, flexPicAlignRightCenter = 7, flexPicAlignRightBottom = 8, flexPicAlignStretch = 9,
};

class GridView;

class Grid : public Control {
public:
    Grid(QWidget* parent, const QString& name);
    ~Grid() override;

    // ---- shape ----
    int Rows() const { return rows_; }
    void setRows(int n);  // at least FixedRows
    int Cols() const { return cols_; }
    void setCols(int n);  // at least FixedCols
    int FixedRows() const { return fixedRows_; }
    void setFixedRows(int n);  // 0 to Rows
    int FixedCols() const { return fixedCols_; }
    void setFixedCols(int n);  // 0 to Cols

    // ---- current cell and selection ----
    int Row() const { return row_; }
    void setRow(int r);
    int Col() const { return col_; }
    void setCol(int c);
    int RowSel() const { return rowSel_; }
    void setRowSel(int r);
    int ColSel() const { return colSel_; }
    void setColSel(int c);
    // A press on a head cell selects the whole column or row; off unless asked for.
    bool AllowBigSelection() const { return bigSelection_; }
    void setAllowBigSelection(bool on) { bigSelection_ = on; }
    // Text longer than its cell breaks at blanks onto further lines of a tall row; off unless asked for.
    bool WordWrap() const;
    void setWordWrap(bool on);
    // The cell under the pointer at the last mouse event (0, 0 before any).
    int MouseRow() const { return mouseRow_; }
    int MouseCol() const { return mouseCol_; }

    // ---- scrolling ----
    int TopRow() const { return topRow_; }  // the first scrollable row shown
    void setTopRow(int r);                   // clamped to the rows that can be scrolled to the top
    int LeftCol() const { return leftCol_; }
    void setLeftCol(int c);

    // ---- sizes (twips) ----
    int ColWidth(int c) const;
    void setColWidth(int c, int twips);  // -1: the default width
    int RowHeight(int r) const;
    void setRowHeight(int r, int twips);  // -1: the default height (follows the font)
    int RowPos(int r) const;  // top edge of row r in the client area
    int ColPos(int c) const;
    int ColAlignment(int c) const;
    void setColAlignment(int c, int alignment);

    // ---- cell contents ----
    QString Text() const { return TextMatrix(row_, col_); }
    void setText(const QString& text) { setTextMatrix(row_, col_, text); }
    QString TextMatrix(int r, int c) const;
    void setTextMatrix(int r, int c, const QString& text);
    // Empties every cell (texts, pictures, formats); rows and columns stay.
    void Clear();

    // Current cell.
    int CellAlignment() const { return CellAlignment(row_, col_); }
    void setCellAlignment(int a) { setCellAlignment(row_, col_, a); }
    int CellForeColor() const { return CellForeColor(row_, col_); }
    void setCellForeColor(int color) { setCellForeColor(row_, col_, color); }
    int CellBackColor() const { return CellBackColor(row_, col_); }
    void setCellBackColor(int color) { setCellBackColor(row_, col_, color); }
    bool CellFontBold() const { return CellFontBold(row_, col_); }
    void setCellFontBold(bool bold) { setCellFontBold(row_, col_, bold); }
    QPixmap CellPicture() const { return CellPicture(row_, col_); }
    void setCellPicture(const QPixmap& picture) { setCellPicture(row_, col_, picture); }
    int CellPictureAlignment() const { return CellPictureAlignment(row_, col_); }
    void setCellPictureAlignment(int a) { setCellPictureAlignment(row_, col_, a); }

    // Any cell. Colours 0 (black) and up are Windows RGB; a cell never given one shows the grid's.
    int CellAlignment(int r, int c) const;  // the column's alignment until set
    void setCellAlignment(int r, int c, int a);
    int CellForeColor(int r, int c) const;
    void setCellForeColor(int r, int c, int color);
    int CellBackColor(int r, int c) const;
    void setCellBackColor(int r, int c, int color);
    bool CellFontBold(int r, int c) const;
    void setCellFontBold(int r, int c, bool bold);
    QPixmap CellPicture(int r, int c) const;
    void setCellPicture(int r, int c, const QPixmap& picture);  // a null picture removes it
    int CellPictureAlignment(int r, int c) const;
    void setCellPictureAlignment(int r, int c, int a);

    // A tooltip set while the pointer is over the grid shows at once (windows set it per position).
    void setToolTipText(const QString& text) override;

    EventHandler EnterCell, LeaveCell, Click, DblClick;

    QTableWidget* table() const;
    // The cell rectangle in the grid's client area, in pixels (for tests and helpers).
    QRect cellRect(int r, int c) const;
    QWidget* clientArea() const;

protected:
    QWidget* pointerTarget() override;

private:
    friend class GridView;
    friend class GridDelegate;
    bool validCell(int r, int c) const { return r >= 0 && r < rows_ && c >= 0 && c < cols_; }
    bool scrollableCell(int r, int c) const { return r >= fixedRows_ && c >= fixedCols_ && validCell(r, c); }
    QTableWidgetItem* item(int r, int c) const;
    QTableWidgetItem* makeItem(int r, int c);
    void moveCurrent(int r, int c);  // LeaveCell, move, collapse the selection, EnterCell
    void clampCurrent();             // after rows or columns went
    int defaultRowHeightPx() const;
    void applySizes();
    void layoutScroll();  // hidden rows/columns above TopRow/left of LeftCol, scroll bar ranges
    int maxTopRow() const;
    int maxLeftCol() const;
    int visibleRows() const;  // scrollable rows wholly shown from TopRow
    void scrollIntoView(int r, int c);
    void noteMouse(QPoint viewportPos);
    void viewMouse(QMouseEvent* e);
    void viewKey(QKeyEvent* e);
    void refresh();

    GridView* view_ = nullptr;
    QScrollBar* vbar_ = nullptr;
    QScrollBar* hbar_ = nullptr;
    int rows_ = 2, cols_ = 2, fixedRows_ = 1, fixedCols_ = 1;
    int row_ = 1, col_ = 1, rowSel_ = 1, colSel_ = 1;
    int topRow_ = 1, leftCol_ = 1;
    int mouseRow_ = 0, mouseCol_ = 0;
    bool bigSelection_ = false;
    bool leftPressed_ = false;  // left button went down on a scrollable cell; a drag extends the selection
    bool pressedInGrid_ = false;
    bool doubleClicked_ = false;  // the press that is down was the second of a double click
    bool lastWasPress_ = false;
    bool layingOut_ = false;
    std::vector<int> colWidths_, rowHeights_, colAlign_;  // twips, -1 default; alignment per column
};

}  // namespace plat
