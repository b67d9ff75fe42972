// Helpers shared by the map tests.
#pragma once

#include <functional>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <QtTestSupport.h>

namespace maptest {

// Processes events until cond holds or the (generous) timeout passes; returns cond().
inline bool WaitFor(const std::function<bool()>& cond, int timeoutMs = 20000)
{
    return PumpUntil(cond, timeoutMs);
}

// Lets the map draw its pending pictures and tiles.
inline void Settle(int ms = 400)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
}

}  // namespace maptest
