// One map: a Marble map filling its host widget, with vehicle markers, tracks, balloons, a toolbar
// of map types, zoom buttons and, for online map types without a network, a "no map tiles" state.
// The view draws Marble's map itself and handles the wheel, drags and double clicks: Marble's own
// widget would bring its web-page popup along, and with it the web engine's processes.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QPointer>
#include <QString>
#include <QWidget>

#include "BalloonText.h"
#include "Datum.h"
#include "MapTypes.h"

class QBoxLayout;
class QMouseEvent;
class QNetworkAccessManager;
class QNetworkReply;
class QToolButton;

namespace Marble {
class GeoPainter;
class MarbleMap;
class ViewportParams;
}  // namespace Marble

namespace corda {

class MapCanvas;
class MapOverlayLayer;

using MarkerCallback = int (*)(int nMap, const wchar_t* pszValue, int nEvent, int nReserved, void* pUser);

struct Vehicle {
    int id = 0;
    std::wstring name;
    bool placed = false;  // false until the first position arrives
    GeoPoint pos;         // WGS-84
    int sector = 0;
    std::wstring text1;
    std::wstring text2;
    BalloonDoc balloon;
    bool selected = false;  // balloon shown
};

struct Track {
    int id = 0;
    std::vector<GeoPoint> pending;  // pushed, not yet drawn (WGS-84)
    std::vector<GeoPoint> drawn;    // on the map (WGS-84)
};

// Colours the overlay draws with; tests look for them in rendered pictures.
inline constexpr unsigned kArrowRgb = 0xD81E1E;
inline constexpr unsigned kTrackRgb = 0x1E5AD8;

class MapView : public QWidget {
    Q_OBJECT
public:
    MapView(int handle, QWidget* host, const MapTypeInfo& type, std::vector<int> offered, Language language);
    ~MapView() override;

    int Handle() const { return m_handle; }
    const MapTypeInfo& Type() const { return *m_type; }
    const std::vector<int>& OfferedTypes() const { return m_offered; }
    Marble::MarbleMap* Map() const { return m_map.get(); }
    // The widget the map is drawn on and that takes the mouse.
    QWidget* Canvas() const;

    // Position in the map type's datum -> WGS-84, the datum of the Marble themes.
    GeoPoint ToWgs84(const GeoPoint& p) const;
    GeoPoint Center() const;  // WGS-84
    // Where a WGS-84 position is on the canvas; false when it is not on the map.
    bool ScreenPosition(const GeoPoint& wgs84, QPointF* at) const;

    void FollowHost();
    void CenterOn(const GeoPoint& wgs84);
    // Centres on a followed position. Once the user has dragged the map, the view is kept as long
    // as the position stays well inside it; `reset` goes back to always centring.
    void Follow(const GeoPoint& wgs84, bool reset);
    bool MovedByUser() const { return m_movedByUser; }

    // Zoom in Marble's unit, 200 * ln(radius in pixels). The range runs from the theme's whole
    // world down to streets (web-map level 19) for every type: a short track must be visible
    // even on a theme without street detail.
    int Zoom() const;
    int MinimumZoom() const;
    int MaximumZoom() const;
    void SetZoomLevel(int level);  // web-map zoom level, 0 whole world .. 19 streets
    // Zooms by a factor (2 = one web-map level closer) keeping the point `anchor` of the canvas in
    // place; clamped to the range.
    void ZoomBy(double factor, const QPointF& anchor);
    void ZoomBy(double factor);  // about the centre
    // Moves the map with the mouse: the map point under `from` ends under `to`.
    void DragBy(const QPoint& from, const QPoint& to);
    void SetShowScale(bool show);
    void SetLanguage(Language language);

    bool LoadComplete();  // renders once when hidden so that a hidden map still loads

    void ShowToolbar(int margin, bool show);
    QWidget* Toolbar() const { return m_toolbar; }
    QWidget* ZoomBar() const { return m_zoomBar; }
    void SetMarkerCallback(MarkerCallback callback, void* user);

    // Vehicles and tracks; results are MAP_ codes.
    int InsertVehicle(int id);
    int SetVehicleName(int id, const std::wstring& name);
    int SelectVehicle(int id);
    int UpdateVehicle(int id, const GeoPoint& wgs84, int sector, const std::wstring& text1, const std::wstring& text2,
                      const std::wstring& balloon);
    int DeleteVehicle(int id);
    const Vehicle* FindVehicle(int id) const;
    // Where the vehicle's balloon is drawn on the canvas now; empty when none is shown.
    QRect BalloonRect(int id) const;
    // The button that offers the map types as a menu when their row does not fit the map.
    QToolButton* TypeMenuButton() const { return m_typeMenu; }

    void InsertTrack(int id);
    Track* FindTrack(int id);
    void DeleteTrack(int id);
    void RedrawOverlay();

    bool NoTiles() const { return m_noTiles; }
    bool TileProbeDone() const { return m_probeDone; }

    // Called by the overlay layer for every picture Marble draws.
    void PaintOverlay(Marble::GeoPainter* painter, const Marble::ViewportParams* viewport);
    // Draws the map with everything on it (the canvas's paint, and pictures of a hidden map).
    void PaintMap(QPaintDevice* device, const QRect& dirty);

    // Where online map types test for a network (tests point it at a closed port).
    static void SetTileProbeUrl(const QString& url);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildToolbar();
    void PlaceToolbar();
    void BuildZoomBar();
    void UpdateZoomBar();
    void SetRadius(double radius, bool closer);
    // Moves the centre by radians of longitude and of Mercator's stretched latitude.
    void ShiftCentre(double dLon, double dStretchedLat);
    void OnTypePicked(int code);
    void StartTileProbe();
    void OnTileProbeFinished(QNetworkReply* reply);
    struct BalloonLayout {
        QRectF box;
        QPointF tip;                     // where the pointer ends
        std::vector<BalloonLine> lines;  // wrapped to the view's width
        qreal lineHeight = 0;
    };
    // How far the vehicle at the centre must sit lower for its balloon to clear the buttons.
    double BalloonLift(const GeoPoint& wgs84) const;
    BalloonLayout LayoutBalloon(const Vehicle& v, const QPointF& at, const QFont& normal, const QFont& bold) const;
    void PaintVehicle(QPainter& painter, const Vehicle& v, const QPointF& at);
    void PaintBalloon(QPainter& painter, const Vehicle& v, const QPointF& at);

    int m_handle;
    const MapTypeInfo* m_type;
    std::vector<int> m_offered;
    Language m_language;
    QPointer<QWidget> m_host;
    std::unique_ptr<Marble::MarbleMap> m_map;
    MapCanvas* m_canvas = nullptr;
    std::unique_ptr<MapOverlayLayer> m_layer;
    QWidget* m_zoomBar = nullptr;
    QToolButton* m_zoomIn = nullptr;
    QToolButton* m_zoomOut = nullptr;
    bool m_movedByUser = false;
    QWidget* m_toolbar = nullptr;
    QBoxLayout* m_toolbarLayout = nullptr;
    QToolButton* m_typeMenu = nullptr;
    std::map<int, QToolButton*> m_typeButtons;
    int m_toolbarMargin = 8;
    MarkerCallback m_callback = nullptr;
    void* m_callbackUser = nullptr;
    std::map<int, Vehicle> m_vehicles;
    std::map<int, Track> m_tracks;
    bool m_loaded = false;
    bool m_noTiles = false;
    bool m_probeDone = false;
    QNetworkAccessManager* m_network = nullptr;
};

}  // namespace corda
