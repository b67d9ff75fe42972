#include "MapView.h"

#include <algorithm>
#include <cmath>

#include <QEvent>
#include <QFontMetricsF>
#include <QBoxLayout>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPainterPath>
#include <QImage>
#include <QMenu>
#include <QPixmap>
#include <QTimer>
#include <QToolButton>

#include <marble/GeoDataCoordinates.h>
#include <marble/GeoDataLineString.h>
#include <marble/GeoPainter.h>
#include <marble/MarbleMap.h>
#include <marble/MarbleModel.h>
#include <marble/RenderPlugin.h>
#include <marble/ViewportParams.h>

#include "MapCanvas.h"
#include "MapOverlayLayer.h"
#include "corda.h"

namespace corda {
namespace {

constexpr double kDegToRad = M_PI / 180.0;
// The closest view of every map type: web-map level 19, streets.
constexpr int kClosestLevel = 19;
// A followed position closer than this to the edge of a view the user moved brings the map back.
constexpr int kFollowMargin = 32;
// A map narrower than this keeps its buttons in one row at the top, clear of the balloon.
constexpr int kNarrowMap = 400;
// Room the balloon leaves at the bottom for the scale bar.
constexpr int kBottomRoom = 40;

// Marble's flat maps are 4 radii wide, so a radian is 2 / pi radii of pixels.
double PixelsPerRadian(double radius) { return 2.0 * radius / M_PI; }
// A web-map level L shows the equator as 256 * 2^L pixels; Marble's zoom is 200 * ln(radius).
double RadiusOfLevel(int level) { return 256.0 * std::pow(2.0, level) / 4.0; }
int ZoomOfRadius(double radius) { return static_cast<int>(std::lround(200.0 * std::log(radius))); }
double RadiusOfZoom(int zoom) { return std::exp(zoom / 200.0); }

QString& ProbeUrl()
{
    // The level-0 tile of the online map: tiny, and exactly what the map needs to reach.
    static QString url = QStringLiteral("https://a.tile.openstreetmap.org/0/0/0.png");
    return url;
}

QString Q(const std::wstring& s) { return QString::fromStdWString(s); }

}  // namespace

void MapView::SetTileProbeUrl(const QString& url) { ProbeUrl() = url; }

MapView::MapView(int handle, QWidget* host, const MapTypeInfo& type, std::vector<int> offered, Language language)
    : QWidget(host), m_handle(handle), m_type(&type), m_offered(std::move(offered)), m_language(language), m_host(host)
{
    setObjectName(QStringLiteral("cordaMapView"));
    m_map = std::make_unique<Marble::MarbleMap>();
    // Online map types stay offline until the tile probe has reached the tile server.
    m_map->model()->setWorkOffline(true);
    m_map->setProjection(Marble::Mercator);
    m_map->setMapThemeId(QString::fromLatin1(type.themeId));
    // Only the scale bar and the attribution float over the map; the other plug-ins either need a
    // network, open web pages or take input that only Marble's own widget would give them.
    for (Marble::RenderPlugin* plugin : m_map->renderPlugins()) {
        const QString id = plugin->nameId();
        plugin->setVisible(id == QLatin1String("license") || id == QLatin1String("scalebar"));
    }
    m_map->setShowGrid(false);
    m_map->setShowCrosshairs(false);
    m_map->setShowOverviewMap(false);
    m_map->setShowCompass(false);
    m_layer = std::make_unique<MapOverlayLayer>(this);
    m_map->addLayer(m_layer.get());

    m_canvas = new MapCanvas(this, this);
    // Tiles and place data arrive from Marble's threads; each arrival asks for a new picture.
    connect(m_map.get(), &Marble::MarbleMap::repaintNeeded, m_canvas, [this] { m_canvas->update(); });
    BuildZoomBar();

    if (host) host->installEventFilter(this);
    FollowHost();
    show();

    if (type.online)
        StartTileProbe();
    else
        m_probeDone = true;
}

MapView::~MapView()
{
    if (m_host) m_host->removeEventFilter(this);
    m_map->removeLayer(m_layer.get());
}

QWidget* MapView::Canvas() const { return m_canvas; }

GeoPoint MapView::ToWgs84(const GeoPoint& p) const { return ConvertDatum(p, m_type->datum, Datum::Wgs84); }

void MapView::FollowHost()
{
    if (m_host) setGeometry(m_host->rect());
}

bool MapView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_host && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) FollowHost();
    return QWidget::eventFilter(watched, event);
}

