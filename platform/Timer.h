#pragma once
// Periodic and one-shot millisecond timers, each on its own thread. A periodic timer's callback
// runs once per elapsed period, measured against absolute deadlines, so a late wake-up is caught
// up and over any stretch of time the number of callbacks matches the time that passed.
#include <cstdint>

// id, message (unused, 0), user value, and two unused values.
using LPTIMECALLBACK = void (*)(uint16_t timerId, uint16_t msg, uint32_t user, uint32_t dw1,
                                uint32_t dw2);

enum : uint16_t { TIME_ONESHOT = 0x0000, TIME_PERIODIC = 0x0001 };

// Result codes of timeKillEvent.
enum : uint16_t { TIMERR_NOERROR = 0, TIMERR_NOCANDO = 97 };

// Returns the timer's identifier, 0 when refused (delay 0, no callback, no thread). The
// resolution is accepted for the signature's sake: every timer runs as precisely as it can.
uint16_t timeSetEvent(uint16_t delayMs, uint16_t resolutionMs, LPTIMECALLBACK callback,
                      uint32_t user, uint16_t flags);
// Returns only when no callback of that timer runs any more; called from the timer's own
// callback it returns at once, and that callback is the timer's last. TIMERR_NOERROR on
// success, TIMERR_NOCANDO for an unknown identifier.
uint16_t timeKillEvent(uint16_t timerId);
