// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// TICKWELL, the tick timer library: a 1 ms platform timer that counts ticks and seconds while
// switched active and posts WM_TIMERTICK to a window on every counted tick.
#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TICKWELL_API __attribute__((visibility("default")))

// Ordinal numbers of the exports (ELF binds by name; these keep the table's numbering).
// GETTICKPAIR is this library's addition after the table.
enum TickwellOrdinal {
    TICKWELL_ORD_SYSTEMTIMERMAKE = 1,
    TICKWELL_ORD_GETTICKNUM = 2,
    TICKWELL_ORD_RESETTICKNUM = 3,
    TICKWELL_ORD_GETSECS = 4,
    TICKWELL_ORD_SETACTIVE = 5,
    TICKWELL_ORD_SENDTHRU = 6,
    TICKWELL_ORD_SETMIDIIN = 7,
    TICKWELL_ORD_WEP = 8,
    TICKWELL_ORD_TIMERCALLBACK = 9,
    TICKWELL_ORD_GETTICKPAIR = 10,
};

// wParam: the identifier of the timer that ticked; lParam: the address of the library's timer
// callback (no receiver uses it).
#define WM_TIMERTICK 0x7180

// Ticks and seconds taken at one moment, from one atomic reading of the counts:
//   ticks        - TickCount, as GETTICKNUM gives it
//   seconds      - SecondCount, as GETSECS gives it: the 16-bit count that wraps to 0 after 65535
//   totalSeconds - seconds counted since the last reset without the wrap (its low 16 bits are
//                  seconds), so a caller can tell the time past 65535 s
// With the 1 ms delay, totalSeconds * 1000 + ticks is the number of milliseconds counted since
// the last reset. A callback counts its ticks and carries full seconds in one step, so ticks is
// always below the ticks per second (1000 with the 1 ms delay).
typedef struct TickPair {
    int32_t ticks;
    uint32_t seconds;
    uint64_t totalSeconds;
} TickPair;

// window, delay and resolution in ms, one-shot flag. Clears the counts, stores the delay and
// starts a platform timer; returns its identifier, 0 when refused. Delay 0 starts no timer.
TICKWELL_API uint16_t SYSTEMTIMERMAKE(uint16_t window, uint16_t delayMs, uint16_t resolutionMs, bool oneShot);
TICKWELL_API int32_t GETTICKNUM(void);
TICKWELL_API void RESETTICKNUM(void);
TICKWELL_API uint32_t GETSECS(void);
// 1 switches counting on, any other value off; takes effect for the next callback.
TICKWELL_API void SETACTIVE(uint16_t value);
// Sends message (widened to 32 bits) as a short message to an open MIDI output handle.
TICKWELL_API void SENDTHRU(uint16_t outputHandle, uint16_t message, uint32_t unused1, uint32_t unused2,
                           uint32_t unused3);
// Six bytes of arguments, the last the MIDI input device number. Opens that input device and
// keeps it open until the next call or until the library is unloaded; nothing is forwarded.
TICKWELL_API void SETMIDIIN(uint16_t unused1, uint16_t unused2, uint16_t inputDevice);
TICKWELL_API int16_t WEP(int16_t exitType);
// The timer callback (ordinal 9); exported for the platform timer and for tests that drive it.
// periods: how many timer periods the call stands for (more than 1 after a stall of the timer);
// they are counted as that many ticks at once, with one message. 0 counts as 1.
TICKWELL_API void TICKWELL_TimerCallback(uint16_t timerId, uint16_t msg, uint32_t user, uint32_t periods,
                                         uint32_t dw2);
// Fills *pair with one consistent reading of the counts (see TickPair).
TICKWELL_API void GETTICKPAIR(TickPair* pair);

#ifdef __cplusplus
}
#endif
