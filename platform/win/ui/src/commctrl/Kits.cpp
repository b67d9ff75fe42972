// The tooltip and animated-picture kits on Qt: the tip renders simple HTML with QTextDocument, the
// picture plays with QMovie.

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QCursor>
#include <QMovie>
#include <QPointer>
#include <QTextDocument>
#include <QTimer>

#include <cmath>

#include "gdi/GdiInternal.h"
#include "commctrl/ControlSupport.h"
#include <win/ui/Kits.h>
#include <win/files.h>

using namespace win::ui;

// ---- tooltip ----
struct CPPToolTip::Impl {
    // One registered window with its tip text. A window appears at most once, because AddTool
    // updates an existing entry.
    struct Tool {
        HWND hWnd;
        QString text;
    };
    std::vector<Tool> tools;
    QTimer showTimer;
    QTimer hideTimer;
    HWND pending = nullptr;     // the tool the mouse is over
    HWND shown = nullptr;       // the tool whose tip is shown
    HWND clickedOff = nullptr;  // a tool whose tip a click hid
    QString shownText;
    QTextDocument doc;

    // Linear search for an exact window match.
    Tool* Find(HWND h)
    {
        for (Tool& t : tools) {
            if (t.hWnd == h) return &t;
        }
        return nullptr;
    }
    // The tool a message's window belongs to: the window itself or one of its parents.
    Tool* ToolFor(HWND h)
    {
        // Walks up at most 64 ancestors, so a child control inside a registered window gets that
        // window's tip. The depth cap bounds the walk.
        for (int depth = 0; h != nullptr && depth < 64; ++depth) {
            if (Tool* t = Find(h)) return t;
            h = ::GetParent(h);
        }
        return nullptr;
    }
};

BEGIN_MESSAGE_MAP(CPPToolTip, CWnd)
    ON_WM_PAINT()
END_MESSAGE_MAP()

CPPToolTip::CPPToolTip() : m_pImpl(std::make_unique<Impl>())
{
    // Default delays are 500 ms before showing and 5000 ms before hiding. Both timers are
    // single-shot, so each hover arms one show and one hide.
    m_pImpl->showTimer.setSingleShot(true);
    m_pImpl->showTimer.setInterval(500);
    m_pImpl->hideTimer.setSingleShot(true);
    m_pImpl->hideTimer.setInterval(5000);
    // The lambdas capture this. The destructor stops both timers before the object goes away.
    QObject::connect(&m_pImpl->showTimer, &QTimer::timeout, [this]() { Show(); });
    QObject::connect(&m_pImpl->hideTimer, &QTimer::timeout, [this]() { HideTooltip(); });
}

CPPToolTip::~CPPToolTip()
{
    m_pImpl->showTimer.stop();
    m_pImpl->hideTimer.stop();
    if (m_hWnd != nullptr) DestroyWindow();
}

BOOL CPPToolTip::Create(CWnd* pParentWnd, BOOL)
{
    HWND parent = pParentWnd != nullptr ? pParentWnd->m_hWnd : nullptr;
    // A topmost popup that is never activated. The 10 x 10 size does not matter, because Show
    // moves and resizes the window before each display.
    return CreateEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, nullptr, L"", WS_POPUP, 0, 0, 10, 10, parent, 0);
}

void CPPToolTip::AddTool(CWnd* pWnd, LPCTSTR lpszText)
{
    // Windows that are not created yet are ignored.
    if (pWnd == nullptr || pWnd->m_hWnd == nullptr) return;
    QString text;
    // A null text takes the window's current caption. Adding a window again replaces its text.
    if (lpszText != nullptr) {
        text = ToQ(lpszText);
    } else {
        CString current;
        pWnd->GetWindowText(current);
        text = ToQ(current.GetString());
    }
    if (Impl::Tool* t = m_pImpl->Find(pWnd->m_hWnd)) {
        t->text = text;
    } else {
        m_pImpl->tools.push_back({pWnd->m_hWnd, text});
    }
}

CString CPPToolTip::PlainText(LPCTSTR lpszText)
{
    const QString text = lpszText != nullptr ? QString::fromWCharArray(lpszText) : QString();
    // A text without markup is shown as it is; one that would read as markup is escaped into markup.
    if (!Qt::mightBeRichText(text)) return CString(text.toStdWString().c_str());
    return CString(Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal).toStdWString().c_str());
}

