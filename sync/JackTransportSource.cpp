// SPDX-License-Identifier: GPL-3.0-or-later
#include "JackTransportSource.h"

#include "platform/core/Log.h"
#include "platform/core/MonotonicClock.h"

#include <jack/jack.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>

#include <dlfcn.h>

namespace {

constexpr int64_t kGoneAfterNs = 500'000'000;   // no cycle for this long: the server is not there
constexpr double kLeadTicksPerBeat = 1920;

// What makes a master's BBT unusable; nullptr when it is fine.
const char* bbtProblem(const jack_position_t& p) {
    const auto bad = [](double v, double low, double high) {
        return !std::isfinite(v) || v < low || v > high;
    };
    if (bad(p.beats_per_minute, 1, 999)) return "tempo";
    if (bad(p.beats_per_bar, 1, 64)) return "beats per bar";
    if (bad(p.beat_type, 1, 64)) return "beat type";
    if (bad(p.ticks_per_beat, 1, 1e9)) return "ticks per beat";
    if (p.bar < 1) return "bar";
    if (p.beat < 1 || p.beat > int32_t(std::ceil(p.beats_per_bar))) return "beat";
    if (p.tick < 0 || p.tick >= p.ticks_per_beat) return "tick";
    return nullptr;
}

// PipeWire's libjack (the only one whose version string names it): its daemon hands a master's
// BBT on at the start of the cycle after the master filled it, for the frame of the master's
// cycle, where JACK has the master fill it for the frame of the cycle that shows it.
bool bbtIsOfTheCycleBefore() {
    using VersionString = const char* (*)();
    const auto version = reinterpret_cast<VersionString>(::dlsym(RTLD_DEFAULT, "jack_get_version_string"));
    return version && std::strstr(version(), "PipeWire");
}

}   // namespace

JackTransportSource::JackTransportSource() : bbtOfCycleBefore_(bbtIsOfTheCycleBefore()) {
    platform::addJackCycleListener(this);
}

JackTransportSource::~JackTransportSource() {
    SetLeading(false);
    platform::removeJackCycleListener(this);
}

bool JackTransportSource::Open() {
    return platform::withJackClient([](jack_client_t*) {});
}

void JackTransportSource::cycle(jack_client_t* client, const platform::JackCycle& cycle, uint64_t nowNs) {
    Seen s;
    s.any = true;
    s.state = jack_transport_query(client, &s.position);
    s.fills = fills_.load(std::memory_order_relaxed);
    s.cycleNs = cycle.periodUs > 0 ? std::llround((cycle.startUs + cycle.monotonicMinusJackUs) * 1000.0)
                                   : int64_t(nowNs);
    s.bbtNs = s.cycleNs;
    if (bbtOfCycleBefore_) {
        // The BBT is of the frame the last cycle showed, so it fell that many frames earlier.
        // After a locate it is the old place's, which no time of ours matches: left out once.
        const bool before = client == lastClient_;
        const int64_t moved = int64_t(s.position.frame) - int64_t(lastFrame_);
        lastClient_ = client;
        lastFrame_ = s.position.frame;
        const bool placed = before && moved >= 0 && moved <= int64_t(cycle.frames) && s.position.frame_rate;
        if (!placed && !skipped_ && (s.position.valid & JackPositionBBT)) {
            skipped_ = true;
            return;
        }
        skipped_ = false;
        if (placed) s.bbtNs -= std::llround(double(moved) * 1e9 / s.position.frame_rate);
    }
    seen_.publish(s);
}

