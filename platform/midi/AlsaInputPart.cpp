// SPDX-License-Identifier: GPL-3.0-or-later
#include "AlsaInputPart.h"

#include "AlsaSequencerParts.h"
#include "platform/core/Log.h"
#include "platform/core/MonotonicClock.h"

namespace platform {

namespace {
// Gives the ALSA client an input port and turns the events arriving there into messages stamped
// with monotonic time. The wanted source is kept by name, apart from the address now connected, so
// it can be set before the port exists and outlasts a closed port or a vanished source. Opening
// the port and choosing a source both end in follow(), which does nothing until port and name are
// known and no connection stands.
constexpr const char* kInPortName = "BeatLoom In";
}

bool AlsaInputPart::open(const AlsaClientView& c) {
    if (port_ >= 0) return true;
    snd_seq_port_info_t* info;
    snd_seq_port_info_alloca(&info);
    snd_seq_port_info_set_name(info, kInPortName);
    snd_seq_port_info_set_capability(info, SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE);
    snd_seq_port_info_set_type(info, SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    if (c.queue >= 0) {
        snd_seq_port_info_set_timestamping(info, 1);
        // received() converts real-time stamps only; tick stamps would fall back to the time of
        // reading.
        snd_seq_port_info_set_timestamp_real(info, 1);
        snd_seq_port_info_set_timestamp_queue(info, c.queue);
    } else {
        logLine("alsa", "no queue of our own: MIDI coming in is stamped when it is read");
    }
    if (snd_seq_create_port(c.seq, info) < 0) {
        logLine("alsa", "could not create the input port");
        return false;
    }
    port_ = snd_seq_port_info_get_port(info);
    follow(c);
    return true;
}

void AlsaInputPart::close(const AlsaClientView& c) {
    if (port_ < 0) return;
    snd_seq_delete_simple_port(c.seq, port_);
    // source_ stays, so the next open() connects to the same name again.
    port_ = -1;
    sourceAt_.reset();
}

void AlsaInputPart::connectTo(const AlsaClientView& c, const std::string& name) {
    if (name == source_) return;
    if (sourceAt_ && port_ >= 0) snd_seq_disconnect_from(c.seq, port_, sourceAt_->client, sourceAt_->port);
    sourceAt_.reset();
    source_ = name;
    follow(c);
}

void AlsaInputPart::follow(const AlsaClientView& c) {
    if (port_ < 0 || source_.empty() || sourceAt_) return;
    forEachPortOf(c.seq, c.client, readableName, [&](const std::string& name, const snd_seq_addr_t& a) {
        if (name != source_) return false;
        // A refused connection leaves sourceAt_ empty, and the next follow() tries again.
        if (snd_seq_connect_from(c.seq, port_, a.client, a.port) >= 0) sourceAt_ = a;
        return true;
    });
}

void AlsaInputPart::left(const snd_seq_addr_t& a, bool wholeClient) {
    // Connected again when a port of its name comes.
    if (sourceAt_ && sourceAt_->client == a.client && (wholeClient || sourceAt_->port == a.port))
        sourceAt_.reset();
}

std::optional<StampedMidi> AlsaInputPart::received(const AlsaClientView& c, const snd_seq_event_t& ev) {
    uint32_t message = 0;
    if (!fromTimingEvent(ev, message)) return std::nullopt;
    if (ev.source.client == c.client) {
        if (!toldLoop_) logLine("alsa", "our own output comes back to our input: ignored");
        toldLoop_ = true;
        return std::nullopt;
    }
    uint64_t stamp = monotonicNowNs();
    if (c.queue >= 0 && ev.queue == c.queue &&
        (ev.flags & SND_SEQ_TIME_STAMP_MASK) == SND_SEQ_TIME_STAMP_REAL) {
        // Widened before multiplying, so the seconds can't overflow. With the queue at 5 s and an
        // offset of -2 s, the stamp is 7 s.
        const int64_t queueNs = int64_t(ev.time.time.tv_sec) * 1'000'000'000 + int64_t(ev.time.time.tv_nsec);
        stamp = uint64_t(queueNs - c.queueMinusMonotonicNs);
    }
    return StampedMidi{message, stamp};
}

}   // namespace platform
