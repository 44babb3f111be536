// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A device for tests: keeps every message it is sent with its CLOCK_MONOTONIC time (a stamped
// message with its stamp).
#include "platform/midi/MidiOutputPort.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

struct RecordedMessage {
    uint64_t monotonicNs;
    uint32_t message;
};

class RecordingMidiOutput : public MidiOutputPort {
public:
    explicit RecordingMidiOutput(std::string name = "Recording Device",
                                 MMRESULT openResult = MMSYSERR_NOERROR);
    std::string name() const override;
    MMRESULT open() override;
    MMRESULT send(uint32_t message) override;
    MMRESULT sendStamped(uint32_t message, uint64_t stampNs) override;   // kept with its stamp
    MMRESULT reset() override;
    void close() override;

    std::vector<RecordedMessage> messages() const;   // a copy, safe from any thread
    int resetCount() const;
    void clear();

private:
    std::string name_;
    MMRESULT openResult_;
    mutable std::mutex mutex_;
    std::vector<RecordedMessage> messages_;
    int resets_ = 0;
};

}   // namespace platform
