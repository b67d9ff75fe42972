// The playback wrapper and the conversion wrapper over the engine call table, with the recording
// password loop they share.
#include "AVPlayer.h"

#include <cstring>
#include <functional>
#include <vector>

#include "DlgPassword.h"
#include "Language.h"
#include "LogFile.h"
#include "Setting.h"
#include "win/afxwin.h"
#include "win/text.h"
#include "win/ui/Image.h"

namespace {

// The engine's own JPEG quality, for a JPEG made from its BMP.
constexpr int kJpegQuality = 92;

// Open generations are unique across the players of the process and never 0.
std::atomic<DWORD> g_nLastGeneration{0};
// Returns the next generation number. fetch_add returns the previous value, so adding 1 gives the
// new one. When the counter wraps (the previous value is 0xFFFFFFFF, so n is 0), the loop takes
// another step and returns 1.
DWORD NextGeneration()
{
    DWORD n = 0;
    do {
        n = g_nLastGeneration.fetch_add(1, std::memory_order_acq_rel) + 1;
    } while (n == 0);
    return n;
}

// Paths and texts go to the engine whole, as UTF-8.
std::string Narrow(const wchar_t* text) { return winbase::WideToUtf8(text); }

// An entry counts as empty when its first byte is zero, whatever its other bytes hold.
bool IsEmptyEntry(const authz::Entry& e) { return e[0] == '\0'; }

// Calls open with the remembered password list; while the engine asks for a password (and only on
// the UI thread) the prompt runs and its candidate is tried. The candidate becomes the remembered
// password only when the engine accepted it and the user lets it be saved; with saving off the
// remembered entry is emptied after every open.
int OpenWithPasswordPrompt(const std::function<int(const void* list, int count)>& open)
{
    CSetting* pSetting = CSetting::GetInstance();
    const std::vector<authz::Entry> remembered = pSetting->GetPasswordList();
    // An empty remembered list reaches the engine as a null pointer with a count of 0.
    int result = open(remembered.empty() ? nullptr : remembered.data(), static_cast<int>(remembered.size()));
    // The candidate starts zeroed. It is filled only from an accepted dialog, and the flag records
    // whether that happened.
    authz::Entry candidate{};
    bool bCandidate = false;
    if (result == AVPLAY_NEED_PASSWORD && !AfxIsUiThread()) {
        // Nobody can answer a prompt here (thumbnail loader): the open fails.
        result = AVPLAY_FAIL;
    }
    // Each retry sends only the single typed candidate, not the remembered list. If the user
    // cancels, the loop ends and AVPLAY_NEED_PASSWORD is returned to the caller.
    while (result == AVPLAY_NEED_PASSWORD) {
        CDlgPassword dlg(AfxGetMainWnd());
        if (dlg.DoModal() != IDOK) break;
        // The whole fixed-size entry is copied, including the zero padding the dialog leaves after
        // the password bytes.
        std::memcpy(candidate.data(), dlg.GetEntry().data(), candidate.size());
        bCandidate = true;
        result = open(candidate.data(), 1);
    }
    if (pSetting->GetSavePassword() != 0) {
        // A failed or cancelled prompt, or an open that succeeded with the remembered list alone,
        // adds nothing.
        if (result == AVPLAY_OK && bCandidate) pSetting->AddPassword(candidate.data(), TRUE);
    } else {
        const std::vector<authz::Entry> now = pSetting->GetPasswordList();
        // When the list is already a single empty entry, the write is skipped, so repeated opens
        // with saving off do not rewrite the setting.
        if (!(now.size() == 1 && IsEmptyEntry(now[0]))) {
            const char empty[authz::kEntrySize] = {};
            pSetting->AddPassword(empty, FALSE);
        }
    }
    // The result is the last open's outcome: AVPLAY_OK, AVPLAY_NEED_PASSWORD after a cancel,
    // AVPLAY_FAIL off the UI thread, or the engine's own code.
    return result;
}

}  // namespace

// ---- CAVPlayer ----

