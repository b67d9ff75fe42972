#pragma once
// Helpers of the curve tests: a settings object on a scratch user folder and the program folder of
// the test (theme and language files), a memory canvas with its pixels, synthetic mouse input.

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <AppTestEnv.h>
#include <QtTestSupport.h>
#include <TestTime.h>

#include "Language.h"
#include "Setting.h"
#include "win/afxwin.h"
#include "win/profile.h"
#include "win/ui/QtBridge.h"

// A fresh settings object for each test: Player.ini in a scratch XDG folder, program files of the
// test program's folder (build/bin: Theme/, language/).
class CurveSettings {
public:
    explicit CurveSettings(const char* playerIni = "")
    {
        m_dir = std::make_unique<QTemporaryDir>();
        const QByteArray config = (m_dir->path() + QStringLiteral("/config")).toUtf8();
        m_oldConfig = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
        ::setenv("XDG_CONFIG_HOME", config.constData(), 1);
        QDir().mkpath(QString::fromUtf8(config) + QStringLiteral("/player"));
        if (*playerIni != 0) {
            QFile f(QString::fromUtf8(config) + QStringLiteral("/player/Player.ini"));
            f.open(QIODevice::WriteOnly);
            f.write(playerIni);
        }
        WritePrivateProfileStringW(nullptr, nullptr, nullptr, nullptr);
        CSetting::DestroyInstance();
        CLanguage::DestroyInstance();
        const std::wstring exe = QCoreApplication::applicationFilePath().toStdWString();
        CSetting::GetInstance()->LoadSettingsFor(L"", exe.c_str());
    }
    ~CurveSettings()
    {
        CSetting::DestroyInstance();
        CLanguage::DestroyInstance();
        if (m_oldConfig.empty())
            ::unsetenv("XDG_CONFIG_HOME");
        else
            ::setenv("XDG_CONFIG_HOME", m_oldConfig.c_str(), 1);
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::string m_oldConfig;
};

// A memory DC with a 32-bit bitmap, filled with one colour.
struct CurveCanvas {
    CurveCanvas(int w, int h, COLORREF fill = RGB(255, 255, 255)) : width(w), height(h)
    {
        dc = CreateCompatibleDC(nullptr);
        bmp = CreateCompatibleBitmap(dc, w, h);
        old = SelectObject(dc, bmp);
        Fill(fill);
    }
    ~CurveCanvas()
    {
        SelectObject(dc, old);
        DeleteObject(bmp);
        DeleteDC(dc);
    }
    CurveCanvas(const CurveCanvas&) = delete;
    CurveCanvas& operator=(const CurveCanvas&) = delete;
    void Fill(COLORREF c)
    {
        const RECT r{0, 0, width, height};
        HBRUSH b = CreateSolidBrush(c);
        FillRect(dc, &r, b);
        DeleteObject(b);
    }
    COLORREF At(int x, int y) const { return GetPixel(dc, x, y) & 0xFFFFFF; }
    // Pixels of the colour inside the rectangle.
    int Count(COLORREF c, int l, int t, int r, int b) const
    {
        int n = 0;
        for (int y = t; y < b; ++y)
            for (int x = l; x < r; ++x)
                if (At(x, y) == c) ++n;
        return n;
    }
    bool SamePixels(const CurveCanvas& o) const
    {
        BITMAP a{}, b{};
        GetObject(bmp, sizeof(a), &a);
        GetObject(o.bmp, sizeof(b), &b);
        if (a.bmBits == nullptr || b.bmBits == nullptr || a.bmWidthBytes != b.bmWidthBytes || a.bmHeight != b.bmHeight)
            return false;
        return std::memcmp(a.bmBits, b.bmBits, static_cast<size_t>(a.bmWidthBytes) * a.bmHeight) == 0;
    }
    int width, height;
    HDC dc;
    HBITMAP bmp;
    HGDIOBJ old;
};

// A top-level host for child windows under test.
class CurveHost : public CWnd {
public:
    BOOL Make(int w, int h)
    {
        return CreateEx(0, AfxRegisterWndClass(0), L"curve host", WS_POPUP | WS_VISIBLE, 20, 20, w, h, nullptr, 0);
    }
};

// Mouse input as the program's tests send it; a move here keeps the button held (a drag).
inline void SendMouse(CWnd& wnd, QEvent::Type type, QPoint p, Qt::MouseButton button = Qt::LeftButton)
{
    apptest::Mouse(wnd, type, p, button, type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button));
}
inline void ClickAt(CWnd& wnd, QPoint p) { apptest::Click(wnd, p); }
inline void DoubleClickAt(CWnd& wnd, QPoint p) { apptest::DoubleClick(wnd, p); }
inline void WheelAt(CWnd& wnd, QPoint p, int delta) { apptest::Wheel(wnd, p, delta); }

// The window as the user sees it now.
inline QImage Grab(CWnd& wnd)
{
    PumpUiEvents();
    return wnd.GetWidget()->grab().toImage();
}
inline COLORREF PixelRef(const QImage& img, int x, int y)
{
    const QRgb c = img.pixel(x, y);
    return RGB(qRed(c), qGreen(c), qBlue(c));
}

// A curve window of 900 x 260 on a host, with scratch settings.
template <typename Wnd> class CurveFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(host.Make(900, 260));
        ASSERT_TRUE(curve.CreateCurve(&host, 201, TRUE));
        curve.MoveWindow(0, 0, 900, 260);
        PumpUiEvents();
    }
    void TearDown() override { host.DestroyWindow(); }
    CurveSettings settings;
    CurveHost host;
    Wnd curve;
};
