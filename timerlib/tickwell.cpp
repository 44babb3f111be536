// SPDX-License-Identifier: GPL-3.0-or-later
#include "tickwell.h"

#include "platform/core/Messages.h"
#include "platform/core/Timer.h"
#include "platform/devices/MidiOut.h"

#include <atomic>
#include <mutex>

namespace {

// The library's state, one set for all callers; all zero when loaded (constant-initialised,
// so no code runs at load).
//
// TickCount and the seconds since the last reset share one 64-bit word: the ticks in the low
// 16 bits (they stay below 1000), the seconds above. SecondCount is the low 16 bits of
// the seconds, so it wraps from 65535 to 0 by itself, and every reading of the word is a
// consistent pair.
constexpr unsigned kTickBits = 16;
constexpr uint64_t kTickMask = (uint64_t(1) << kTickBits) - 1;

std::atomic<uint64_t> counts{0};
std::atomic<uint16_t> delay{0};
std::atomic<uint16_t> active{0};
// The periodic timer made last: it rests while nothing is counted, so a stopped program does
// not wake every millisecond for nothing.
std::atomic<uint16_t> restingTimer{0};

void restOrResume() {
    const uint16_t id = restingTimer.load(std::memory_order_acquire);
    if (id == 0) return;
    if (active.load(std::memory_order_acquire) == 1)
        timeResumeEvent(id);
    else
        timeRestEvent(id);
}

int32_t ticksOf(uint64_t word) { return int32_t(word & kTickMask); }
uint64_t secondsOf(uint64_t word) { return word >> kTickBits; }

// Integer part of 1000 / Delay. Above 1000 ms every tick is a second; a Delay of 0 (no timer
// was made with it) counts as the 1 ms of the program.
uint64_t ticksPerSecond(uint16_t delayMs) {
    if (delayMs == 0) return 1000;
    if (delayMs > 1000) return 1;
    return 1000u / delayMs;
}

std::mutex midiInMutex;
bool midiInOpened = false;
HMIDIIN midiIn = 0;

void closeMidiIn() {
    if (midiInOpened) midiInClose(midiIn);
    midiInOpened = false;
    midiIn = 0;
}

// Unloading the library closes the input that SETMIDIIN opened.
__attribute__((destructor)) void closeMidiInAtUnload() {
    std::lock_guard lock(midiInMutex);
    closeMidiIn();
}

}   // namespace

extern "C" {

uint16_t SYSTEMTIMERMAKE(uint16_t window, uint16_t delayMs, uint16_t resolutionMs, bool oneShot) {
    counts.store(0, std::memory_order_release);
    delay.store(delayMs, std::memory_order_release);
    if (delayMs == 0) return 0;
    const uint32_t user = uint32_t(window) | (uint32_t(oneShot ? 1 : 0) << 16);
    const uint16_t id = timeSetEvent(delayMs, resolutionMs, TICKWELL_TimerCallback, user,
                                     oneShot ? TIME_ONESHOT : TIME_PERIODIC);
    // A one-shot timer keeps its one moment; only a periodic one rests.
    if (!oneShot && id != 0) {
        restingTimer.store(id, std::memory_order_release);
        restOrResume();
    }
    return id;
}

int32_t GETTICKNUM(void) { return ticksOf(counts.load(std::memory_order_acquire)); }

void RESETTICKNUM(void) { counts.store(0, std::memory_order_release); }

uint32_t GETSECS(void) { return uint32_t(secondsOf(counts.load(std::memory_order_acquire)) & 0xFFFF); }

void SETACTIVE(uint16_t value) {
    active.store(value, std::memory_order_release);
    restOrResume();
}

void GETTICKPAIR(TickPair* pair) {
    if (pair == nullptr) return;
    const uint64_t word = counts.load(std::memory_order_acquire);
    pair->ticks = ticksOf(word);
    pair->totalSeconds = secondsOf(word);
    pair->seconds = uint32_t(pair->totalSeconds & 0xFFFF);
}

void TICKWELL_TimerCallback(uint16_t timerId, uint16_t /*msg*/, uint32_t user, uint32_t periods,
                            uint32_t /*dw2*/) {
    if (active.load(std::memory_order_acquire) != 1) return;
    // A stalled platform timer hands over all the periods it missed in one call; they are
    // counted as that many ticks at once, with one message, so whoever reads the counts sees
    // the time that passed in one step. 0 (a caller that does not tell) is one tick.
    const uint64_t ticks = periods == 0 ? 1 : periods;
    // The ticks and the carry into the seconds are one atomic step before the post: whoever
    // the message wakes reads ticks 0..TicksPerSecond - 1.
    const uint64_t perSecond = ticksPerSecond(delay.load(std::memory_order_acquire));
    uint64_t word = counts.load(std::memory_order_relaxed);
    uint64_t counted = 0;
    do {
        const uint64_t total = uint64_t(ticksOf(word)) + ticks;
        counted = (((word >> kTickBits) + total / perSecond) << kTickBits) | (total % perSecond);
    } while (
        !counts.compare_exchange_weak(word, counted, std::memory_order_acq_rel, std::memory_order_relaxed));
    // A full queue loses the message, not the tick.
    PostMessage(HWND(user & 0xFFFF), WM_TIMERTICK, timerId,
                reinterpret_cast<LPARAM>(&TICKWELL_TimerCallback));
}

void SENDTHRU(uint16_t outputHandle, uint16_t message, uint32_t, uint32_t, uint32_t) {
    // The platform refuses a handle that is not open; the result is not looked at.
    midiOutShortMsg(outputHandle, uint32_t(message));
}

void SETMIDIIN(uint16_t, uint16_t, uint16_t inputDevice) {
    std::lock_guard lock(midiInMutex);
    closeMidiIn();
    HMIDIIN handle = 0;
    // SENDTHRU's address goes with the flag for no callback: the platform never calls it.
    constexpr uint32_t kNoCallback = 0;
    if (midiInOpen(&handle, inputDevice, reinterpret_cast<uintptr_t>(&SENDTHRU), 0, kNoCallback) ==
        MMSYSERR_NOERROR) {
        midiIn = handle;
        midiInOpened = true;
    }
}

int16_t WEP(int16_t /*exitType*/) { return 1; }

}   // extern "C"