Timeline JackTransportSource::Capture(int64_t nowNs) {
    seen_.take(last_);
    Timeline t;
    t.Tempo = tempo_.load(std::memory_order_relaxed);
    if (!last_.any) return t;
    const bool server = nowNs - last_.cycleNs < kGoneAfterNs;
    t.Playing = last_.state == JackTransportRolling;
    t.AnchorNs = last_.cycleNs;
    // The server gone, leading is asked for again (SetLeading) once one is there.
    if (!server && lead_ == Lead::Leading) lead_ = Lead::NoServer;
    noticeLostLead();
    const jack_position_t& p = last_.position;
    const bool bbt = p.valid & JackPositionBBT;
    const char* problem = bbt ? bbtProblem(p) : nullptr;
    if (bbt && !problem) {
        t.AnchorNs = last_.bbtNs;
        // The master counts in its beat type; ours are quarter notes.
        const double quarters = 4.0 / p.beat_type;
        t.Tempo = p.beats_per_minute * quarters;
        t.AnchorBeat = (double(p.bar - 1) * p.beats_per_bar + (p.beat - 1) + p.tick / p.ticks_per_beat) *
                       quarters;
        masterBeatsPerBar_ = p.beats_per_bar;
        masterBeatType_ = p.beat_type;
    } else {
        t.AnchorBeat = p.frame_rate ? double(p.frame) / p.frame_rate * t.Tempo / 60 : 0;
        masterBeatsPerBar_ = masterBeatType_ = 0;
    }
    noticeMasterGone(server, bbt, problem != nullptr, t);
    t.Present = server && !masterGone_;
    // Told once per change, not every pass.
    const std::string now = problem ? std::string("the timebase master's BBT has a bad ") + problem : "";
    if (now != problem_) {
        problem_ = now;
        if (!now.empty()) platform::logLine("jack", now + "; the beat follows the frame at our tempo");
    }
    return t;
}

void JackTransportSource::noticeMasterGone(bool server, bool bbt, bool badBbt, const Timeline& t) {
    // Stopped without BBT (or on another server), the transport is one without a master, whose
    // beat is the frame at our tempo.
    if (!server || (!bbt && !t.Playing)) hadMaster_ = false;
    if (!hadMaster_ || !t.Playing) {
        masterGone_ = false;
    } else if (!bbt) {
        // Its BBT gone while the transport rolls: the master quit, its beat is gone as a
        // server's would be.
        masterGone_ = true;
        backCycleNs_ = 0;
    } else if (masterGone_ && last_.cycleNs != backCycleNs_) {
        // Back once its BBT moves on from one cycle to the next: PipeWire shows a new master's
        // first cycle with a BBT that is not yet the master's.
        masterGone_ = !badBbt && !(backCycleNs_ != 0 && t.AnchorBeat > backBeat_);
        backCycleNs_ = last_.cycleNs;
        backBeat_ = t.AnchorBeat;
    }
    if (bbt && !badBbt) hadMaster_ = true;
}

void JackTransportSource::noticeLostLead() {
    if (lead_ != Lead::Leading) return;
    if (last_.state != JackTransportRolling || last_.fills != lastFills_) {
        lastFills_ = last_.fills;
        lastFillNs_ = last_.cycleNs;
    } else if (last_.cycleNs - lastFillNs_ > kGoneAfterNs) {
        lead_ = Lead::OtherMaster;
        platform::logLine("jack", "another client took the timebase from us");
    }
}

void JackTransportSource::ProposeTempo(double tempo, int64_t) {
    if (std::isfinite(tempo) && tempo > 0) tempo_.store(tempo, std::memory_order_relaxed);
}

void JackTransportSource::ProposePlaying(bool playing, int64_t) {
    platform::postToJackClient([playing](jack_client_t* c) {
        if (playing)
            jack_transport_start(c);
        else
            jack_transport_stop(c);
    });
}

void JackTransportSource::ProposeBeatAtTime(double beat, int64_t, double) {
    const double tempo = tempo_.load(std::memory_order_relaxed);
    platform::postToJackClient([beat, tempo](jack_client_t* c) {
        const double seconds = std::max(0.0, beat) * 60 / tempo;
        jack_transport_locate(c, jack_nframes_t(std::llround(seconds * jack_get_sample_rate(c))));
    });
}

void JackTransportSource::SetLeadMeter(int beatsPerBar, int beatType) {
    if (beatsPerBar < 1 || beatType < 1) return;
    leadBeatsPerBar_.store(beatsPerBar, std::memory_order_relaxed);
    leadBeatType_.store(beatType, std::memory_order_relaxed);
}

