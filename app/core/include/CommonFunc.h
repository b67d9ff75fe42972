// Common free functions of the program's windows: fonts and text measuring, solid and framed shapes,
// bitmap files, window regions and placement, calendar and time conversions, short texts, text
// conversion, temporary names, local drives and starting a process. No state of their own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "RecGroupEx.h"
#include "win/cstring.h"
#include "win/types.h"
#include "win/ui/Gdi.h"

// ---- drawing and windows ----
HFONT CreateSysFont(int nHeight, int nWeight);
// The system-face font of one kind of text: made on the first draw, then kept in font (owned
// by the drawing object) instead of being made again on every paint.
HFONT KeptSysFont(CFont& font, int nHeight, int nWeight);
void FillSolidRect(HDC hDC, const RECT& rc, COLORREF clr);
void DrawRectFrame(HDC hDC, int left, int top, int right, int bottom, COLORREF clr);
void FillRoundRect(HDC hDC, int left, int top, int right, int bottom, int cornerW, int cornerH, COLORREF clr);
void DrawRoundRectFrame(HDC hDC, int left, int top, int right, int bottom, int cornerW, int cornerH, COLORREF clr);
void DrawCorners(HDC hDC, int left, int top, int right, int bottom, COLORREF clr, BOOL bTopLeft, BOOL bTopRight,
                 BOOL bBottomLeft, BOOL bBottomRight);
void DrawArc(HDC hDC, COLORREF clr, int x, int y, int radius, double startAngle, double sweepAngle);
// The grey page with its two rounded bottom corners, under the File and Video pages.
void DrawPageBackground(HDC hDC, const RECT& rc);
// The rounded frame of a panel lying on the page, its outer corners in the page colour.
void DrawPanelFrame(HDC hDC, const RECT& rc);
HBITMAP LoadBmpFile(const wchar_t* path);
BITMAP GetBitmapInfo(HBITMAP hBitmap);
// The whole bitmap stretched over rc (halftone).
void DrawBitmap(HDC hDC, HBITMAP hBitmap, const RECT& rc);
void DrawBmpFile(HDC hDC, const wchar_t* path, const RECT& rc);
void SetRoundRectRgn(HWND hWnd, int left, int top, int right, int bottom, int cornerW, int cornerH);
void SetWindowRoundRgn(HWND hWnd, int cornerW, int cornerH);
// Mode 1 fills the rectangle; 2 keeps 16:9, 3 keeps 4:3, any other the rectangle's own ratio.
void MoveWindowKeepRatio(HWND hWnd, int left, int top, int right, int bottom, int mode);
int ValueToX(const RECT& rc, double value, double minimum, double maximum);

// ---- text ----
int GetTextExtent(HDC hDC, const wchar_t* text, int length, int* pHeight = nullptr);
int GetTextExtentBySize(HDC hDC, int fontHeight, const wchar_t* text, int length, int* pHeight = nullptr);
int GetStringExtent(HDC hDC, const CString& str, int* pHeight = nullptr);
void AppendWithSeparator(CString& str, const wchar_t* text, const wchar_t* separator);
// The names of the set alarm bits (language texts 40000 + bit), joined with ",".
CString FormatAlarmType(const _tagRecGroup& group);
CString FormatTimeSpan(unsigned int seconds);
CString FormatTimeSpanShort(unsigned int seconds);
CString FormatDateTime(const SYSTEMTIME& st);
// Whole text and its terminator into the buffer, always terminated (a text that does not fit is cut
// at a character boundary). Returns the bytes / characters written including the terminator; 0 when
// a pointer is missing or the buffer is empty.
int WideToMulti(const wchar_t* text, char* buffer, int bufferBytes);
int MultiToWide(const char* text, wchar_t* buffer, int bufferChars);

// ---- calendar and time ----
struct DateYMD {
    int year;
    int month;
    int day;
};
BOOL IsLeapYear(int year);
int GetMonthDays(int year, int month);
int DiffDate(const DateYMD& a, const DateYMD& b);
// bLocal: the fields are local standard time (no summer-time adjustment); otherwise UTC.
int64_t SystemTimeToTime64(const SYSTEMTIME& st, BOOL bLocal);
// All fields 0 for a time of 0 or below.
SYSTEMTIME Time64ToSystemTime(int64_t t, BOOL bLocal);
SYSTEMTIME SystemTimeAddSeconds(const SYSTEMTIME& st, int64_t seconds);

// ---- system ----
// Copies the group (paths bounded and NUL-terminated) and clears the thumbnail path.
void CopyFileGroupRecord(_tagRecGroupEx* pDest, const _tagRecGroup* pSrc);
// A fresh, unpredictable name in the process's private temporary folder: folder + prefix + random
// part + suffix. No file is left behind.
CString GetTempFilePath(const wchar_t* prefix, const wchar_t* suffix);
// Mounted local file systems (fixed, removable and RAM disks of the window layer's drive service),
// in mount-table order, without a trailing '/' (except the root "/").
std::vector<CString> GetLocalDrives();
// Starts the program of the command line (first token, quotes group blanks) with the remaining
// tokens as arguments, without a shell and without waiting. FALSE when it could not be started.
BOOL StartProcess(const wchar_t* commandLine);
// The tokens StartProcess runs.
std::vector<std::wstring> SplitProcessCommandLine(const wchar_t* commandLine);
