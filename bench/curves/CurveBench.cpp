// Drawing a day of speed points (one a second, 86 400) into a 1200-pixel-wide memory DC, against
// the plain Qt way to the same picture, measured in the same run: the points mapped to pixels into
// a QPainterPath that a QPainter strokes with the curve's 2-pixel pen, clipped to the plot, into an
// image of the DC's size. The "ratio" counter is the time of a draw over the time of the stroked
// path; "day_bytes" is the memory of the stored day of points.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "DrawCurve.h"
#include "Setting.h"

namespace {

constexpr int kLeft = 50, kTop = 20, kRight = 1250, kBottom = 220;

void FillDay(CDrawCurve* curve)
{
    uint32_t r = 12345;
    int v = 60;
    for (int x = 0; x < 86400; ++x) {
        r = r * 1103515245u + 12345u;
        v += static_cast<int>((r >> 16) % 7) - 3;
        v = v < 0 ? 0 : (v > 150 ? 150 : v);
        curve->AddPoint(CurvePoint{x, v});
    }
}

double StrokePath(const std::vector<CurvePoint>& points, QImage& image)
{
    const auto t0 = std::chrono::steady_clock::now();
    const double xScale = 86400.0 / (kRight - kLeft);
    const double yScale = 150.0 / (kBottom - kTop);
    QPainterPath path;
    bool first = true;
    for (const CurvePoint& p : points) {
        const QPointF q(static_cast<int>(p.x / xScale + kLeft), static_cast<int>(kBottom - p.y / yScale));
        if (first) {
            path.moveTo(q);
            first = false;
        } else {
            path.lineTo(q);
        }
    }
    QPainter painter(&image);
    painter.setClipRect(QRect(QPoint(kLeft, kTop), QPoint(kRight - 1, kBottom - 1)));
    painter.setPen(QPen(QColor(255, 0, 0), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.end();
    benchmark::DoNotOptimize(image.constBits());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_DrawDayOfPoints(benchmark::State& state)
{
    CDrawCurve curve;
    curve.SetYRange(0, 150);
    FillDay(&curve);
    const std::vector<CurvePoint> points = curve.GetPoints();
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bmp = CreateCompatibleBitmap(dc, kRight + 50, kBottom + 20);
    HGDIOBJ old = SelectObject(dc, bmp);
    QImage image(kRight + 50, kBottom + 20, QImage::Format_RGB32);
    image.fill(Qt::white);
    double drawTime = 0, pathTime = 0;
    for (auto _ : state) {
        pathTime += StrokePath(points, image);
        const auto t0 = std::chrono::steady_clock::now();
        curve.Draw(dc, kLeft, kTop, kRight, kBottom, 0, 86400);
        const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        drawTime += t;
        state.SetIterationTime(t);
    }
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
    state.counters["ratio"] = drawTime / pathTime;
    state.counters["day_bytes"] = static_cast<double>(curve.GetMemoryBytes());
    std::printf("stored day: %zu points, %zu bytes\n", curve.GetPointCount(), curve.GetMemoryBytes());
}

}  // namespace

BENCHMARK(BM_DrawDayOfPoints)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir config;  // the settings the drawing reads stay out of the user's folder
    ::setenv("XDG_CONFIG_HOME", config.path().toUtf8().constData(), 1);
    QApplication app(argc, argv);
    CSetting::GetInstance();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    CSetting::DestroyInstance();
    return 0;
}
