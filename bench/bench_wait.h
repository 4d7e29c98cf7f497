#pragma once

#include <QEventLoop>
#include <QTimer>

#include <functional>

// Waits, running the event loop, until `done` holds or thirty seconds have passed; false on
// time-out. `done` is asked every two milliseconds: asking without pause would take the
// player's lock from mpv's own thread again and again and, on a busy machine, slow down the
// very thing a benchmark measures.
inline bool waitUntil(const std::function<bool()>& done)
{
    if (done()) return true;
    QEventLoop loop;
    bool held = false;
    QTimer poll;
    poll.setInterval(2);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done()) {
            held = true;
            loop.quit();
        }
    });
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    poll.start();
    loop.exec();
    return held;
}
