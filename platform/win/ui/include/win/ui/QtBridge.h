#pragma once
// Where the Windows-style layer meets Qt. Only platform/ code includes this header.
//
// A window handle (HWND) is a number from a process-wide table, never a pointer cast: a handle whose
// window is gone is simply not in the table any more, so it is safe to pass around between threads
// and to test later. Handles are never reused.

#include <functional>

#include <win/types.h>

class QWidget;
class CWnd;

// The widget behind a handle, or nullptr for a null or stale handle. Call on the UI thread when you
// use the widget; from other threads only the nullptr test is meaningful.
QWidget* WidgetFromHwnd(HWND hWnd);

// The handle of a widget. A widget that is not yet known (e.g. one made by Qt code directly) is
// registered and keeps its handle until it is destroyed. nullptr gives nullptr.
HWND HwndFromWidget(QWidget* pWidget);

// The CWnd object attached to a handle (nullptr for stale handles and plain Qt widgets).
CWnd* WndFromHwnd(HWND hWnd);

// True when the calling thread is the UI thread (the thread of the QApplication).
bool IsUiThread();

// Runs fn on the UI thread later, in posting order with PostMessage. Safe from any thread.
void RunOnUiThread(std::function<void()> fn);

// Runs fn on the UI thread and waits for it: a direct call on the UI thread, a blocking queued call
// from other threads. Never call from a worker while the UI thread waits for that worker.
void RunOnUiThreadBlocking(const std::function<void()>& fn);

// Processes pending events (posted messages, timers, paints) until none is left. For tests and
// modal helpers that need the queue drained.
void PumpUiEvents();
