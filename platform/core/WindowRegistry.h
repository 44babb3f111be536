// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Qt side of the messages: a QObject registers as a window, gets a 16-bit handle, and
// receives posted messages as PostedMessageEvent in its own thread's event loop, delivered
// through QCoreApplication::sendEvent so that the application's notify() sees each one.
#include "Messages.h"

#include <QEvent>

class QObject;

namespace platform {

// Posted messages are numbered from here to 0xFFFF; Qt's built-in events lie below.
constexpr uint32_t kFirstApplicationMessage = 0x0400;

class PostedMessageEvent : public QEvent {
public:
    PostedMessageEvent(uint32_t message, WPARAM wParam, LPARAM lParam)
        : QEvent(static_cast<QEvent::Type>(message)), wParam(wParam), lParam(lParam) {}
    uint32_t message() const { return static_cast<uint32_t>(type()); }
    WPARAM wParam;
    LPARAM lParam;
};

// Undelivered messages a window holds at most; PostMessage drops what comes beyond.
constexpr unsigned kWindowQueueCapacity = 1024;

// Call from the thread whose event loop is to receive the window's messages. Returns 0 when
// no more windows can be registered. A receiver that is destroyed unregisters itself.
HWND registerWindow(QObject* receiver);
// Call from the window's thread. Messages not yet delivered are dropped.
void unregisterWindow(HWND window);

}   // namespace platform
