#include "InstanceReceiver.h"

#include <unistd.h>

#include "KorvaneApp.h"
#include "LogFile.h"
#include "WindowMessages.h"

namespace {
constexpr UINT_PTR kWatchTimer = 1;
constexpr UINT kWatchMs = 50;
// Delivery runs later from the queue, so the channel answers the other start at once even when the
// main window's handler opens a dialog.
constexpr UINT WM_RECEIVER_FLUSH = WM_USER + 1;
}  // namespace

BEGIN_MESSAGE_MAP(CInstanceReceiver, CWnd)
    ON_MESSAGE(WM_OPENFROMINSTANCE, &CInstanceReceiver::OnOpenFromInstance)
    ON_WM_COPYDATA()
    ON_WM_TIMER()
    ON_MESSAGE(WM_RECEIVER_FLUSH, &CInstanceReceiver::OnFlush)
END_MESSAGE_MAP()

BOOL CInstanceReceiver::CreateHidden()
{
    if (!CreateEx(0, L"KorvaneInstance", L"", WS_POPUP, 0, 0, 0, 0, nullptr, 0)) return FALSE;
    // Watches for the main window: queued requests and the start-up message wait for it.
    SetTimer(kWatchTimer, kWatchMs);
    return TRUE;
}

CWnd* CInstanceReceiver::ShownMainWindow()
{
    CWnd* pMain = AfxGetMainWnd();
    if (pMain == nullptr || pMain->GetSafeHwnd() == nullptr || !pMain->IsWindowVisible()) return nullptr;
    return pMain;
}

LRESULT CInstanceReceiver::OnOpenFromInstance(WPARAM, LPARAM)
{
    // The process id tells this program's lines from those of others sharing the log file.
    WRITE_LOG(L"Second start (%d): show", static_cast<int>(::getpid()));
    m_vecQueue.push_back(Request{});
    PostMessage(WM_RECEIVER_FLUSH);
    return 0;
}

BOOL CInstanceReceiver::OnCopyData(CWnd*, COPYDATASTRUCT* pCopyData)
{
    int type = 0;
    CString path;
    // Only a well-formed request is kept; anything else is refused at once.
    if (!ReadOpenRequest(pCopyData, &type, path)) return FALSE;
    WRITE_LOG(L"Second start (%d): open %d: %s", static_cast<int>(::getpid()), type, path.GetString());
    const auto* p = static_cast<const BYTE*>(pCopyData->lpData);
    m_vecQueue.push_back(Request{true, std::vector<BYTE>(p, p + pCopyData->cbData)});
    PostMessage(WM_RECEIVER_FLUSH);
    return TRUE;
}

void CInstanceReceiver::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent != kWatchTimer) return;
    CWnd* pMain = ShownMainWindow();
    if (pMain == nullptr) return;
    KillTimer(kWatchTimer);
    Flush();
    if (!m_bShownTold) {
        m_bShownTold = true;
        m_pApp->OnMainWindowShown();
    }
}

LRESULT CInstanceReceiver::OnFlush(WPARAM, LPARAM)
{
    Flush();
    return 0;
}

void CInstanceReceiver::Flush()
{
    CWnd* pMain = ShownMainWindow();
    if (pMain == nullptr) {
        SetTimer(kWatchTimer, kWatchMs);
        return;
    }
    std::vector<Request> queue;
    queue.swap(m_vecQueue);
    for (const Request& r : queue)
        Deliver(r, pMain);
}

void CInstanceReceiver::Deliver(const Request& request, CWnd* pMain)
{
    if (!request.bOpen) {
        pMain->PostMessage(WM_OPENFROMINSTANCE, 0, 0);
        return;
    }
    COPYDATASTRUCT cds{WM_OPENFROMINSTANCE, static_cast<DWORD>(request.bytes.size()),
                       const_cast<BYTE*>(request.bytes.data())};
    pMain->SendMessage(WM_COPYDATA, reinterpret_cast<WPARAM>(m_hWnd), reinterpret_cast<LPARAM>(&cds));
}
