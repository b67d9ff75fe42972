#include "MapOverlayLayer.h"

#include <QStringList>

#include "MapView.h"

namespace corda {

QStringList MapOverlayLayer::renderPosition() const
{
    // Above the map's own place names (Marble draws them at "PLACEMARKS", after the surface
    // layers), below the float items (scale bar, attribution).
    return QStringList{QStringLiteral("ALWAYS_ON_TOP")};
}

bool MapOverlayLayer::render(Marble::GeoPainter* painter, Marble::ViewportParams* viewport, const QString&,
                             Marble::GeoSceneLayer*)
{
    m_view->PaintOverlay(painter, viewport);
    return true;
}

}  // namespace corda
