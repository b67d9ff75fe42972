// The surface a map is drawn on: paints the map view's Marble map and turns the mouse into map
// moves (drag), zooms about the pointer (wheel) and one level closer at a point (double click).
#pragma once

#include <QPoint>
#include <QWidget>

namespace corda {

class MapView;

class MapCanvas : public QWidget {
public:
    MapCanvas(MapView* view, QWidget* parent);

    bool Dragging() const { return m_dragging; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    MapView* m_view;
    bool m_dragging = false;
    QPoint m_last;
    int m_wheelRest = 0;  // wheel angle not yet turned into a zoom step (fine-grained wheels)
};

}  // namespace corda
