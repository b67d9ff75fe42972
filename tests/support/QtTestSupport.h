#pragma once
// Event-loop helpers of the Qt test programs.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>

#include <functional>

// Processes events until pred() holds or the (generous) timeout passes; returns pred().
inline bool PumpUntil(const std::function<bool()>& pred, int timeoutMs = 10000)
{
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);  // processEvents returns at once when idle: don't spin
    }
    return true;
}
