// SPDX-License-Identifier: GPL-3.0-or-later
#include "RecordingMidiOutput.h"

#include "platform/core/MonotonicClock.h"

namespace platform {

// Records each message with a nanosecond time instead of playing it, whatever open() returned. One
// mutex guards the list and the reset count, so a test can read them while another thread sends.
RecordingMidiOutput::RecordingMidiOutput(std::string name, MMRESULT openResult)
    : name_(std::move(name)), openResult_(openResult) {
    // Room for 65536 messages, so earlier sends need no reallocation under the lock.
    messages_.reserve(1 << 16);
}

std::string RecordingMidiOutput::name() const { return name_; }

MMRESULT RecordingMidiOutput::open() { return openResult_; }

// The clock is read before the lock is taken, so waiting for it does not delay the stamp.
MMRESULT RecordingMidiOutput::send(uint32_t message) { return sendStamped(message, monotonicNowNs()); }

MMRESULT RecordingMidiOutput::sendStamped(uint32_t message, uint64_t stampNs) {
    std::lock_guard lock(mutex_);
    messages_.push_back({stampNs, message});
    return MMSYSERR_NOERROR;
}

MMRESULT RecordingMidiOutput::reset() {
    std::lock_guard lock(mutex_);
    ++resets_;
    return MMSYSERR_NOERROR;
}

void RecordingMidiOutput::close() {}

std::vector<RecordedMessage> RecordingMidiOutput::messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
}

int RecordingMidiOutput::resetCount() const {
    std::lock_guard lock(mutex_);
    return resets_;
}

void RecordingMidiOutput::clear() {
    std::lock_guard lock(mutex_);
    messages_.clear();
    resets_ = 0;
}

}   // namespace platform
