// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// JACK transport as a source of time, on the program's one JACK client.
//
// Following: each process cycle reads the transport (jack_transport_query, which is real-time
// safe) and hands it to the window thread with the cycle's start on the program's clock, as the
// MIDI port maps its frames (PipeWire's BBT with the start of the cycle before, whose frame it is
// of). With BBT from a timebase master the beat and tempo are the master's; BBT with NaN, zero or
// out-of-range fields is ignored (and logged once): the beat then comes from the frame at the
// tempo proposed here. Play, pause and home are proposed to the
// transport as jack_transport_start, jack_transport_stop and jack_transport_locate(0).
//
// Leading: the program as conditional timebase master (a master that is there stays), filling
// BBT from the meter and tempo given here (rolling on PipeWire, for the next cycle's frame, at
// which it is shown); released when switched off, and on destruction.
#include "engine/TimeSource.h"
#include "platform/midi/JackClientHooks.h"
#include "sync/LatestValue.h"

#include <jack/transport.h>

#include <atomic>
#include <cstdint>
#include <string>

class JackTransportSource final : public TimeSource, private platform::JackCycleListener {
public:
    JackTransportSource();
    ~JackTransportSource();
    JackTransportSource(const JackTransportSource&) = delete;
    JackTransportSource& operator=(const JackTransportSource&) = delete;

    // Opens the program's JACK client if a server runs; false when none answered.
    bool Open();

    // Present while our client's cycles run, unless the timebase master went while rolling
    // (MasterGone); Playing while the transport rolls.
    Timeline Capture(int64_t nowNs) override;
    // The tempo of a transport without usable BBT (ours, or one whose master's BBT is bad).
    void ProposeTempo(double tempo, int64_t atNs) override;
    void ProposePlaying(bool playing, int64_t atNs) override;
    // Locates the transport to the frame of `beat` at the proposed tempo (0: home).
    void ProposeBeatAtTime(double beat, int64_t atNs, double quantum) override;

    // The master's meter from its last usable BBT (0/0 while none): the bar to play in.
    double MasterBeatsPerBar() const { return masterBeatsPerBar_; }
    double MasterBeatType() const { return masterBeatType_; }
    // Why the master's BBT is not followed (empty: it is, or there is none).
    const std::string& BbtProblem() const { return problem_; }
    // The transport rolls on without the BBT its timebase master gave: the master quit, the
    // server is still there.
    bool MasterGone() const { return masterGone_; }

    enum class Lead { Off, Leading, OtherMaster, NoServer };
    // Window thread. On: conditional timebase master (OtherMaster when one is there already).
    // A server that went away leaves NoServer: asked again, it leads on the next server.
    Lead SetLeading(bool on);
    // Where leading stands; OtherMaster too once another client took the timebase from us (seen
    // by Capture: the rolling transport's cycles go on without our callback).
    Lead Leading() const { return lead_; }
    // What the BBT we fill says, from the window thread (picked up by the next cycle).
    void SetLeadMeter(int beatsPerBar, int beatType);

private:
    void cycle(jack_client_t* client, const platform::JackCycle& cycle, uint64_t nowNs) override;
    void clientOpened(jack_client_t* client) override;
    static void timebase(jack_transport_state_t state, jack_nframes_t frames, jack_position_t* pos,
                         int newPosition, void* arg);
    // For the frame `ahead` frames after the one in `pos`.
    void fillBbt(jack_position_t& pos, bool newPosition, jack_nframes_t ahead);
    void noticeLostLead();                                                          // window thread
    void noticeMasterGone(bool server, bool bbt, bool badBbt, const Timeline& t);   // window thread

    struct Seen {
        bool any = false;
        jack_transport_state_t state = JackTransportStopped;
        jack_position_t position{};
        int64_t cycleNs = 0;   // the program's clock at the cycle's first frame
        int64_t bbtNs = 0;     // ... and at the frame its BBT is of
        uint64_t fills = 0;    // of our timebase callback so far
    };
    LatestValue<Seen> seen_;
    Seen last_;   // window thread
    std::string problem_;
    bool hadMaster_ = false;    // usable BBT seen since the transport last stood without any
    bool masterGone_ = false;   // ... and none while it rolls, until a master is back
    int64_t backCycleNs_ = 0;   // the last cycle with BBT since it went, and its beat
    double backBeat_ = 0;
    double masterBeatsPerBar_ = 0, masterBeatType_ = 0;

    std::atomic<double> tempo_{120.0};   // proposed, and the one we lead with
    std::atomic<int> leadBeatsPerBar_{4}, leadBeatType_{4};
    Lead lead_ = Lead::Off;
    std::atomic<uint64_t> fills_{0};
    uint64_t lastFills_ = 0;   // window thread: as last seen to move ...
    int64_t lastFillNs_ = 0;   // ... in the cycle of this time
    // The process thread's: the BBT comes a cycle late (PipeWire); the last cycle's frame.
    const bool bbtOfCycleBefore_;
    const jack_client_t* lastClient_ = nullptr;
    jack_nframes_t lastFrame_ = 0;
    bool skipped_ = false;   // the last cycle's BBT, of a place left, was not handed on
    // The process thread's, while leading: where beat `originBeat_` fell at `originTempo_`.
    int64_t originFrame_ = 0;
    double originBeat_ = 0, originTempo_ = 0;
};
