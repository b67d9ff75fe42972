// Files dropped on a window from the desktop become WM_DROPFILES with an HDROP of their paths.

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPointer>
#include <QUrl>

#include "commctrl/ControlSupport.h"
#include <win/HandleTable.h>
#include <win/ui/Shell.h>

namespace win::ui {

// The paths and drop point of one drop. It lives in the handle table for as long as its HDROP
// does, and DragQueryFile and DragQueryPoint read it by that handle.
struct DropData {
    std::vector<std::wstring> files;
    POINT pt{0, 0};
};

namespace {

// Never destroyed, as the other handle tables. Handles are table numbers tagged 3.
winbase::HandleTable<HDROP, DropData>& Drops()
{
    static auto* drops = new winbase::HandleTable<HDROP, DropData>(3);
    return *drops;
}

// Keeps only URLs that name local files, each converted through toLocalFile. A null mime or one
// without URLs gives an empty list, which the filter treats as nothing to accept.
std::vector<std::wstring> LocalFiles(const QMimeData* mime)
{
    std::vector<std::wstring> files;
    if (mime == nullptr || !mime->hasUrls()) return files;
    for (const QUrl& url : mime->urls()) {
        if (url.isLocalFile()) files.push_back(url.toLocalFile().toStdWString());
    }
    return files;
}

class DropFilter : public QObject {
public:
    explicit DropFilter(QWidget* w) : QObject(w), m_widget(w) {}

protected:
    // Acts only on events for the widget it was made for. Drag and drop events are consumed
    // (true), so the widget's own drag handling does not run while the filter is installed. All
    // other events pass on.
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (o != m_widget) return false;
        switch (e->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* de = static_cast<QDropEvent*>(e);
            // Accepting enter and move with CopyAction is what lets a later Drop event arrive. A
            // drag carrying no local files is ignored, so no drop is offered.
            if (!LocalFiles(de->mimeData()).empty()) {
                de->setDropAction(Qt::CopyAction);
                de->accept();
            } else {
                de->ignore();
            }
            return true;
        }
        case QEvent::Drop: {
            auto* de = static_cast<QDropEvent*>(e);
            const auto files = LocalFiles(de->mimeData());
            if (files.empty()) {
                de->ignore();
                return true;
            }
            de->setDropAction(Qt::CopyAction);
            de->accept();
            // pos() is in the filtered widget's coordinates, so DragQueryPoint reports a point
            // relative to that window. The message is delivered within this event.
            DeliverDroppedFiles(HwndFromWidget(m_widget), files, POINT{de->pos().x(), de->pos().y()});
            return true;
        }
        default:
            return false;
        }
    }

private:
    QPointer<QWidget> m_widget;
};

// The filter has no meta-object of its own, so findChild<DropFilter*> would take any child object
// (a child window of a dialog) for it.
DropFilter* FindDropFilter(QWidget* w)
{
    // Only direct children are searched, which is where DragAcceptFiles installs the filter.
    for (QObject* child : w->children()) {
        if (auto* filter = dynamic_cast<DropFilter*>(child)) return filter;
    }
    return nullptr;
}

}  // namespace

// Makes a handle for the drop and sends WM_DROPFILES synchronously, so the handler can query the
// handle during the call. The handle is then finished.
void DeliverDroppedFiles(HWND hWnd, const std::vector<std::wstring>& files, POINT pt)
{
    const HDROP drop = Drops().Add(std::make_unique<DropData>(DropData{files, pt}));
    ::SendMessage(hWnd, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
    DragFinish(drop);  // a handler that already finished it leaves nothing to do
}

}  // namespace win::ui

using namespace win::ui;

void DragAcceptFiles(HWND hWnd, BOOL fAccept)
{
    // A handle with no widget is ignored without error.
    QWidget* w = WidgetFromHwnd(hWnd);
    if (w == nullptr) return;
    DropFilter* existing = FindDropFilter(w);
    if (fAccept) {
        // The lookup keeps repeated TRUE calls to at most one filter per widget.
        if (existing == nullptr) w->installEventFilter(new DropFilter(w));
        w->setAcceptDrops(true);
    } else {
        // Deleting a QObject removes it from the filter list of the object it watched. With no
        // filter installed, this deletes nullptr and does nothing.
        delete existing;
        w->setAcceptDrops(false);
    }
}

// A lookup failure or an index past the end gives 0. Index 0xFFFFFFFF returns the count, and a
// null buffer returns the path length without its terminator. Otherwise at most cch-1 characters
// are copied, then a terminator, and the number copied is returned: a 10-character path into cch 5
// gives 4 characters and returns 4.
UINT DragQueryFile(HDROP hDrop, UINT iFile, LPTSTR lpszFile, UINT cch)
{
    const std::shared_ptr<const DropData> drop = Drops().Find(hDrop);
    if (drop == nullptr) return 0;
    if (iFile == 0xFFFFFFFFu) return static_cast<UINT>(drop->files.size());
    if (iFile >= drop->files.size()) return 0;
    const std::wstring& name = drop->files[iFile];
    if (lpszFile == nullptr) return static_cast<UINT>(name.size());
    if (cch == 0) return 0;
    const size_t n = std::min(name.size(), static_cast<size_t>(cch) - 1);
    std::copy_n(name.data(), n, lpszFile);
    lpszFile[n] = L'\0';
    return static_cast<UINT>(n);
}

BOOL DragQueryPoint(HDROP hDrop, LPPOINT lppt)
{
    const std::shared_ptr<const DropData> drop = Drops().Find(hDrop);
    // An unknown handle or a null output gives FALSE, and the point is left untouched.
    if (drop == nullptr || lppt == nullptr) return FALSE;
    *lppt = drop->pt;
    return TRUE;
}

void DragFinish(HDROP hDrop) { Drops().Remove(hDrop); }
