// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Periodic and one-shot millisecond timers, each on its own thread. A periodic timer counts its
// periods against absolute deadlines, so over any stretch of time the periods its callbacks stand
// for match the time that passed: a wake-up a few milliseconds late is caught up with one
// callback per period, back to back; after a longer stall one callback stands for all the
// periods missed, so that nothing driven by it bursts.
#include <cstdint>

// id, message (unused, 0), user value, the number of periods this call stands for (1 unless
// the timer was stalled; always 1 for a one-shot timer), and an unused value (0).
using LPTIMECALLBACK = void (*)(uint16_t timerId, uint16_t msg, uint32_t user, uint32_t dw1, uint32_t dw2);

enum : uint16_t { TIME_ONESHOT = 0x0000, TIME_PERIODIC = 0x0001 };

// Result codes of timeKillEvent.
enum : uint16_t { TIMERR_NOERROR = 0, TIMERR_NOCANDO = 97 };

// Returns the timer's identifier, 0 when refused (delay 0, no callback, no thread). The
// resolution is accepted for the signature's sake: every timer runs as precisely as it can.
uint16_t timeSetEvent(uint16_t delayMs, uint16_t resolutionMs, LPTIMECALLBACK callback, uint32_t user,
                      uint16_t flags);
// Returns only when no callback of that timer runs any more; called from the timer's own
// callback it returns at once, and that callback is the timer's last. TIMERR_NOERROR on
// success, TIMERR_NOCANDO for an unknown identifier.
uint16_t timeKillEvent(uint16_t timerId);
// A periodic timer whose callbacks would do nothing for a while can rest: its thread sleeps
// without waking until timeResumeEvent, after which the next callback comes one period after
// that call, and the periods counted go on from there (the rest is not caught up). Both return
// TIMERR_NOERROR, or TIMERR_NOCANDO for an unknown identifier or a one-shot timer.
uint16_t timeRestEvent(uint16_t timerId);
uint16_t timeResumeEvent(uint16_t timerId);
