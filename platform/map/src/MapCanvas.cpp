/*
 * Turns mouse and wheel input on the map's drawing surface into zoom and pan requests on the
 * owning MapView, and hands painting to it too. The canvas keeps only input state: the wheel
 * remainder and, while the left button is held, the last pointer position, so each move reports
 * just the step since the previous one.
 */
#include "MapCanvas.h"

#include <cstdlib>

#include <QMouseEvent>
#include <QPaintEvent>
#include <QWheelEvent>

#include "MapView.h"

namespace corda {
namespace {

// One wheel notch (120) zooms half a web-map level; a double click a whole one.
constexpr int kNotch = 120;
// Each notch scales by the square root of two, so two notches in one direction give a factor of 2,
// one web-map level.
constexpr double kNotchFactor = 1.4142135623730951;
constexpr double kDoubleClickFactor = 2.0;

}  // namespace

MapCanvas::MapCanvas(MapView* view, QWidget* parent) : QWidget(parent), m_view(view)
{
    setObjectName(QStringLiteral("cordaMarble"));
    // The map covers the whole canvas; what it leaves (space beyond the poles) is black.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    setCursor(Qt::OpenHandCursor);
    setFocusPolicy(Qt::WheelFocus);
}

void MapCanvas::paintEvent(QPaintEvent* event) { m_view->PaintMap(this, event->rect()); }

void MapCanvas::wheelEvent(QWheelEvent* event)
{
    // Deltas are summed and only whole notches are used. Division truncates toward zero and the
    // remainder stays, so 60 then 60 zooms once, on the second event, while -300 gives two outward
    // notches (factor 0.5) and leaves -60.
    m_wheelRest += event->angleDelta().y();
    const int notches = m_wheelRest / kNotch;
    if (notches != 0) {
        m_wheelRest -= notches * kNotch;
        double factor = 1.0;
        for (int i = 0; i < std::abs(notches); ++i)
            factor *= notches > 0 ? kNotchFactor : 1.0 / kNotchFactor;
        m_view->ZoomBy(factor, event->position());
    }
    event->accept();
}

void MapCanvas::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_dragging = true;
    m_last = event->pos();
    setCursor(Qt::ClosedHandCursor);
    event->accept();
}

void MapCanvas::mouseMoveEvent(QMouseEvent* event)
{
    // A move with no drag started here, or after the left button went up, is not treated as a
    // drag.
    if (!m_dragging || !(event->buttons() & Qt::LeftButton)) return;
    const QPoint at = event->pos();
    if (at != m_last) m_view->DragBy(m_last, at);
    m_last = at;
    event->accept();
}

void MapCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_dragging) return;
    // The release point may differ from the last move, so the remaining step is applied before the
    // drag ends.
    if (event->pos() != m_last) m_view->DragBy(m_last, event->pos());
    m_dragging = false;
    setCursor(Qt::OpenHandCursor);
    event->accept();
}

void MapCanvas::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_view->ZoomBy(kDoubleClickFactor, event->localPos());
    event->accept();
}

}  // namespace corda
