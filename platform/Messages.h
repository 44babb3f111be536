#pragma once
// Window handles and message posting. PostMessage may be called from a timer thread: it never
// blocks or allocates, and drops the message when the window already holds many undelivered.
#include <cstdint>

class QObject;

using HWND = uint16_t;
using WPARAM = uint16_t;
using LPARAM = uintptr_t;

bool PostMessage(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