void MapView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_map->setSize(size());
    m_canvas->setGeometry(rect());
    PlaceToolbar();
}

GeoPoint MapView::Center() const { return {m_map->centerLongitude(), m_map->centerLatitude()}; }

bool MapView::ScreenPosition(const GeoPoint& wgs84, QPointF* at) const
{
    qreal x = 0, y = 0;
    if (!m_map->screenCoordinates(wgs84.lon, wgs84.lat, x, y)) return false;
    *at = QPointF(x, y);
    return true;
}

void MapView::CenterOn(const GeoPoint& wgs84)
{
    m_map->centerOn(wgs84.lon, wgs84.lat);
    // A vehicle showing its balloon at the centre of a low map sits lower, until the balloon fits
    // between the map's buttons and the vehicle.
    const double lift = BalloonLift(wgs84);
    if (lift > 0) ShiftCentre(0, lift / PixelsPerRadian(m_map->radius()));
    m_canvas->update();
}

double MapView::BalloonLift(const GeoPoint& wgs84) const
{
    const Vehicle* shown = nullptr;
    for (const auto& [id, v] : m_vehicles) {
        if (v.selected && v.placed && !v.balloon.empty() && std::abs(v.pos.lon - wgs84.lon) < 1e-9 &&
            std::abs(v.pos.lat - wgs84.lat) < 1e-9)
            shown = &v;
    }
    QPointF at;
    if (!shown || !ScreenPosition(wgs84, &at)) return 0;
    qreal barsBottom = 0;
    for (const QWidget* bar : {m_zoomBar, m_toolbar}) {
        if (bar && !bar->isHidden()) barsBottom = std::max<qreal>(barsBottom, bar->geometry().bottom() + 4);
    }
    QFont normal = m_canvas->font();
    normal.setBold(false);
    QFont bold = normal;
    bold.setBold(true);
    const QRectF box = LayoutBalloon(*shown, at, normal, bold).box;
    if (box.top() >= barsBottom || box.bottom() < at.y() - 40) return 0;  // clear, or already below
    // Never so low that the vehicle's name leaves the map above the scale bar.
    const qreal room = height() - kBottomRoom - 60 - at.y();
    return std::clamp<qreal>(barsBottom - box.top(), 0, std::max<qreal>(0, room));
}

void MapView::Follow(const GeoPoint& wgs84, bool reset)
{
    if (reset) m_movedByUser = false;
    if (m_movedByUser) {
        QPointF at;
        const QRectF inside = QRectF(rect()).adjusted(kFollowMargin, kFollowMargin, -kFollowMargin, -kFollowMargin);
        if (ScreenPosition(wgs84, &at) && inside.contains(at)) return;
    }
    CenterOn(wgs84);
}

int MapView::Zoom() const { return ZoomOfRadius(m_map->radius()); }

int MapView::MinimumZoom() const { return m_map->minimumZoom(); }

int MapView::MaximumZoom() const { return std::max(m_map->maximumZoom(), ZoomOfRadius(RadiusOfLevel(kClosestLevel))); }

void MapView::SetRadius(double radius, bool closer)
{
    radius = std::clamp(radius, RadiusOfZoom(MinimumZoom()), RadiusOfZoom(MaximumZoom()));
    int r = static_cast<int>(std::lround(radius));
    // Tile maps look sharp only at their own levels: the next one in the direction asked for.
    if (m_map->discreteZoom()) r = closer ? m_map->preferredRadiusCeil(r) : m_map->preferredRadiusFloor(r);
    m_map->setRadius(r);
    UpdateZoomBar();
    m_canvas->update();
}