CAVPlayer::CAVPlayer()
{
    std::memset(m_PluginName, 0, sizeof m_PluginName);
    ResetState();
}

CAVPlayer::~CAVPlayer()
{
    // Stop runs before CloseFile so that playback ends before its handle is closed. Both return
    // early when nothing is open.
    Stop();
    CloseFile();
}

// Only playback flags are reset here. m_nRateStep and m_nVolume keep their values across files.
void CAVPlayer::ResetState()
{
    m_bPlaying = FALSE;
    m_bPause = FALSE;
    m_bSound = FALSE;
    m_nSoundChannel = -1;
    m_nFrameMode = 0;
}

void CAVPlayer::SetPluginName(const char* name)
{
    std::memset(m_PluginName, 0, sizeof m_PluginName);
    // At most size−1 bytes are copied into the zeroed buffer, so the name always stays terminated.
    // A null name leaves it empty.
    if (name != nullptr) std::memcpy(m_PluginName, name, strnlen(name, sizeof m_PluginName - 1));
}

int CAVPlayer::OpenFile(const _tagRecGroup* pGroup, const int* pChannels, const HWND* pWnds, int nCount, int nFlag)
{
    // Any open file is closed first, so a failed open leaves no file open at all.
    CloseFile();
    // The new generation is stored before the open, so it changes even when the open fails or is
    // cancelled.
    m_nGeneration.store(NextGeneration(), std::memory_order_release);
    int handle = 0;
    const int result = OpenWithPasswordPrompt([&](const void* list, int count) {
        // handle is cleared before each attempt, so a failed retry cannot leave an earlier
        // attempt's value behind.
        handle = 0;
        return AVPlayEngine().OpenFile(m_PluginName, pGroup, pChannels, pWnds, nCount, list, count, nFlag, &handle);
    });
    // m_hPlay is set only on success, and every other method treats a zero handle as "nothing
    // open".
    if (result == AVPLAY_OK) m_hPlay = handle;
    return result;
}

void CAVPlayer::CloseFile()
{
    if (m_hPlay == 0) return;
    AVPlayEngine().CloseFile(m_hPlay);
    m_hPlay = 0;
    ResetState();
}

BOOL CAVPlayer::Play()
{
    if (m_hPlay == 0) return FALSE;
    // The engine reports success with 0. The flags change only on success.
    if (AVPlayEngine().Play(m_hPlay) != 0) return FALSE;
    m_bPlaying = TRUE;
    m_bPause = FALSE;
    return TRUE;
}

BOOL CAVPlayer::Pause(BOOL bPause)
{
    if (m_hPlay == 0) return FALSE;
    // m_bPause takes the requested value even if the engine call then fails.
    m_bPause = bPause;
    return AVPlayEngine().Pause(m_hPlay, bPause ? 1 : 0) == 0;
}

BOOL CAVPlayer::Stop()
{
    if (m_hPlay == 0) return FALSE;
    const int r = AVPlayEngine().Stop(m_hPlay);
    // The state is reset whatever the engine returned, so the flags always read "stopped"
    // afterwards.
    ResetState();
    return r == 0;
}

BOOL CAVPlayer::SetPlayTime(int ms)
{
    if (m_hPlay == 0) return FALSE;
    return AVPlayEngine().SetPlayTime(m_hPlay, ms) == 0;
}

int CAVPlayer::GetPlayTime()
{
    if (m_hPlay == 0) return 0;
    int ms = 0;
    // Both "no file" and a failed query return 0, which looks the same as a position of 0 ms.
    if (AVPlayEngine().GetPlayTime(m_hPlay, &ms) != 0) return 0;
    return ms;
}

int CAVPlayer::GetTotalTime()
{
    _tagRecFileInfo info{};
    if (!GetFileInfo(&info)) return 0;
    // The duration comes from the file info, so any failure reads as 0.
    return info.nDuration;
}

