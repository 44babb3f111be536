// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A Qt application and a window that records the library's tick messages.
#include "timerlib/tickwell.h"

#include "platform/WindowRegistry.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>
#include <vector>

namespace tickwell_test {

inline QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "tickwell_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    return application;
}

// Keeps the timer identifier of every WM_TIMERTICK it is posted.
class TickWindow : public QObject {
public:
    bool event(QEvent* event) override {
        if (auto* posted = dynamic_cast<platform::PostedMessageEvent*>(event)) {
            EXPECT_EQ(posted->message(), uint32_t(WM_TIMERTICK));
            EXPECT_EQ(posted->lParam, reinterpret_cast<LPARAM>(&TICKWELL_TimerCallback));
            timerIds.push_back(posted->wParam);
            return true;
        }
        return QObject::event(event);
    }
    std::vector<WPARAM> timerIds;
};

inline void processEventsFor(int ms, const std::function<bool()>& done = [] { return false; }) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

}  // namespace tickwell_test
