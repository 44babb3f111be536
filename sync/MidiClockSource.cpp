// SPDX-License-Identifier: GPL-3.0-or-later
#include "MidiClockSource.h"

Timeline MidiClockSource::Capture(int64_t nowNs) {
    // Each port's messages come in order; two ports at once are not merged by time (one source
    // is connected at a time).
    for (platform::MidiInputPort* port : ports_) {
        if (!port) continue;
        platform::StampedMidi m;
        while (port->take(m)) follower_.Receive(m.message, int64_t(m.stampNs));
    }
    return follower_.At(nowNs);
}