void CPPToolTip::RemoveTool(CWnd* pWnd)
{
    if (pWnd == nullptr) return;
    auto& tools = m_pImpl->tools;
    tools.erase(std::remove_if(tools.begin(), tools.end(), [&](const Impl::Tool& t) { return t.hWnd == pWnd->m_hWnd; }),
                tools.end());
    if (m_pImpl->shown == pWnd->m_hWnd) HideTooltip();
}

void CPPToolTip::RemoveAllTools()
{
    m_pImpl->tools.clear();
    HideTooltip();
}

void CPPToolTip::UpdateTipText(LPCTSTR lpszText, CWnd* pWnd)
{
    if (pWnd == nullptr) return;
    // Only an existing tool's text changes; an unregistered window is ignored.
    if (Impl::Tool* t = m_pImpl->Find(pWnd->m_hWnd)) t->text = ToQ(lpszText);
}

int CPPToolTip::GetToolCount() const { return static_cast<int>(m_pImpl->tools.size()); }
BOOL CPPToolTip::HasTool(CWnd* pWnd) const { return pWnd != nullptr && m_pImpl->Find(pWnd->m_hWnd) != nullptr; }

CString CPPToolTip::GetToolText(CWnd* pWnd) const
{
    const Impl::Tool* t = pWnd != nullptr ? m_pImpl->Find(pWnd->m_hWnd) : nullptr;
    return t != nullptr ? CString(t->text.toStdWString().c_str()) : CString();
}

// Other delay types are ignored. An autopop delay of 0 keeps the tip up until the mouse or a key
// hides it, because Show starts the hide timer only for a positive interval.
void CPPToolTip::SetDelayTime(UINT nType, UINT nTime)
{
    if (nType == TTDT_INITIAL) m_pImpl->showTimer.setInterval(static_cast<int>(nTime));
    if (nType == TTDT_AUTOPOP) m_pImpl->hideTimer.setInterval(static_cast<int>(nTime));
}

