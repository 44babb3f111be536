#pragma once
// Periodic and one-shot millisecond timers, each on its own thread.
#include <cstdint>

// id, message (unused, 0), user value, and two unused values.
using LPTIMECALLBACK = void (*)(uint16_t timerId, uint16_t msg, uint32_t user, uint32_t dw1,
                                uint32_t dw2);

enum : uint16_t { TIME_ONESHOT = 0x0000, TIME_PERIODIC = 0x0001 };

// Returns the timer's identifier, 0 when refused (delay 0, no callback, no thread).
uint16_t timeSetEvent(uint16_t delayMs, uint16_t resolutionMs, LPTIMECALLBACK callback,
                      uint32_t user, uint16_t flags);
// Returns only when no callback of that timer runs any more. 0 on success.
uint16_t timeKillEvent(uint16_t timerId);
