// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The sequencer following a Link session, its pass run at every millisecond of real time,
// playing into the JACK input of a second Link peer in another process (tests/support/LinkPeer
// with "jack"), which tells for each note-on the session's beat at the frame it heard it. The
// test of the timing and its benchmark read the same figures.
#include "LinkPeerProcess.h"
#include "Percentile.h"
#include "PrivateJack.h"

#include "engine/Sequencer.h"
#include "platform/core/MonotonicClock.h"
#include "platform/devices/MidiOut.h"
#include "platform/midi/JackMidiPorts.h"
#include "sync/LinkSession.h"

#include <cmath>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace linkjack {

using namespace std::chrono_literals;

struct TempoChange {
    double atSeconds;
    double tempo;
};

struct LinkPlayback {
    bool joined = false;
    std::vector<double> hiHatOffMs;   // each hi-hat: how far from its sixteenth of the session
    std::vector<double> arrivalMs;    // each tempo change: from the peer's command to our pass
    std::size_t steps = 0;
};

// The hi-hat's distance from the session's nearest sixteenth, in ms at the session's tempo then.
inline double offSixteenthMs(double beat, double tempo) {
    return std::abs(beat - std::round(beat * 4) / 4) * 60000.0 / tempo;
}

// `seconds` of the default rhythm at the session's tempo, the peer changing it as `changes` say.
inline LinkPlayback playFollowingPeer(testsupport::LinkPeerProcess& peer, int seconds,
                                      const std::vector<TempoChange>& changes) {
    LinkPlayback result;
    {
        std::vector<std::unique_ptr<platform::MidiOutputPort>> ports;
        ports.push_back(platform::jackMidiApi().makePort("beatloom-link-peer:in"));
        platform::installMidiOutputPorts(std::move(ports));
    }
    MidiDeviceTable table;
    table.Init();
    table.AddAndOpen();
    table.SelectAndReset(0);
    TMidiDevice* device = table.Current();

    LinkSession session;
    session.SetEnabled(true, 120);
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (session.Peers() < 1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(2ms);
    result.joined = session.Peers() == 1;
    std::this_thread::sleep_for(300ms);   // the session's timeline taken over

    TRhythm rhythm;
    TClock playClock;
    playClock.Period = 1;
    playClock.Running = true;
    Following following;
    following.Source = &session;
    std::size_t next = 0;
    int64_t changeSentNs = 0;
    timespec tick{};
    clock_gettime(CLOCK_MONOTONIC, &tick);
    following.LatencyNs = int64_t(device->OutputLatencyNs());
    following.Start(rhythm.Meter, false, int64_t(platform::monotonicNowNs()));
    for (int64_t ms = 0; ms <= int64_t(seconds) * 1000; ++ms) {
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &tick, nullptr);
        if (next < changes.size() && ms == std::llround(changes[next].atSeconds * 1000)) {
            peer.send("tempo " + std::to_string(changes[next].tempo));
            changeSentNs = int64_t(platform::monotonicNowNs());
        }
        // JACK's period is known from its first cycle on.
        following.LatencyNs = int64_t(device->OutputLatencyNs());
        const auto total = static_cast<uint64_t>(ms / 1000);
        const TickPair counts{static_cast<int32_t>(ms % 1000), static_cast<uint32_t>(total % 65536), total};
        const int64_t passNs = int64_t(platform::monotonicNowNs());
        const SequencerPassResult r = SequencerPass(rhythm, playClock, counts, false, false, device, {},
                                                    nullptr, nullptr, &following, passNs);
        result.steps += r.StepTaken;
        if (changeSentNs != 0 && std::abs(r.FollowedTempo - FoldedTempo(changes[next].tempo)) < 0.01) {
            result.arrivalMs.push_back(double(passNs - changeSentNs) / 1e6);
            changeSentNs = 0;
            ++next;
        }
        tick.tv_nsec += 1'000'000;
        if (tick.tv_nsec >= 1'000'000'000) {
            tick.tv_nsec -= 1'000'000'000;
            ++tick.tv_sec;
        }
    }
    std::this_thread::sleep_for(300ms);   // the last notes told
    const TRhythm defaults;
    for (const auto& hit : peer.state().hits)
        if (hit.note == defaults.HiHatNote) result.hiHatOffMs.push_back(offSixteenthMs(hit.beat, hit.tempo));
    table.CloseAll();
    platform::installMidiOutputPorts({});
    return result;
}

}   // namespace linkjack
