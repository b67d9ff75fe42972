#pragma once
// Private: what the report list and the tree share: rows of one height below an optional header,
// scrolled by whole rows with a vertical bar and the wheel.

#include <QWidget>

#include <algorithm>

#include "window/WindowCore.h"

class QScrollBar;

namespace win::ui {

class ScrolledRowsWidget : public WndWidget<QWidget> {
public:
    ScrolledRowsWidget(QWidget* parent, DWORD style);

    DWORD Style() const { return const_cast<ScrolledRowsWidget*>(this)->Core()->m_dwStyle; }
    virtual int RowCount() const = 0;
    virtual int RowHeight() const = 0;
    virtual int HeaderHeight() const { return 0; }
    int VisibleRows() const { return std::max(1, (height() - HeaderHeight()) / RowHeight()); }
    // The row under a client y (the first row is 0), or -1 above the rows.
    int RowAtY(int y) const { return y < HeaderHeight() ? -1 : m_top + (y - HeaderHeight()) / RowHeight(); }
    // The client y of a row's top edge.
    int RowTopY(int row) const { return HeaderHeight() + (row - m_top) * RowHeight(); }

    // Clamps the first shown row and sets the scroll bar after a change of rows or size.
    void Relayout();
    // Scrolls the least that shows the row.
    void ScrollToRow(int row);

    int m_top = 0;  // the first row shown

protected:
    void resizeEvent(QResizeEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    // The selection is drawn in another colour without the focus.
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

    QScrollBar* m_scroll;
};

}  // namespace win::ui
