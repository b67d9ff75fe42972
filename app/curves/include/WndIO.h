// The recorder's alarm inputs as on/off step lines, one per input, four at a time with the line
// slider to scroll through up to sixteen.
#pragma once

#include <cstdint>

#include "DrawCurve.h"
#include "WndCurveBase.h"

class CWndIO : public CWndCurveBase {
public:
    static constexpr int kMaxLines = 16;
    static constexpr int kMinLeftMargin = 50;

    CWndIO();
    ~CWndIO() override = default;

    // time: the frame time in microseconds; bit i = input i + 1 (the first eight lines).
    void AddIOBits(uint64_t time, BYTE bits);
    void ClearSamples();
    void TruncateAfter(int second);
    void SetFileInfo(const _tagRecFileInfo* pInfo);
    // No recording: no samples, the whole of today shown, as at start.
    void ClearRecording();
    void ShowWholeDay();
    void SetIONames(const _tagIOName* pNames);
    void SetLineCount(int n);
    void ScrollToLine(int first);

    int GetLineCount() const { return m_nLineCount; }
    int GetFirstLine() const { return m_nFirstLine; }
    CDrawPulse& GetLine(int i) { return m_lines[i]; }

protected:
    void DrawData(HDC hDC, const RECT* pData, double start, double end) override;
    void OnTimeRangeChanged(double start, double end) override;
    void OnLineScroll(int pos) override;
    CString GetTimeLabel(double t, const POINT* pt) override;
    afx_msg int OnCreate(LPCREATESTRUCT lpCreateStruct);
    DECLARE_MESSAGE_MAP()

private:
    static CString DefaultName(int line);  // "I/O_1" for line 0
    CDrawPulse m_lines[kMaxLines];
    int m_nLineCount = 4;
    int m_nVisibleLines = 4;
    int m_nFirstLine = 0;
    FileStart m_start;
};
