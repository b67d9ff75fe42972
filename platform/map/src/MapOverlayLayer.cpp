#include "MapOverlayLayer.h"

#include <QStringList>

#include "MapView.h"

namespace corda {

QStringList MapOverlayLayer::renderPosition() const
{
    // Above the map's own places, below the float items (scale bar, attribution).
    return QStringList{QStringLiteral("HOVERS_ABOVE_SURFACE")};
}

bool MapOverlayLayer::render(Marble::GeoPainter* painter, Marble::ViewportParams* viewport, const QString&,
                             Marble::GeoSceneLayer*)
{
    m_view->PaintOverlay(painter, viewport);
    return true;
}

}  // namespace corda
