// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The step sequencer: one pass of TMainForm.AppMessage, run for every message the
// application's loop takes. While the clock runs it places the next of the bar's steps
// from the library's counts and sends that step's note-ons (click first, then hi-hat, snare,
// bass drum, accompaniment 1, accompaniment 2). The window reads its Click and Intro boxes,
// calls AppMessagePass and applies the result.
#include "engine/Clock.h"
#include "engine/Following.h"
#include "engine/Groove.h"
#include "engine/MidiClock.h"
#include "engine/MidiDevice.h"
#include "engine/Practice.h"
#include "engine/Rhythm.h"
#include "engine/Song.h"
#include "timerlib/tickwell.h"

#include <string>

struct SequencerPassResult {
    bool UncheckIntro = false;   // the count-in bar's last step: uncheck the Intro box
    bool StepTaken = false;      // this pass took a step
    std::string TimeText;        // the elapsed time's text (Clock.TimeText)
    std::string CountText;       // the step count's text: "Count: " and Step as "%2.2d"
    uint16_t TrainerTempo = 0;   // the tempo trainer set this tempo on this pass's bar line
    // While following: the tempo played (the source's, folded), 0 otherwise; and when the step
    // taken was due to be sent (CLOCK_MONOTONIC ns).
    double FollowedTempo = 0;
    int64_t StepSendNs = 0;
    bool SongTaken = false;   // the song put an own pattern (or its meter) into the rhythm
    bool SongEnded = false;   // the song is over: no step was taken, playback is to stop
};

// One pass with the counts given (read only while clock.Running). device is the one at
// CurrentDevice, nullptr when there is none: a due step is still taken, nothing is sent.
// The next step falls due when the step taken last has lasted its swung length. midiClock,
// when given, sends its clocks to device from the same counts (a step's first clock before its
// note-ons). practice, when given, counts the bars after the count-in: on a bar's first step it
// sets the trainer's tempo before that step's clocks and length use it, and in a silent bar
// only the click (when kept) sounds.
// following, when it has a source, takes the steps from the source's timeline instead, as
// captured at nowNs (CLOCK_MONOTONIC): the step due then, its notes and clocks stamped with
// its exact moment; after a stall one step, then on time again. The counts still give the
// elapsed time's text. song, when given and On, gives each bar line its bar.
SequencerPassResult SequencerPass(TRhythm& rhythm, TClock& clock, const TickPair& counts, bool clickChecked,
                                  bool introChecked, TMidiDevice* device, const Groove& groove = {},
                                  MidiClock* midiClock = nullptr, Practice* practice = nullptr,
                                  Following* following = nullptr, int64_t nowNs = 0,
                                  SongPlayer* song = nullptr);

// The pass as the window calls it: reads the consistent pair of counts with GETTICKPAIR
// (only while the clock runs) and runs SequencerPass.
SequencerPassResult AppMessagePass(TRhythm& rhythm, TClock& clock, bool clickChecked, bool introChecked,
                                   TMidiDevice* device, const Groove& groove = {},
                                   MidiClock* midiClock = nullptr, Practice* practice = nullptr,
                                   Following* following = nullptr, SongPlayer* song = nullptr);