JackTransportSource::Lead JackTransportSource::SetLeading(bool on) {
    if (!on && lead_ == Lead::Off) return lead_;
    // A master fills BBT. PipeWire's JACK takes a conditional request while another master is
    // there and leaves that one in place: so one whose BBT the cycles see stays, untried.
    seen_.take(last_);
    const jack_position_t& p = last_.position;
    const bool fresh = last_.any && int64_t(platform::monotonicNowNs()) - last_.cycleNs < kGoneAfterNs;
    if (on && lead_ != Lead::Leading && fresh && (p.valid & JackPositionBBT)) {
        lead_ = Lead::OtherMaster;
        platform::logLine("jack", "another client is timebase master; it stays");
        return lead_;
    }
    auto result = std::make_shared<std::atomic<int>>(int(Lead::NoServer));
    platform::withJackClient([this, on, result](jack_client_t* c) {
        if (!on) {
            jack_release_timebase(c);
            result->store(int(Lead::Off));
            return;
        }
        const int r = jack_set_timebase_callback(c, 1, &JackTransportSource::timebase, this);
        result->store(int(r == 0 ? Lead::Leading : r == EBUSY ? Lead::OtherMaster : Lead::NoServer));
    });
    lead_ = on ? Lead(result->load()) : Lead::Off;
    lastFills_ = fills_.load();
    lastFillNs_ = last_.cycleNs;
    if (lead_ == Lead::OtherMaster) platform::logLine("jack", "another client is timebase master; it stays");
    return lead_;
}

void JackTransportSource::clientOpened(jack_client_t*) {}

void JackTransportSource::timebase(jack_transport_state_t state, jack_nframes_t frames, jack_position_t* pos,
                                   int newPosition, void* arg) {
    auto* self = static_cast<JackTransportSource*>(arg);
    // Where the BBT is shown a cycle late, it is filled for the frame that cycle will have.
    const bool late = self->bbtOfCycleBefore_ && state == JackTransportRolling;
    self->fillBbt(*pos, newPosition != 0, late ? frames : 0);
}

void JackTransportSource::fillBbt(jack_position_t& pos, bool newPosition, jack_nframes_t ahead) {
    fills_.fetch_add(1, std::memory_order_relaxed);
    const double tempo = tempo_.load(std::memory_order_relaxed);
    const double rate = pos.frame_rate ? double(pos.frame_rate) : 48000.0;
    const auto frame = int64_t(pos.frame) + int64_t(ahead);
    if (newPosition || originTempo_ <= 0) {
        // Located (or the first cycle): the frame at the tempo from the top.
        originFrame_ = 0;
        originBeat_ = 0;
        originTempo_ = tempo;
    } else if (tempo != originTempo_) {
        originBeat_ += double(frame - originFrame_) / rate * originTempo_ / 60;
        originFrame_ = frame;
        originTempo_ = tempo;
    }
    const double quarter = originBeat_ + double(frame - originFrame_) / rate * tempo / 60;
    const int beatsPerBar = leadBeatsPerBar_.load(std::memory_order_relaxed);
    const int beatType = leadBeatType_.load(std::memory_order_relaxed);
    const double beats = std::max(0.0, quarter) * beatType / 4;   // in the meter's beat type
    const double bar = std::floor(beats / beatsPerBar);
    const double inBar = beats - bar * beatsPerBar;
    const double beat = std::floor(inBar);
    pos.valid = JackPositionBBT;
    pos.bar = int32_t(bar) + 1;
    pos.beat = int32_t(beat) + 1;
    pos.tick = std::min(int32_t((inBar - beat) * kLeadTicksPerBeat), int32_t(kLeadTicksPerBeat) - 1);
    pos.bar_start_tick = bar * beatsPerBar * kLeadTicksPerBeat;
    pos.beats_per_bar = float(beatsPerBar);
    pos.beat_type = float(beatType);
    pos.ticks_per_beat = kLeadTicksPerBeat;
    pos.beats_per_minute = tempo * beatType / 4;
}
