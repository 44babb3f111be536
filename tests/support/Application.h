// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one application object of a test program, a window of the platform's that keeps the
// messages posted to it, and turns of the event loop for a while or until something holds.
#include "Files.h"
#include "platform/core/WindowRegistry.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>
#include <vector>

namespace testsupport {

// Made on first use, after the private user folders are in place and with offscreen windows
// (also when the test is run by hand, without the test command's environment). App is
// QCoreApplication for tests without windows, TApplication for the main window's, or a test's
// own kind; a program uses one kind.
template <class App = QCoreApplication>
App& application() {
    static App* app = [] {
        usePrivateUserFolders();
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "beatloom-test";
        static char* argv[] = {name, nullptr};
        return new App(argc, argv);
    }();
    return *app;
}

inline void processEventsUntil(const std::function<bool()>& done, int limitMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < limitMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

inline void processEventsFor(int ms) {
    processEventsUntil([] { return false; }, ms);
}

// A window of the platform's: registered for as long as it lives, it keeps every message posted
// to it, and `onMessage` runs on each. Make the application before it.
class MessageWindow : public QObject {
public:
    struct Received {
        uint32_t message;
        WPARAM wParam;
        LPARAM lParam;
    };

    MessageWindow() : handle(platform::registerWindow(this)) {}
    ~MessageWindow() override {
        if (handle != 0) platform::unregisterWindow(handle);
    }

    bool event(QEvent* event) override {
        if (auto* posted = dynamic_cast<platform::PostedMessageEvent*>(event)) {
            received.push_back({posted->message(), posted->wParam, posted->lParam});
            if (onMessage) onMessage(received.back());
            return true;
        }
        return QObject::event(event);
    }

    HWND handle;   // 0 when the registry was full
    std::vector<Received> received;
    std::function<void(const Received&)> onMessage;
};

}   // namespace testsupport