void MapView::SetZoomLevel(int level) { SetRadius(RadiusOfLevel(std::clamp(level, 0, kClosestLevel)), true); }

void MapView::ZoomBy(double factor, const QPointF& anchor)
{
    const double before = m_map->radius();
    SetRadius(before * factor, factor > 1.0);
    const double after = m_map->radius();
    // The point under the anchor stays there: on the flat map its offset from the centre in
    // pixels is its offset in radians (longitude, stretched latitude) times a scale.
    const QPointF offset = anchor - QPointF(width() / 2.0, height() / 2.0);
    if (after == before || offset.isNull()) return;
    const double k = 1.0 / PixelsPerRadian(before) - 1.0 / PixelsPerRadian(after);
    ShiftCentre(offset.x() * k, -offset.y() * k);
}

void MapView::ZoomBy(double factor) { ZoomBy(factor, QPointF(width() / 2.0, height() / 2.0)); }

void MapView::DragBy(const QPoint& from, const QPoint& to)
{
    const double scale = PixelsPerRadian(m_map->radius());
    ShiftCentre((from.x() - to.x()) / scale, (to.y() - from.y()) / scale);
    m_movedByUser = true;
}

void MapView::ShiftCentre(double dLon, double dStretchedLat)
{
    // Marble's flat map is Mercator: y grows with ln(tan(pi/4 + lat/2)); its poles end at 85.05 degrees.
    const double lat = m_map->centerLatitude() * kDegToRad;
    const double y = std::log(std::tan(M_PI / 4 + lat / 2)) + dStretchedLat;
    const double limit = std::log(std::tan(M_PI / 4 + 85.0511 * kDegToRad / 2));
    const double newLat = 2 * std::atan(std::exp(std::clamp(y, -limit, limit))) - M_PI / 2;
    double lon = m_map->centerLongitude() + dLon / kDegToRad;
    lon = std::remainder(lon, 360.0);
    m_map->centerOn(lon, newLat / kDegToRad);
    m_canvas->update();
}

void MapView::SetShowScale(bool show)
{
    m_map->setShowScaleBar(show);
    m_canvas->update();
}
void MapView::SetLanguage(Language language)
{
    m_language = language;
    for (auto& [code, button] : m_typeButtons) {
        if (const MapTypeInfo* t = FindMapType(code)) button->setText(QString::fromWCharArray(Caption(*t, m_language)));
    }
    if (m_typeMenu) {
        for (QAction* action : m_typeMenu->menu()->actions()) {
            if (const MapTypeInfo* t = FindMapType(action->data().toInt()))
                action->setText(QString::fromWCharArray(Caption(*t, m_language)));
        }
        m_typeMenu->setText(QString::fromWCharArray(Caption(*m_type, m_language)));
    }
    m_zoomIn->setToolTip(QString::fromWCharArray(ZoomInText(m_language)));
    m_zoomOut->setToolTip(QString::fromWCharArray(ZoomOutText(m_language)));
    PlaceToolbar();
    RedrawOverlay();
}

bool MapView::LoadComplete()
{
    if (!m_loaded && !isVisible() && width() > 0 && height() > 0) {
        // A map in a hidden host still loads: draw one picture off screen.
        QImage picture(size(), QImage::Format_RGB32);
        PaintMap(&picture, picture.rect());
    }
    return m_loaded;
}

