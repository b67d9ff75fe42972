#pragma once
// Helpers of the window-layer tests: running the event loop until a condition holds.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <functional>

#include <QtTestSupport.h>

#include <win/ui/QtBridge.h>
