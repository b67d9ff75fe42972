// The scrolled rows the report list and the tree share.

#include "commctrl/ScrolledRows.h"

#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

namespace win::ui {

ScrolledRowsWidget::ScrolledRowsWidget(QWidget* parent, DWORD style)
    : WndWidget<QWidget>(parent), m_scroll(new QScrollBar(Qt::Vertical, this))
{
    // The scroll bar stays hidden until Relayout finds more rows than fit in the view.
    WindowCore* core = Core();
    core->m_bPlain = false;
    core->m_dwStyle = style;
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    m_scroll->hide();
    // Dragging the bar moves the first shown row directly and repaints.
    connect(m_scroll, &QScrollBar::valueChanged, this, [this](int v) {
        m_top = v;
        update();
    });
}

void ScrolledRowsWidget::Relayout()
{
    // Example: 50 rows with 20 visible gives 30 as the highest first row.
    const int maxTop = std::max(0, RowCount() - VisibleRows());
    // Blocks valueChanged, so setting the bar's value here does not loop back into the lambda that
    // sets m_top.
    const QSignalBlocker block(m_scroll);
    m_scroll->setRange(0, maxTop);
    m_scroll->setPageStep(VisibleRows());
    m_top = std::clamp(m_top, 0, maxTop);
    m_scroll->setValue(m_top);
    const int sw = m_scroll->sizeHint().width();
    // The bar hugs the right edge, below the header.
    m_scroll->setGeometry(width() - sw, HeaderHeight(), sw, std::max(0, height() - HeaderHeight()));
    m_scroll->setVisible(maxTop > 0);
    update();
}

void ScrolledRowsWidget::ScrollToRow(int row)
{
    // Example: with rows 10–29 visible, asking for row 35 makes 16 the first row, so 35 becomes
    // the last one shown.
    if (row < m_top)
        m_top = row;
    else if (row >= m_top + VisibleRows())
        m_top = row - VisibleRows() + 1;
    Relayout();
}

void ScrolledRowsWidget::resizeEvent(QResizeEvent* e)
{
    WndWidget<QWidget>::resizeEvent(e);
    Relayout();
}

void ScrolledRowsWidget::wheelEvent(QWheelEvent* e)
{
    // One notch of the wheel is 120 units and scrolls three rows. Deltas smaller than one notch
    // give 0 and are ignored.
    const int steps = e->angleDelta().y() / 120;
    const int count = RowCount();
    if (steps != 0 && count > VisibleRows()) {
        m_top = std::clamp(m_top - steps * 3, 0, count - VisibleRows());
        Relayout();
        e->accept();
    } else {
        // An unused wheel event is ignored, so it can go on to the parent.
        e->ignore();
    }
}

void ScrolledRowsWidget::focusInEvent(QFocusEvent* e)
{
    WndWidget<QWidget>::focusInEvent(e);
    update();
}

void ScrolledRowsWidget::focusOutEvent(QFocusEvent* e)
{
    WndWidget<QWidget>::focusOutEvent(e);
    update();
}

}  // namespace win::ui
