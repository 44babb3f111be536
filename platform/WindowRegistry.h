#pragma once
// The Qt side of the messages: a QObject registers as a window, gets a 16-bit handle, and
// receives posted messages as PostedMessageEvent in its own thread's event loop, delivered
// through QCoreApplication::sendEvent so that the application's notify() sees each one.
#include "Messages.h"

#include <QEvent>

class QObject;

namespace platform {

class PostedMessageEvent : public QEvent {
public:
    PostedMessageEvent(uint32_t message, WPARAM wParam, LPARAM lParam)
        : QEvent(static_cast<QEvent::Type>(message)), wParam(wParam), lParam(lParam) {}
    uint32_t message() const { return static_cast<uint32_t>(type()); }
    WPARAM wParam;
    LPARAM lParam;
};

// Call from the thread whose event loop is to receive the window's messages.
HWND registerWindow(QObject* receiver);
void unregisterWindow(HWND window);

}  // namespace platform
