#pragma once
// Helpers of the UI foundation tests: temporary folders, small image files, pumping events, pixel
// colours as COLORREF.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QWidget>

#include <functional>

#include <QtTestSupport.h>
#include <string>

#include <win/afxwin.h>

inline std::wstring W(const QString& s) { return s.toStdWString(); }

// A solid-colour image file of the given size (format from the extension).
inline QString MakeImage(const QString& dir, const QString& name, int w, int h, QColor colour)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(colour);
    const QString path = QDir(dir).filePath(name);
    img.save(path, nullptr, 100);
    return path;
}

inline COLORREF ToRef(QColor c) { return RGB(c.red(), c.green(), c.blue()); }
inline QColor ToQ(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

// Colours within a few levels of each other (JPEG and scaling leave small differences).
inline bool Near(QColor a, QColor b, int tol = 6)
{
    return std::abs(a.red() - b.red()) <= tol && std::abs(a.green() - b.green()) <= tol &&
           std::abs(a.blue() - b.blue()) <= tol;
}

inline void SendMouseAt(QWidget* w, QEvent::Type type, QPoint global, Qt::MouseButton button, Qt::MouseButtons buttons,
                        Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QMouseEvent e(type, w->mapFromGlobal(global), global, button, buttons, mods);
    QCoreApplication::sendEvent(w, &e);
}

// The folder of the test program (build/bin), where the build lays out the theme.
inline QString ProgramDir() { return QCoreApplication::applicationDirPath() + QStringLiteral("/"); }

// A memory DC with a bitmap of the given size, filled with one colour, freed at scope end.
struct Canvas {
    Canvas(int w, int h, COLORREF fill = RGB(255, 255, 255))
    {
        dc = CreateCompatibleDC(nullptr);
        bmp = CreateCompatibleBitmap(dc, w, h);
        old = SelectObject(dc, bmp);
        const RECT r{0, 0, w, h};
        HBRUSH b = CreateSolidBrush(fill);
        FillRect(dc, &r, b);
        DeleteObject(b);
    }
    ~Canvas()
    {
        SelectObject(dc, old);
        DeleteObject(bmp);
        DeleteDC(dc);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    HDC dc;
    HBITMAP bmp;
    HGDIOBJ old;
};