void CPPToolTip::RelayEvent(MSG* pMsg)
{
    if (pMsg == nullptr || m_hWnd == nullptr) return;
    switch (pMsg->message) {
    case WM_MOUSEMOVE: {
        Impl::Tool* t = m_pImpl->ToolFor(pMsg->hwnd);
        HWND tool = t != nullptr ? t->hWnd : nullptr;
        // The click suppression lasts only while the mouse stays on the clicked tool. Reaching
        // another tool, or none, clears it.
        if (tool != m_pImpl->clickedOff) m_pImpl->clickedOff = nullptr;
        // Moves within the same tool do not restart the show delay.
        if (tool == m_pImpl->pending) return;
        m_pImpl->pending = tool;
        HideTooltip();
        if (tool != nullptr && m_pImpl->clickedOff == nullptr) m_pImpl->showTimer.start();
        break;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_KEYDOWN:
    case WM_MOUSEWHEEL:
        // Without PPTOOLTIP_MULTIPLE_SHOW, a click marks the hovered tool, so later moves over it
        // do not rearm the show timer.
        if (!(m_nBehaviour & PPTOOLTIP_MULTIPLE_SHOW)) m_pImpl->clickedOff = m_pImpl->pending;
        HideTooltip();
        // With several shows allowed, the tip comes back while the mouse stays on the tool.
        if ((m_nBehaviour & PPTOOLTIP_MULTIPLE_SHOW) && m_pImpl->pending != nullptr) m_pImpl->showTimer.start();
        break;
    case WM_MOUSELEAVE:
        // Only leaving a registered window, or a child of one, resets the hover state.
        if (m_pImpl->ToolFor(pMsg->hwnd) != nullptr) {
            m_pImpl->pending = nullptr;
            m_pImpl->clickedOff = nullptr;
            HideTooltip();
        }
        break;
    default:
        break;
    }
}

void CPPToolTip::Show()
{
    Impl::Tool* t = m_pImpl->Find(m_pImpl->pending);
    // Runs from the show timer. Nothing shows if the hovered tool was removed meanwhile or its
    // text is empty.
    if (t == nullptr || t->text.isEmpty() || m_hWnd == nullptr) return;
    QTextDocument& doc = m_pImpl->doc;
    // Uses the same markup test as PlainText, so text escaped there is laid out as HTML here.
    if (Qt::mightBeRichText(t->text)) {
        doc.setHtml(t->text);
    } else {
        doc.setPlainText(t->text);
    }
    doc.setDocumentMargin(4);
    // Measured first at natural width and wrapped at 400 px only when wider. Example: an ideal
    // width of 650 becomes 400 wide and taller.
    doc.setTextWidth(-1);
    if (doc.idealWidth() > 400) doc.setTextWidth(400);
    // The 2 extra pixels make room for the 1-pixel border drawn on each side in OnPaint, where the
    // text is shifted by (1, 1).
    const int w = static_cast<int>(std::ceil(doc.size().width())) + 2;
    const int h = static_cast<int>(std::ceil(doc.size().height())) + 2;
    POINT pt{};
    ::GetCursorPos(&pt);
    // With PPTOOLTIP_LEFT_TOP the tip sits above the cursor with a 2-pixel gap; otherwise it sits
    // 20 pixels below it.
    const int y = m_nDirection == PPTOOLTIP_LEFT_TOP ? pt.y - h - 2 : pt.y + 20;
    MoveWindow(pt.x, y, w, h, FALSE);
    m_pImpl->shown = t->hWnd;
    m_pImpl->shownText = t->text;
    // SW_SHOWNOACTIVATE leaves focus in the window under the mouse.
    ShowWindow(SW_SHOWNOACTIVATE);
    Invalidate();
    if (m_pImpl->hideTimer.interval() > 0) m_pImpl->hideTimer.start();
}

void CPPToolTip::HideTooltip()
{
    // Stopping the show timer means a pending show cannot fire after a hide. pending is kept, so
    // RelayEvent can rearm the timer for the same tool.
    m_pImpl->showTimer.stop();
    m_pImpl->hideTimer.stop();
    m_pImpl->shown = nullptr;
    m_pImpl->shownText.clear();
    if (m_hWnd != nullptr && IsWindowVisible()) ShowWindow(SW_HIDE);
}

BOOL CPPToolTip::IsTipShown() const { return m_pImpl->shown != nullptr && IsWindowVisible() ? TRUE : FALSE; }
CString CPPToolTip::GetShownText() const { return CString(m_pImpl->shownText.toStdWString().c_str()); }
HWND CPPToolTip::GetShownTool() const { return IsTipShown() ? m_pImpl->shown : nullptr; }

void CPPToolTip::OnPaint()
{
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    if (QPainter* p = PreparePainter(LookupDc(dc.m_hDC))) {
        // The background and border colours are fixed and do not follow any set colour.
        p->fillRect(QRect(rc.left, rc.top, rc.Width(), rc.Height()), QColor(0xFF, 0xFF, 0xE1));
        p->setPen(QColor(0x76, 0x76, 0x76));
        p->drawRect(QRect(rc.left, rc.top, rc.Width() - 1, rc.Height() - 1));
        p->translate(1, 1);
        m_pImpl->doc.drawContents(p);
    }
}

// ---- animated picture ----
struct CPictureEx::Impl {
    // Declared in this order, so the movie is destroyed before the buffer and the buffer before
    // the bytes it reads.
    QByteArray data;
    QBuffer buffer;
    std::unique_ptr<QMovie> movie;
    QImage still;
    QSize size;
    // Set by Draw and cleared by UnLoad. Until it is set, OnPaint shows only the background.
    bool drawing = false;
};

BEGIN_MESSAGE_MAP(CPictureEx, CStatic)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

CPictureEx::CPictureEx() : m_pImpl(std::make_unique<Impl>()) {}

CPictureEx::~CPictureEx() { UnLoad(); }

namespace {
// A picture file read whole, within the limit of such reads: a theme's picture is small, and a huge
// file, or a pipe in its place, would hold up the window that shows it.
QByteArray ReadAll(const QString& path)
{
    std::string bytes;
    // Files that are not regular files, or are larger than the whole-file limit, give an empty
    // array, and Load then returns FALSE.
    if (!winbase::ReadRegularFile(QFile::encodeName(path).constData(), winbase::kMaxWholeFileBytes, &bytes)) {
        return QByteArray();
    }
    return QByteArray(bytes.data(), static_cast<int>(bytes.size()));
}
}  // namespace

BOOL CPictureEx::Load(LPCTSTR lpszFileName)
{
    if (lpszFileName == nullptr) return FALSE;
    const QByteArray bytes = ReadAll(ToQ(lpszFileName));
    // An empty file also fails.
    return bytes.isEmpty() ? FALSE
                           : Load(reinterpret_cast<const BYTE*>(bytes.constData()), static_cast<size_t>(bytes.size()));
}

BOOL CPictureEx::Load(const BYTE* pData, size_t nSize)
{
    // The old picture is unloaded first, so a failed load leaves the control empty.
    UnLoad();
    // The upper bound exists because QByteArray is built with an int size here.
    if (pData == nullptr || nSize == 0 || nSize > static_cast<size_t>(INT32_MAX)) return FALSE;
    Impl& d = *m_pImpl;
    d.data = QByteArray(reinterpret_cast<const char*>(pData), static_cast<int>(nSize));
    d.buffer.setData(d.data);
    d.buffer.open(QIODevice::ReadOnly);
    d.movie = std::make_unique<QMovie>(&d.buffer);
    // A format QMovie rejects is tried as a still image. If that also fails, the bytes are dropped
    // and the load fails.
    if (!d.movie->isValid()) {
        d.movie.reset();
        d.buffer.close();
        d.still = QImage::fromData(d.data);
        if (d.still.isNull()) {
            d.data.clear();
            return FALSE;
        }
        return TRUE;
    }
    {
        // A separate buffer over the same bytes reads the header size without moving the movie's
        // read position.
        QBuffer probe(&d.data);
        probe.open(QIODevice::ReadOnly);
        d.size = QImageReader(&probe).size();
    }
    const HWND self = m_hWnd;
    // Each new frame repaints the window without erasing. The connection ends when the movie is
    // destroyed in UnLoad.
    QObject::connect(d.movie.get(), &QMovie::frameChanged, [self](int) { ::InvalidateRect(self, nullptr, FALSE); });
    return TRUE;
}

void CPictureEx::UnLoad()
{
    Impl& d = *m_pImpl;
    d.drawing = false;
    d.movie.reset();
    if (d.buffer.isOpen()) d.buffer.close();
    d.data.clear();
    d.still = QImage();
    if (m_hWnd != nullptr) Invalidate();
}

BOOL CPictureEx::Draw()
{
    Impl& d = *m_pImpl;
    if (!d.movie && d.still.isNull()) return FALSE;
    d.drawing = true;
    // A movie of exactly one frame is not started. Others start only if not already running.
    if (d.movie && d.movie->frameCount() != 1 && d.movie->state() != QMovie::Running) d.movie->start();
    if (m_hWnd != nullptr) Invalidate();
    return TRUE;
}

void CPictureEx::Stop()
{
    // Pauses on the current frame; IsPlaying then reports FALSE.
    if (m_pImpl->movie && m_pImpl->movie->state() == QMovie::Running) m_pImpl->movie->setPaused(true);
}

BOOL CPictureEx::IsPlaying() const
{
    return m_pImpl->movie && m_pImpl->movie->state() == QMovie::Running ? TRUE : FALSE;
}

BOOL CPictureEx::IsAnimatedGIF() const { return m_pImpl->movie && m_pImpl->movie->frameCount() > 1 ? TRUE : FALSE; }
int CPictureEx::GetFrameCount() const
{
    // A still image counts as one frame, and an empty control as zero.
    return m_pImpl->movie ? m_pImpl->movie->frameCount() : (m_pImpl->still.isNull() ? 0 : 1);
}

SIZE CPictureEx::GetSize() const
{
    // For a movie this is the size read from the header at load time.
    const QSize s = m_pImpl->movie ? m_pImpl->size : m_pImpl->still.size();
    return SIZE{s.width(), s.height()};
}

void CPictureEx::SetBkColor(COLORREF clr)
{
    m_crBackground = clr;
    if (m_hWnd != nullptr) Invalidate();
}

// Background erase is skipped because OnPaint fills the whole client area itself.
BOOL CPictureEx::OnEraseBkgnd(CDC*) { return TRUE; }

void CPictureEx::OnPaint()
{
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    QPainter* p = PreparePainter(LookupDc(dc.m_hDC));
    if (p == nullptr) return;
    p->fillRect(QRect(rc.left, rc.top, rc.Width(), rc.Height()), ToQColor(m_crBackground));
    if (!m_pImpl->drawing) return;
    // The picture at its own size in the top-left corner, as the kit draws it.
    const QImage frame = m_pImpl->movie ? m_pImpl->movie->currentImage() : m_pImpl->still;
    // Drawn at the top-left at its own size; a larger picture is clipped by the window.
    if (!frame.isNull()) p->drawImage(QPoint(0, 0), frame);
}