void MapView::BuildToolbar()
{
    if (m_toolbar) return;
    m_toolbar = new QWidget(this);
    m_toolbar->setObjectName(QStringLiteral("cordaMapTypeBar"));
    m_toolbar->setAutoFillBackground(true);
    QPalette pal = m_toolbar->palette();
    pal.setColor(QPalette::Window, QColor(255, 255, 255, 230));
    m_toolbar->setPalette(pal);
    auto* layout = new QBoxLayout(QBoxLayout::LeftToRight, m_toolbar);
    m_toolbarLayout = layout;
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    for (int code : m_offered) {
        const MapTypeInfo* t = FindMapType(code);
        if (!t) continue;
        auto* button = new QToolButton(m_toolbar);
        button->setObjectName(QStringLiteral("cordaMapType%1").arg(code));
        button->setText(QString::fromWCharArray(Caption(*t, m_language)));
        button->setCheckable(true);
        button->setAutoExclusive(true);
        button->setChecked(code == m_type->code);
        button->setProperty("mapTypeCode", code);
        connect(button, &QToolButton::clicked, this, [this, code] { OnTypePicked(code); });
        layout->addWidget(button);
        m_typeButtons[code] = button;
    }
    // The same choice as one button with a menu, for a map too narrow for the row.
    m_typeMenu = new QToolButton(m_toolbar);
    m_typeMenu->setObjectName(QStringLiteral("cordaMapTypeMenu"));
    m_typeMenu->setText(QString::fromWCharArray(Caption(*m_type, m_language)));
    m_typeMenu->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(m_typeMenu);
    for (int code : m_offered) {
        const MapTypeInfo* t = FindMapType(code);
        if (!t) continue;
        QAction* action = menu->addAction(QString::fromWCharArray(Caption(*t, m_language)));
        action->setData(code);
        action->setCheckable(true);
        action->setChecked(code == m_type->code);
        connect(action, &QAction::triggered, this, [this, code] { OnTypePicked(code); });
    }
    m_typeMenu->setMenu(menu);
    m_typeMenu->hide();
    layout->addWidget(m_typeMenu);
    m_toolbar->hide();
}

void MapView::BuildZoomBar()
{
    m_zoomBar = new QWidget(this);
    m_zoomBar->setObjectName(QStringLiteral("cordaZoomBar"));
    m_zoomBar->setAutoFillBackground(true);
    QPalette pal = m_zoomBar->palette();
    pal.setColor(QPalette::Window, QColor(255, 255, 255, 230));
    m_zoomBar->setPalette(pal);
    auto* layout = new QBoxLayout(QBoxLayout::TopToBottom, m_zoomBar);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    auto make = [&](const char* name, const QString& text, const wchar_t* tip, double factor) {
        auto* button = new QToolButton(m_zoomBar);
        button->setObjectName(QString::fromLatin1(name));
        button->setText(text);
        button->setToolTip(QString::fromWCharArray(tip));
        QFont font = button->font();
        font.setBold(true);
        font.setPointSizeF(std::max<qreal>(font.pointSizeF(), 9.0) * 1.3);
        button->setFont(font);
        button->setFixedSize(28, 28);
        button->setAutoRepeat(true);
        connect(button, &QToolButton::clicked, this, [this, factor] { ZoomBy(factor); });
        layout->addWidget(button);
        return button;
    };
    m_zoomIn = make("cordaZoomIn", QStringLiteral("+"), ZoomInText(m_language), 2.0);
    m_zoomOut = make("cordaZoomOut", QString(QChar(0x2212)), ZoomOutText(m_language), 0.5);
    UpdateZoomBar();
    m_zoomBar->show();
}

void MapView::UpdateZoomBar()
{
    if (!m_zoomBar) return;
    m_zoomIn->setEnabled(Zoom() < MaximumZoom());
    m_zoomOut->setEnabled(Zoom() > MinimumZoom());
}

