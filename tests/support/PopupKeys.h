#pragma once
// Keys for a popup menu: the menu runs its own event loop, so the keys are queued before it opens
// and sent to it once it shows.

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

#include <vector>

// Presses the keys in the popup menu (and the submenus they open) once it is open; `shot`, when
// given, receives the menu's picture as it opened.
inline void PressInPopup(std::vector<int> keys, QImage* shot = nullptr)
{
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, keys = std::move(keys), shot]() {
        QWidget* popup = QApplication::activePopupWidget();
        if (popup == nullptr || !popup->isVisible()) return;
        timer->stop();
        timer->deleteLater();
        if (shot != nullptr) *shot = popup->grab().toImage();
        for (int key : keys) {
            QWidget* target = QApplication::activePopupWidget();
            if (target == nullptr) break;
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QCoreApplication::sendEvent(target, &press);
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
            QCoreApplication::sendEvent(target, &release);
        }
    });
    timer->start();
}
