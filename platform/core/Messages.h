// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Window handles and message posting. PostMessage may be called from a timer thread: it never
// blocks or allocates, and drops the message when the window already holds many undelivered.
#include <cstdint>

using HWND = uint16_t;   // 0 is no window
using WPARAM = uint16_t;
using LPARAM = uintptr_t;   // wide enough for an address

// Queues the message for the window's thread. False when there is no such window, the number
// is outside the application range (0x0400..0xFFFF), or the window's queue is full.
bool PostMessage(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);
// Ends the application's message loop with that exit code once the loop takes it.
void PostQuitMessage(int exitCode);