void MapView::PlaceToolbar()
{
    // A narrow map keeps its buttons in one row along the top: a column of them would cover the
    // balloon, which stands above the vehicle in the middle.
    const bool narrow = width() < kNarrowMap;
    if (m_zoomBar) {
        if (auto* layout = qobject_cast<QBoxLayout*>(m_zoomBar->layout()))
            layout->setDirection(narrow ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        m_zoomBar->adjustSize();
        m_zoomBar->move(m_toolbarMargin, m_toolbarMargin);
        m_zoomBar->raise();
    }
    if (!m_toolbar) return;
    // Every type as a button when the row fits beside the zoom buttons, else one button with a menu.
    for (auto& [code, button] : m_typeButtons)
        button->setVisible(true);
    m_typeMenu->setVisible(false);
    const int zoomRight = m_zoomBar ? m_zoomBar->geometry().right() + 1 : 0;
    if (m_toolbar->sizeHint().width() > width() - m_toolbarMargin - std::max(zoomRight + 4, m_toolbarMargin)) {
        for (auto& [code, button] : m_typeButtons)
            button->setVisible(false);
        m_typeMenu->setVisible(true);
    }
    m_toolbar->adjustSize();
    const QSize size = m_toolbar->sizeHint();
    m_toolbar->setGeometry(std::max(0, width() - m_toolbarMargin - size.width()), m_toolbarMargin, size.width(),
                           size.height());
    m_toolbar->raise();
}

void MapView::ShowToolbar(int margin, bool show)
{
    BuildToolbar();
    m_toolbarMargin = std::max(0, margin);
    m_toolbar->setVisible(show);
    PlaceToolbar();
}

void MapView::SetMarkerCallback(MarkerCallback callback, void* user)
{
    m_callback = callback;
    m_callbackUser = user;
}

void MapView::OnTypePicked(int code)
{
    // Delivered from the event loop, not from inside the button's click, so the receiver may free
    // this map or open a modal box; a map freed before then drops the call with its view.
    QTimer::singleShot(0, this, [this, code] {
        if (!m_callback) return;
        const std::wstring text = std::to_wstring(code);
        m_callback(m_handle, text.c_str(), MAP_EVENT_MAPTYPE, 0, m_callbackUser);
    });
}

void MapView::StartTileProbe()
{
    m_network = new QNetworkAccessManager(this);
    QNetworkRequest request{QUrl(ProbeUrl())};
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Korvane map"));
    request.setTransferTimeout(8000);
    QNetworkReply* reply = m_network->get(request);
    connect(reply, &QNetworkReply::finished, this, [this, reply] { OnTileProbeFinished(reply); });
}

void MapView::OnTileProbeFinished(QNetworkReply* reply)
{
    reply->deleteLater();
    m_probeDone = true;
    m_noTiles = reply->error() != QNetworkReply::NoError;
    if (!m_noTiles) {
        m_map->model()->setWorkOffline(false);
        m_map->reload();
    }
    RedrawOverlay();
}

int MapView::InsertVehicle(int id)
{
    if (m_vehicles.count(id)) return MAP_ERR_EXISTS;
    Vehicle v;
    v.id = id;
    m_vehicles.emplace(id, std::move(v));
    return MAP_OK;
}

int MapView::SetVehicleName(int id, const std::wstring& name)
{
    auto it = m_vehicles.find(id);
    if (it == m_vehicles.end()) return MAP_ERR_NOVEHICLE;
    it->second.name = name;
    RedrawOverlay();
    return MAP_OK;
}

int MapView::SelectVehicle(int id)
{
    auto it = m_vehicles.find(id);
    if (it == m_vehicles.end()) return MAP_ERR_NOVEHICLE;
    for (auto& [otherId, v] : m_vehicles)
        v.selected = otherId == id;
    RedrawOverlay();
    return MAP_OK;
}

int MapView::UpdateVehicle(int id, const GeoPoint& wgs84, int sector, const std::wstring& text1,
                           const std::wstring& text2, const std::wstring& balloon)
{
    auto it = m_vehicles.find(id);
    if (it == m_vehicles.end()) return MAP_ERR_NOVEHICLE;
    if (sector < 0 || sector > 7) return MAP_ERR_BADARG;
    Vehicle& v = it->second;
    v.pos = wgs84;
    v.placed = true;
    v.sector = sector;
    v.text1 = text1;
    v.text2 = text2;
    v.balloon = ParseBalloon(balloon);
    RedrawOverlay();
    return MAP_OK;
}

int MapView::DeleteVehicle(int id)
{
    if (!m_vehicles.erase(id)) return MAP_ERR_NOVEHICLE;
    RedrawOverlay();
    return MAP_OK;
}

const Vehicle* MapView::FindVehicle(int id) const
{
    auto it = m_vehicles.find(id);
    return it == m_vehicles.end() ? nullptr : &it->second;
}

void MapView::InsertTrack(int id)
{
    Track t;
    t.id = id;
    m_tracks[id] = std::move(t);
}

Track* MapView::FindTrack(int id)
{
    auto it = m_tracks.find(id);
    return it == m_tracks.end() ? nullptr : &it->second;
}

void MapView::DeleteTrack(int id)
{
    m_tracks.erase(id);
    RedrawOverlay();
}

void MapView::RedrawOverlay() { m_canvas->update(); }

void MapView::PaintMap(QPaintDevice* device, const QRect& dirty)
{
    Marble::GeoPainter painter(device, m_map->viewport(), m_map->mapQuality());
    m_map->paint(painter, dirty);
}

void MapView::PaintOverlay(Marble::GeoPainter* painter, const Marble::ViewportParams* viewport)
{
    m_loaded = true;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    const QRect area(0, 0, viewport->width(), viewport->height());

    if (m_noTiles) {
        // An online map without a network: say so plainly instead of a black or stale map.
        painter->fillRect(area, QColor(0xE6, 0xE6, 0xE6));
        QFont font = painter->font();
        font.setPointSizeF(std::max<qreal>(font.pointSizeF(), 9.0) * 1.2);
        font.setBold(true);
        painter->setFont(font);
        painter->setPen(QColor(0x50, 0x50, 0x50));
        // Below the middle, where the vehicle and its balloon usually are.
        const QRect band(0, area.height() * 3 / 5, area.width(), area.height() / 5);
        painter->drawText(band, Qt::AlignCenter | Qt::TextWordWrap, QString::fromWCharArray(NoTilesText(m_language)));
    }

    for (const auto& [id, track] : m_tracks) {
        if (track.drawn.empty()) continue;
        painter->setPen(QPen(QColor(QRgb(kTrackRgb)), 3.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter->setBrush(Qt::NoBrush);
        if (track.drawn.size() == 1) {
            qreal x = 0, y = 0;
            if (viewport->screenCoordinates(track.drawn[0].lon * kDegToRad, track.drawn[0].lat * kDegToRad, x, y))
                painter->drawPoint(QPointF(x, y));
            continue;
        }
        Marble::GeoDataLineString line;
        for (const GeoPoint& p : track.drawn)
            line.append(Marble::GeoDataCoordinates(p.lon, p.lat, 0, Marble::GeoDataCoordinates::Degree));
        painter->drawPolyline(line);
    }

    std::vector<std::pair<const Vehicle*, QPointF>> shown;
    for (const auto& [id, v] : m_vehicles) {
        qreal x = 0, y = 0;
        if (v.placed && viewport->screenCoordinates(v.pos.lon * kDegToRad, v.pos.lat * kDegToRad, x, y))
            shown.emplace_back(&v, QPointF(x, y));
    }
    for (const auto& [v, at] : shown)
        PaintVehicle(*painter, *v, at);
    for (const auto& [v, at] : shown) {
        if (v->selected) PaintBalloon(*painter, *v, at);
    }
    painter->restore();
}

void MapView::PaintVehicle(QPainter& painter, const Vehicle& v, const QPointF& at)
{
    // An arrow pointing north, turned by the heading sector (45 degrees each, clockwise).
    painter.save();
    painter.translate(at);
    painter.rotate(45.0 * v.sector);
    QPolygonF arrow;
    arrow << QPointF(0, -15) << QPointF(10, 11) << QPointF(0, 5) << QPointF(-10, 11);
    painter.setPen(QPen(Qt::white, 2.0));
    painter.setBrush(QColor(QRgb(kArrowRgb)));
    painter.drawPolygon(arrow);
    painter.restore();

    // Name and the two short texts under the arrow, as plain text.
    QStringList lines;
    for (const std::wstring* s : {&v.name, &v.text1, &v.text2}) {
        if (!s->empty()) lines << Q(*s);
    }
    if (lines.isEmpty()) return;
    painter.save();
    QFont font = painter.font();
    font.setBold(true);
    painter.setFont(font);
    const QFontMetricsF fm(font);
    qreal w = 0;
    for (const QString& line : lines)
        w = std::max(w, fm.horizontalAdvance(line));
    const qreal lineHeight = fm.height();
    QRectF box(at.x() - w / 2 - 4, at.y() + 16, w + 8, lineHeight * lines.size() + 2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 200));
    painter.drawRoundedRect(box, 3, 3);
    painter.setPen(Qt::black);
    for (int i = 0; i < lines.size(); ++i) {
        const QRectF row(box.left(), box.top() + 1 + i * lineHeight, box.width(), lineHeight);
        painter.drawText(row, Qt::AlignCenter | Qt::TextSingleLine, lines[i]);
    }
    painter.restore();
}

namespace {

// Pieces of a run to wrap at: each word with the blanks after it.
std::vector<QString> WrapTokens(const QString& text)
{
    std::vector<QString> out;
    QString piece;
    for (int i = 0; i < text.size(); ++i) {
        piece += text[i];
        if (text[i] == QLatin1Char(' ') && (i + 1 == text.size() || text[i + 1] != QLatin1Char(' '))) {
            out.push_back(piece);
            piece.clear();
        }
    }
    if (!piece.isEmpty()) out.push_back(piece);
    return out;
}

// A balloon line broken at blanks into lines no wider than `maxWidth` where it can be; a word wider
// than that stands alone on its line.
std::vector<BalloonLine> WrapLine(const BalloonLine& line, qreal maxWidth, const QFontMetricsF& normal,
                                  const QFontMetricsF& bold)
{
    std::vector<BalloonLine> out(1);
    qreal used = 0;
    for (const BalloonRun& run : line) {
        const QFontMetricsF& fm = run.bold ? bold : normal;
        for (QString token : WrapTokens(Q(run.text))) {
            qreal w = fm.horizontalAdvance(token);
            if (used > 0 && used + w > maxWidth) {
                out.emplace_back();
                used = 0;
                while (token.startsWith(QLatin1Char(' ')))
                    token.remove(0, 1);
                w = fm.horizontalAdvance(token);
            }
            BalloonLine& cur = out.back();
            if (!cur.empty() && cur.back().bold == run.bold)
                cur.back().text += token.toStdWString();
            else
                cur.push_back(BalloonRun{token.toStdWString(), run.bold});
            used += w;
        }
    }
    return out;
}

qreal LineWidth(const BalloonLine& line, const QFontMetricsF& normal, const QFontMetricsF& bold)
{
    qreal w = 0;
    for (const BalloonRun& run : line)
        w += (run.bold ? bold : normal).horizontalAdvance(Q(run.text));
    return w;
}

}  // namespace

MapView::BalloonLayout MapView::LayoutBalloon(const Vehicle& v, const QPointF& at, const QFont& normal,
                                             const QFont& bold) const
{
    BalloonLayout out;
    const QFontMetricsF fmNormal(normal);
    const QFontMetricsF fmBold(bold);
    out.lineHeight = std::max(fmNormal.height(), fmBold.height());
    const qreal pad = 6;
    const qreal viewW = width();
    const qreal viewH = height();
    // As wide as the map allows: a longer line goes on at its next blank.
    const qreal maxText = std::max<qreal>(40, viewW - 4 - 2 * pad);
    qreal w = 0;
    for (const BalloonLine& line : v.balloon.lines) {
        for (BalloonLine& part : WrapLine(line, maxText, fmNormal, fmBold)) {
            w = std::max(w, LineWidth(part, fmNormal, fmBold));
            out.lines.push_back(std::move(part));
        }
    }
    const qreal boxW = w + 2 * pad;
    const qreal boxH = out.lineHeight * out.lines.size() + 2 * pad;
    qreal left = at.x() - boxW / 2;
    if (viewW > boxW) left = std::clamp(left, 2.0, viewW - boxW - 2);
    // Above the vehicle; below its name when the map's buttons would cover it there and it fits.
    out.tip = QPointF(at.x(), at.y() - 18);
    out.box = QRectF(left, out.tip.y() - 8 - boxH, boxW, boxH);
    std::vector<QRectF> bars;
    for (const QWidget* bar : {m_zoomBar, m_toolbar}) {
        if (bar && !bar->isHidden()) bars.push_back(QRectF(bar->geometry()).adjusted(-2, -2, 2, 2));
    }
    auto covered = [&](const QRectF& box) {
        return std::any_of(bars.begin(), bars.end(), [&](const QRectF& bar) { return bar.intersects(box); });
    };
    if (covered(out.box)) {
        int names = 0;
        for (const std::wstring* s : {&v.name, &v.text1, &v.text2})
            names += s->empty() ? 0 : 1;
        const qreal nameBottom = at.y() + 16 + (names > 0 ? QFontMetricsF(bold).height() * names + 2 : 0);
        const QRectF below(left, nameBottom + 8, boxW, boxH);
        if (below.bottom() <= viewH - kBottomRoom && !covered(below)) {
            out.box = below;
            out.tip = QPointF(at.x(), nameBottom);
        }
    }
    return out;
}

QRect MapView::BalloonRect(int id) const
{
    const Vehicle* v = FindVehicle(id);
    QPointF at;
    if (!v || !v->selected || !v->placed || v->balloon.empty() || !ScreenPosition(v->pos, &at)) return {};
    // The canvas's font, which its painter draws with.
    QFont normal = m_canvas->font();
    normal.setBold(false);
    QFont bold = normal;
    bold.setBold(true);
    return LayoutBalloon(*v, at, normal, bold).box.toAlignedRect();
}

void MapView::PaintBalloon(QPainter& painter, const Vehicle& v, const QPointF& at)
{
    if (v.balloon.empty()) return;
    painter.save();
    QFont normal = painter.font();
    normal.setBold(false);
    QFont bold = normal;
    bold.setBold(true);
    const QFontMetricsF fmNormal(normal);
    const QFontMetricsF fmBold(bold);
    const qreal pad = 6;
    const BalloonLayout layout = LayoutBalloon(v, at, normal, bold);
    const QRectF& box = layout.box;
    const bool below = layout.tip.y() < box.top();

    QPainterPath shape;
    shape.addRoundedRect(box, 5, 5);
    QPolygonF pointer;
    const qreal px = std::clamp(at.x(), box.left() + 8, box.right() - 8);
    const qreal edge = below ? box.top() + 1 : box.bottom() - 1;
    pointer << QPointF(px - 7, edge) << layout.tip << QPointF(px + 7, edge);
    shape.addPolygon(pointer);
    shape.setFillRule(Qt::WindingFill);
    painter.setPen(QPen(QColor(0x80, 0x80, 0x80), 1.0));
    painter.setBrush(Qt::white);
    painter.drawPath(shape.simplified());

    painter.setPen(Qt::black);
    qreal y = box.top() + pad;
    for (const BalloonLine& line : layout.lines) {
        qreal x = box.left() + pad;
        for (const BalloonRun& run : line) {
            const QFontMetricsF& fm = run.bold ? fmBold : fmNormal;
            painter.setFont(run.bold ? bold : normal);
            const QString text = Q(run.text);
            // drawText with a QString never interprets markup.
            painter.drawText(QPointF(x, y + fm.ascent()), text);
            x += fm.horizontalAdvance(text);
        }
        y += layout.lineHeight;
    }
    painter.restore();
}

}  // namespace corda
