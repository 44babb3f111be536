// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// MIDI clock for instruments that follow BeatLoom's tempo: 24 Timing Clocks per quarter note
// (a beat of four steps), evenly spaced at the current tempo whatever the swing: the swing moves
// the notes, never the clocks. Each beat's first clock goes out with the beat's first step, and
// the other 23 lie at exact twenty-fourths of the beat (4 x StepThreshold) from there, computed
// from the beat's start; one due between two passes goes out at the next pass, stamped with how
// late it is, so the receiver sees the exact spacing.
// A tempo change takes effect from the next clock (one new interval after the last). A beat's
// first clock waits for the beat's first step when that comes later; where the clock is behind
// the beat (after a faster tempo, or a stall of the passes) it spreads the owed clocks evenly
// over the next beat, never closer than half an interval, so that the receiver gets 24 clocks a
// beat on average and keeps our position.
// In the triplet grid a step has eight clocks, three steps to the quarter note; a bar that ends
// inside a quarter (5/8) goes on counting clocks evenly, the next quarter's first clock with
// whichever step begins it.
// Start, Continue, Stop and Song Position Pointer follow the transport. The sequencer's pass
// sends the clocks from the same counts as the steps; the transport sends the rest. Switched
// off, nothing is sent at all.
#include "engine/Following.h"
#include "engine/Groove.h"
#include "engine/MidiDevice.h"

#include <cstdint>

// System real-time messages, one byte each.
constexpr uint8_t TimingClockMessage = 0xF8;
constexpr uint8_t StartMessage = 0xFA;
constexpr uint8_t ContinueMessage = 0xFB;
constexpr uint8_t StopMessage = 0xFC;
constexpr int ClocksPerStep = 6;   // a MIDI beat (sixteenth) has six clocks, as our step
constexpr int ClocksPerBeat = ClocksPerStep * StepsPerBeat;   // 24 per quarter note
// Song Position Pointer counts sixteenths in 14 bits; positions wrap on a bar line of the meter
// (see SongPositionOf).
constexpr int64_t SongPositions = 1 << 14;

// The clocks of one step of the meter: 6 for a sixteenth, 8 for a triplet eighth.
int ClocksPerStepOf(const Meter& meter);
// The Song Position Pointer of a point `sixteenths` from the top in bars of `meter`: wrapped at
// the most whole bars (or, for a bar of no whole sixteenths, groups of bars) that 14 bits hold.
uint16_t SongPositionOf(int64_t sixteenths, const Meter& meter);

class MidiClock {
public:
    bool Enabled() const { return enabled_; }
    // The menu's check item. Switched on while playing, the clocks begin with the next step
    // (Start or Continue come with the next Play); switched off, a running receiver gets Stop.
    void SetEnabled(bool on, TMidiDevice* device);

    // Play: Start when nothing has played since the last rewind; else Song Position Pointer at
    // the step after the one playing at the pause, then Continue. The next clock is that step's
    // first: the rest of the step the pause fell in is not clocked.
    void Play(TMidiDevice* device);
    // Pause: Stop to a receiver that runs.
    void Pause(TMidiDevice* device);
    // Rewind: Stop to a receiver that runs, then Song Position Pointer 0 (also when stopped, so
    // the receiver's playhead goes to the top); the next Play starts from the top.
    void Rewind(TMidiDevice* device);
    // Before another device becomes the current one: a receiver that runs is stopped there.
    // The new device gets the clocks from here on.
    void DeviceChanging(TMidiDevice* old);

    // The sequencer's pass at nowMs (the library's counted milliseconds) took step `step`
    // (1..meter.Steps) of stepThreshold ms in a bar of `meter`: the clocks due now, before the
    // step's note-ons.
    void StepTaken(int32_t step, int64_t nowMs, int32_t stepThreshold, TMidiDevice* device,
                   const Meter& meter = {});
    // A pass that took no step: the clock due by now, if any.
    void Between(int64_t nowMs, int32_t stepThreshold, TMidiDevice* device, const Meter& meter = {});
    // The pass while a source is followed: clock n lies on the followed beat n / 24 (the source's
    // grid, whatever the swing), each one due by nowNs stamped with its moment. The first comes
    // with a step (`step` 1..Steps at `stepBeat`, 0 for none); a jump of the source's beat
    // places them again from the next step.
    void Followed(int32_t step, double stepBeat, const Meter& meter, const FollowedTimeline& timeline,
                  int64_t nowNs, TMidiDevice* device);

    // Where Play after a pause puts the receiver, in sixteenths since the top: on the sixteenth
    // grid the steps taken; on the triplet grid the sixteenth at or before the next step.
    int64_t StepsSinceTop() const { return stepClocks_ / ClocksPerStep; }

private:
    // Clock `index` (counted from the top) is due at anchorNs_ + (index - anchorIndex_) x
    // spanNs_ / count_: even spacing, exact, from the anchor on.
    int64_t dueNs(int64_t index) const { return anchorNs_ + (index - anchorIndex_) * spanNs_ / count_; }
    void pass(int64_t nowMs, int32_t stepThreshold, int32_t step, const Meter& meter, TMidiDevice* device);
    void beatStarts(int64_t nowNs, int64_t firstIndex, int64_t beatNs, TMidiDevice* device);
    // The clocks after `index` (sent at atNs) at the tempo's own interval.
    void plain(int64_t atNs, int64_t index, int64_t beatNs);
    // The clocks after `index` (sent at atNs) evenly up to clock targetIndex at targetNs, held
    // between half and twice the tempo's interval (what that leaves owed waits for the next beat).
    void aim(int64_t atNs, int64_t index, int64_t targetNs, int64_t targetIndex, int64_t beatNs);
    void sendClock(int64_t stampNs, int64_t nowNs, TMidiDevice* device);
    void stop(TMidiDevice* device);

    bool enabled_ = false;
    bool receiverRunning_ = false;   // Start or Continue sent, no Stop since
    bool atTop_ = true;              // no step since start-up or the last rewind
    int64_t stepClocks_ = 0;         // the clocks of the steps taken since the top
    Meter meter_;                    // of the last step taken
    int64_t next_ = 0;               // the next clock's index, counted from the top

    // The plan; none until a step places the clock (after the top, or being switched on).
    bool placed_ = false;
    int32_t stepThreshold_ = 0;   // the tempo it was made for
    int64_t anchorNs_ = 0, anchorIndex_ = 0, spanNs_ = 1, count_ = 1;
    bool aimed_ = false;   // catching up with a beat: after a late clock it aims there again
    int64_t targetNs_ = 0, targetIndex_ = 0;
    int64_t lastNs_ = 0;   // when the last clock was stamped, on the counted time line

    bool following_ = false;   // the last pass followed a source: placed_ is for its grid
    int64_t followNext_ = 0;   // the next clock on the followed grid (beat x 24)

    bool passSincePlay_ = false;   // a pass ran since Play: clocks may be stamped back to it
    int64_t prevPassNs_ = 0;
};