BOOL CAVPlayer::GetFileInfo(_tagRecFileInfo* pInfo)
{
    if (pInfo == nullptr) return FALSE;
    // The output is zeroed both before the call and after a failure, so callers never see a partly
    // filled structure.
    std::memset(pInfo, 0, sizeof *pInfo);
    if (m_hPlay == 0) return FALSE;
    if (AVPlayEngine().GetFileInfo(m_hPlay, pInfo) == 0) return TRUE;
    std::memset(pInfo, 0, sizeof *pInfo);
    return FALSE;
}

BOOL CAVPlayer::GetTerminalInfo(_tagTerminalInfo* pInfo)
{
    if (pInfo == nullptr) return FALSE;
    std::memset(pInfo, 0, sizeof *pInfo);
    if (m_hPlay == 0) return FALSE;
    if (AVPlayEngine().GetTerminalInfo(m_hPlay, pInfo) == 0) return TRUE;
    std::memset(pInfo, 0, sizeof *pInfo);
    return FALSE;
}

BOOL CAVPlayer::GetVideoSize(int nChannel, int* pWidth, int* pHeight)
{
    // Any non-null output is set to 0 first, so a failure always leaves zero sizes.
    if (pWidth != nullptr) *pWidth = 0;
    if (pHeight != nullptr) *pHeight = 0;
    if (m_hPlay == 0 || pWidth == nullptr || pHeight == nullptr) return FALSE;
    int cx = 0;
    int cy = 0;
    if (AVPlayEngine().GetVideoSize(m_hPlay, nChannel, &cx, &cy) != 0) return FALSE;
    *pWidth = cx;
    *pHeight = cy;
    return TRUE;
}

BOOL CAVPlayer::SetPlayRate(int nStep)
{
    if (m_hPlay == 0) return FALSE;
    // The step is remembered even when the engine rejects it, and RateUp and RateDown count from
    // this value.
    m_nRateStep = nStep;
    return AVPlayEngine().SetPlayRate(m_hPlay, nStep) == 0;
}

BOOL CAVPlayer::RateUp()
{
    if (m_hPlay == 0) return FALSE;
    int step = m_nRateStep + 1;
    // Steps run from −6 to 6. At 6, one more step gives 7, and the user is asked before resetting
    // to step 0. Cancelling leaves the rate unchanged.
    if (step > 6) {
        if (AfxMessageBox(LangString(10806), MB_OKCANCEL) != IDOK) return FALSE;
        step = 0;
    }
    return SetPlayRate(step);
}

BOOL CAVPlayer::RateDown()
{
    if (m_hPlay == 0) return FALSE;
    int step = m_nRateStep - 1;
    // This is the mirror of RateUp. At −6, one more step gives −7, and a confirmed reset returns
    // to 0.
    if (step < -6) {
        if (AfxMessageBox(LangString(10807), MB_OKCANCEL) != IDOK) return FALSE;
        step = 0;
    }
    return SetPlayRate(step);
}

BOOL CAVPlayer::SetMinPlayRate(int nRate)
{
    if (m_hPlay == 0) return FALSE;
    return AVPlayEngine().SetMinPlayRate(m_hPlay, nRate) == 0;
}

BOOL CAVPlayer::SetFrameMode(int nMode)
{
    if (m_hPlay == 0) return FALSE;
    m_nFrameMode = nMode;
    return AVPlayEngine().SetFrameMode(m_hPlay, nMode) == 0;
}

int CAVPlayer::PlayOneFrame(int nDirection, int nKeyFrame)
{
    if (m_hPlay == 0) return 0;
    // The player is paused first so that stepping is not overtaken by normal playback.
    Pause(TRUE);
    return AVPlayEngine().PlayOneFrame(m_hPlay, nDirection, nKeyFrame);
}

BOOL CAVPlayer::PlayFirstFrame()
{
    if (m_hPlay == 0) return FALSE;
    return AVPlayEngine().PlayFirstFrame(m_hPlay) == 0;
}

