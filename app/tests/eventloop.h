// Lets the Qt loop turn for a while in a test (queued calls, posted messages, paints).
#pragma once

#include <QApplication>
#include <QElapsedTimer>

inline void Pump(int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}
