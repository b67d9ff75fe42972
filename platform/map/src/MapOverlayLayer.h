// Marble layer that hands every picture to the map view so that it draws tracks, vehicles and
// balloons over the map (and marks the map as loaded).
#pragma once

#include <marble/LayerInterface.h>

namespace corda {

class MapView;

class MapOverlayLayer : public Marble::LayerInterface {
public:
    explicit MapOverlayLayer(MapView* view) : m_view(view) {}
    QStringList renderPosition() const override;
    bool render(Marble::GeoPainter* painter, Marble::ViewportParams* viewport, const QString& renderPos,
                Marble::GeoSceneLayer* layer) override;
    qreal zValue() const override { return 10.0; }

private:
    MapView* m_view;
};

}  // namespace corda