BOOL CAVPlayer::PlaySound(int nChannel)
{
    if (m_hPlay == 0) return FALSE;
    // A new channel stops the old sound first. Because ResetState sets the channel to −1, the
    // first call after an open or stop always does this.
    if (nChannel != m_nSoundChannel) {
        AVPlayEngine().StopSound(m_hPlay);
        m_nSoundChannel = nChannel;
    }
    const int r = AVPlayEngine().PlaySound(m_hPlay, nChannel);
    SetPlayMode(nChannel);
    // m_bSound is set even when PlaySound failed. The return value reports only the PlaySound
    // result.
    m_bSound = TRUE;
    return r == 0;
}

BOOL CAVPlayer::StopSound()
{
    if (m_hPlay == 0) return FALSE;
    m_bSound = FALSE;
    return AVPlayEngine().StopSound(m_hPlay) == 0;
}

BOOL CAVPlayer::SetPlayMode(int nChannel)
{
    if (m_hPlay == 0) return FALSE;
    return AVPlayEngine().SetPlayMode(m_hPlay, nChannel, 0) == 0;
}

BOOL CAVPlayer::SetVolume(int nVolume)
{
    if (m_hPlay == 0) return FALSE;
    m_nVolume = nVolume;
    return AVPlayEngine().SetVolume(m_hPlay, nVolume) == 0;
}

BOOL CAVPlayer::CapturePicture(int nChannel, const wchar_t* pszPath, int nType)
{
    if (m_hPlay == 0 || pszPath == nullptr || *pszPath == L'\0') return FALSE;
    const std::string path = Narrow(pszPath);
    switch (nType) {
    case 0:
        // Type 0 gives a BMP and type 1 a JPEG at the path as given. Type 2 appends ".bmp" and
        // ".jpg" to it.
        return AVPlayEngine().CaptureBMP(m_hPlay, nChannel, path.c_str()) == 0;
    case 1:
        return AVPlayEngine().CaptureJPEG(m_hPlay, nChannel, path.c_str()) == 0;
    case 2: {
        // Both files from one capture: two captures while playing are two pictures, and the print page
        // shows the BMP while its Save As copies the JPEG.
        if (AVPlayEngine().CaptureBMP(m_hPlay, nChannel, (path + ".bmp").c_str()) != 0) return FALSE;
        // The engine takes the UTF-8 path, while GDI+ reads and writes with the wide one. Both
        // name the same files.
        const std::wstring base = pszPath;
        const Gdiplus::Image picture((base + L".bmp").c_str());
        // If the BMP cannot be read back, no JPEG is written and the result is FALSE, though the
        // BMP stays on disk.
        return picture.GetLastStatus() == Gdiplus::Ok &&
               picture.SaveJpeg((base + L".jpg").c_str(), kJpegQuality) == Gdiplus::Ok;
    }
    default:
        return FALSE;
    }
}

void CAVPlayer::AdjustedWnd()
{
    if (m_hPlay != 0) AVPlayEngine().AdjustedWnd(m_hPlay);
}

void CAVPlayer::SetMirrorMode(int nChannel, int nMode)
{
    if (m_hPlay != 0) AVPlayEngine().SetMirrorMode(m_hPlay, nChannel, nMode);
}

BOOL CAVPlayer::SetZoom(int nChannel, int x, int y, int nPercent)
{
    if (m_hPlay == 0) return FALSE;
    return AVPlayEngine().SetZoom(m_hPlay, nChannel, x, y, nPercent) == 0;
}

BOOL CAVPlayer::SetOffsetStart(int nChannel, BOOL bOn, int x, int y)
{
    if (m_hPlay == 0) return FALSE;
    return AVPlayEngine().SetOffsetStart(m_hPlay, nChannel, bOn ? 1 : 0, x, y) == 0;
}

BOOL CAVPlayer::SetOffsetEnd(int nChannel, int x, int y)
{
    if (m_hPlay == 0) return FALSE;
    return AVPlayEngine().SetOffsetEnd(m_hPlay, nChannel, x, y) == 0;
}

BOOL CAVPlayer::ReadFirstGPSInfo(int nChannel, _tagGpsInfo* pGps)
{
    if (m_hPlay == 0 || pGps == nullptr) return FALSE;
    return AVPlayEngine().ReadFirstGPSInfo(m_hPlay, nChannel, 500, pGps) == 0;
}

BOOL CAVPlayer::ShowOSDText(int nChannel, int nLine, const wchar_t* pszText, int nLeft, int nTop, int nPosition,
                            COLORREF clr)
{
    // The text goes to the engine as UTF-8.
    if (pszText == nullptr || m_hPlay == 0) return FALSE;
    const std::string text = Narrow(pszText);
    return AVPlayEngine().ShowOSDText(m_hPlay, nChannel, nLine, text.c_str(), nLeft, nTop, nPosition, clr) == 0;
}

void CAVPlayer::SetBFrameCallBack(void* pUser, AVPLAY_BFRAME_CALLBACK pfn)
{
    // Before a file is open, or after it is closed, the callback is not registered, so it has to
    // be set after a successful OpenFile.
    if (m_hPlay != 0) AVPlayEngine().SetBFrameCallBack(m_hPlay, pUser, pfn);
}

void CAVPlayer::SetEndCallBack(void* pUser, AVPLAY_END_CALLBACK pfn)
{
    if (m_hPlay != 0) AVPlayEngine().SetEndCallBack(m_hPlay, pUser, pfn);
}

BOOL CAVPlayer::SetMsgInitDraw(HWND hWnd, UINT nMessage)
{
    if (m_hPlay == 0) return FALSE;
    return AVPlayEngine().SetMsgInitDraw(m_hPlay, hWnd, nMessage) == 0;
}

// ---- CAVConvertor ----

CAVConvertor::~CAVConvertor()
{
    StopConvert();
    CloseConvert();
}

int CAVConvertor::OpenConvert(const char* pluginName, const _tagRecGroup* pGroup, const int* pChannels, int nCount,
                              int nMp4, int nAudio, int* pWidths, int* pHeights)
{
    int handle = 0;
    const int result = OpenWithPasswordPrompt([&](const void* list, int count) {
        // The same password loop as OpenFile is used. handle is cleared before each attempt, so
        // only a successful attempt's handle is kept.
        handle = 0;
        return AVPlayEngine().OpenConvert(pluginName, pGroup, pChannels, nCount, nMp4, nAudio, list, count, pWidths,
                                          pHeights, &handle);
    });
    if (result == AVPLAY_OK) {
        // A job still open stays owned until it is closed; the new one replaces it only then.
        if (m_hConvert != 0) CloseConvert();
        m_hConvert = handle;
    }
    return result;
}

BOOL CAVConvertor::SetConvertCallBack(void* pUser, AVPLAY_CONVERT_CALLBACK pfn)
{
    if (m_hConvert != 0) AVPlayEngine().SetConvertCallBack(m_hConvert, pUser, pfn);
    // The result is always TRUE, even when no job is open and nothing was registered.
    return TRUE;
}

BOOL CAVConvertor::StartConvert(int nStartMs, int nEndMs, const wchar_t* pszPath, int nOption)
{
    if (m_hConvert == 0 || pszPath == nullptr) return FALSE;
    const std::string path = Narrow(pszPath);
    return AVPlayEngine().StartConvert(m_hConvert, nStartMs, nEndMs, path.c_str(), nOption) == 0;
}

BOOL CAVConvertor::StopConvert()
{
    if (m_hConvert != 0) AVPlayEngine().StopConvert(m_hConvert);
    // The result is always TRUE, and the engine's own result is ignored.
    return TRUE;
}

int CAVConvertor::CloseConvert()
{
    // Returns 0 when nothing is open. Otherwise it returns the engine's result, and the handle is
    // cleared even if closing failed.
    if (m_hConvert == 0) return 0;
    const int r = AVPlayEngine().CloseConvert(m_hConvert);
    m_hConvert = 0;
    return r;
}
