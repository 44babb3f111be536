// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/Sequencer.h"

#include "platform/core/MonotonicClock.h"

namespace {

// "Count: %2.2d", on every pass.
std::string countText(int32_t step) {
    std::string text = "Count: ";
    if (step < 0) text += '-';
    // Widened to 64 bits before the sign is dropped, because negating the lowest int32_t would
    // overflow.
    appendDigits(text, static_cast<unsigned>(step < 0 ? -int64_t{step} : int64_t{step}), 2);
    return text;
}

void sendStep(const TRhythm& r, const Groove& groove, bool click, bool rows, TMidiDevice& device,
              uint32_t lateNs) {
    // Bit 0 stands for step 1, so a snare mask of 0x1010 sounds on steps 5 and 13. Step must be at
    // least 1 here, as a shift by -1 is undefined; the passes set it before they call.
    const uint32_t stepMask = 1u << (r.Step - 1);
    // Asked with BarMeter rather than Meter, so a meter chosen in mid-bar leaves this bar's clicks
    // alone.
    if (click && (ClickMaskFor(r, r.BarMeter) & stepMask))
        device.NoteOn(r.Channel, ClickNoteFor(r, groove, r.Step), r.ClickVelocity, lateNs);
    if (!rows) return;
    if (r.HiHatPattern & stepMask) device.NoteOn(r.Channel, r.HiHatNote, r.HiHatVelocity, lateNs);
    if (r.SnarePattern & stepMask) device.NoteOn(r.Channel, r.SnareNote, r.SnareVelocity, lateNs);
    if (r.BassDrumPattern & stepMask) device.NoteOn(r.Channel, r.BassDrumNote, r.BassDrumVelocity, lateNs);
    if (r.Accomp1Pattern & stepMask) device.NoteOn(r.Channel, r.Accomp1Note, r.Accomp1Velocity, lateNs);
    if (r.Accomp2Pattern & stepMask) device.NoteOn(r.Channel, r.Accomp2Note, r.Accomp2Velocity, lateNs);
}

// What sounds on the step just taken: the count-in's click, else the boxes as the practice
// has them; on a bar's first step the trainer may set the tempo (into result).
void stepSounds(TRhythm& rhythm, bool clickChecked, bool introChecked, Practice* practice, bool& rows,
                bool& click, SequencerPassResult& result) {
    rows = !introChecked;
    click = clickChecked || introChecked;
    // Leaving here during the count-in keeps that bar away from BarStarts, so practice does not
    // count it.
    if (!practice || introChecked) return;
    if (rhythm.Step == 1) {
        const uint16_t tempo = practice->BarStarts();
        // A 0 or the tempo already held leaves TrainerTempo at 0, so the caller is told only of a
        // real change.
        if (tempo != 0 && tempo != rhythm.Tempo) {
            rhythm.SetTempo(tempo);
            result.TrainerTempo = tempo;
        }
    }
    // Asked after BarStarts, so that on step 1 the answers can be those of the bar just begun.
    rows = practice->RowsSound();
    click = clickChecked && practice->ClickSounds();
}

// The pass while a source is followed: the step due on its timeline, stamped with its moment.
void followingPass(TRhythm& rhythm, int64_t nowMs, int64_t nowNs, bool clickChecked, bool introChecked,
                   TMidiDevice* device, const Groove& groove, MidiClock* midiClock, Practice* practice,
                   Following& following, SongPlayer* song, SequencerPassResult& result) {
    const FollowedTimeline timeline(following.Source->Capture(nowNs), following.LatencyNs);
    result.FollowedTempo = timeline.Tempo();
    Following::Due due;
    const Meter nextMeter = PlayableMeter(rhythm.Meter);
    // Both meters go in because the step due may still belong to the bar playing or already to the
    // next one, whose meter is Meter's playable form.
    if (!following.StepDue(timeline, nowNs, groove, rhythm.BarMeter, nextMeter, due)) {
        // With no step due the clock still gets its pass, with step and beat 0, so its messages
        // are not tied to the steps.
        if (midiClock) midiClock->Followed(0, 0, rhythm.BarMeter, timeline, nowNs, device);
        return;
    }
    // Must come before BarMeter is set: BarLine may write rhythm.Meter, and the new bar then takes
    // that meter over at once instead of one bar late.
    if (due.NewBar && song && song->On) {
        // The song's bar comes in on the source's bar line, its meter with it.
        const SongBarLine line = song->BarLine(rhythm, introChecked);
        result.SongEnded = line == SongBarLine::Ended;
        result.SongTaken = line == SongBarLine::Taken || line == SongBarLine::CountIn;
        if (result.SongEnded) return;
    }
    if (due.NewBar) rhythm.BarMeter = PlayableMeter(rhythm.Meter);
    rhythm.Step = due.Step;
    // Kept up while following too, so that if the source goes away the counted branch measures its
    // next step from this one.
    rhythm.LastStepTime = nowMs;
    bool rows = true, click = false;
    stepSounds(rhythm, clickChecked, introChecked, practice, rows, click, result);
    if (midiClock) midiClock->Followed(rhythm.Step, due.Beat, rhythm.BarMeter, timeline, nowNs, device);
    if (device) sendStep(rhythm, groove, click, rows, *device, due.LateNs);
    result.StepTaken = true;
    result.StepSendNs = due.SendNs;
    // True on the last step of every bar, whether or not the Intro box is checked; unchecking it
    // then is up to the caller.
    result.UncheckIntro = rhythm.Step == rhythm.BarMeter.Steps;
}

}   // namespace

SequencerPassResult SequencerPass(TRhythm& rhythm, TClock& clock, const TickPair& counts, bool clickChecked,
                                  bool introChecked, TMidiDevice* device, const Groove& groove,
                                  MidiClock* midiClock, Practice* practice, Following* following,
                                  int64_t nowNs, SongPlayer* song) {
    // A stopped clock skips both branches: no step is taken, neither counts nor nowNs is read, and
    // the result carries just the two texts.
    SequencerPassResult result;
    if (clock.Running && following && following->Active()) {
        clock.Update(counts.ticks, static_cast<uint32_t>(counts.totalSeconds));
        const int64_t nowMs = static_cast<int64_t>(counts.totalSeconds) * 1000 + counts.ticks;
        followingPass(rhythm, nowMs, nowNs, clickChecked, introChecked, device, groove, midiClock, practice,
                      *following, song, result);
    } else if (clock.Running) {
        // The non-wrapping second count: time and steps go on past 65535 s.
        const auto seconds = static_cast<int64_t>(counts.totalSeconds);
        clock.Update(counts.ticks, static_cast<uint32_t>(counts.totalSeconds));
        // The even step length: at tempo 120 it is 15.625 x 8 = 125 ms. It stays separate from the
        // swung length below because the MIDI clock is given the even one.
        int32_t stepThreshold = StepThreshold(rhythm.StepInterval);
        // rhythm.Step is still the step taken last, so this is how long that step lasts before the
        // next is due.
        const int32_t stepLength = SwungStepLength(stepThreshold, groove, rhythm.Step, rhythm.BarMeter);
        const int64_t nowMs = seconds * 1000 + counts.ticks;
        // At most one step is taken per pass, however much time has gone by since the last.
        if (nowMs - rhythm.LastStepTime >= stepLength) {
            // After the bar's last step comes 1 (a Step outside the bar also restarts it), and
            // with it the meter chosen meanwhile.
            const int32_t step = rhythm.Step >= rhythm.BarMeter.Steps || rhythm.Step < 0 ? 1
                                                                                         : rhythm.Step + 1;
            // The new step is held in a local until the song has answered. If the song has ended,
            // Step, BarMeter and LastStepTime stay as they were and the count text shows the last
            // step played.
            if (step == 1 && song && song->On) {
                const SongBarLine line = song->BarLine(rhythm, introChecked);
                result.SongEnded = line == SongBarLine::Ended;
                result.SongTaken = line == SongBarLine::Taken || line == SongBarLine::CountIn;
            }
            if (result.SongEnded) {
                result.TimeText = clock.TimeText();
                result.CountText = countText(rhythm.Step);
                return result;
            }
            rhythm.Step = step;
            // Follows BarLine, which may have changed Meter, and precedes the sounds and clocks,
            // which read BarMeter.
            if (rhythm.Step == 1) rhythm.BarMeter = PlayableMeter(rhythm.Meter);
            // The time of this pass, not the moment the step fell due: with 125 ms steps, one due
            // at 1000 but taken at 1002 puts the next at 1127.
            rhythm.LastStepTime = nowMs;
            bool rows = true, click = false;
            stepSounds(rhythm, clickChecked, introChecked, practice, rows, click, result);
            // The trainer may have changed StepInterval after the threshold was computed. Going
            // from 120 to 125 shortens the step from 125 to 120 ms, and the clocks of this step
            // need the new length.
            if (result.TrainerTempo != 0) stepThreshold = StepThreshold(rhythm.StepInterval);
            if (midiClock) midiClock->StepTaken(rhythm.Step, nowMs, stepThreshold, device, rhythm.BarMeter);
            if (device) sendStep(rhythm, groove, click, rows, *device, 0);
            result.StepTaken = true;
            result.UncheckIntro = rhythm.Step == rhythm.BarMeter.Steps;
        } else if (midiClock) {
            // Passes between two steps go to the clock as well, since its messages can fall inside
            // a step.
            midiClock->Between(nowMs, stepThreshold, device, rhythm.BarMeter);
        }
    }
    result.TimeText = clock.TimeText();
    result.CountText = countText(rhythm.Step);
    return result;
}

SequencerPassResult AppMessagePass(TRhythm& rhythm, TClock& clock, bool clickChecked, bool introChecked,
                                   TMidiDevice* device, const Groove& groove, MidiClock* midiClock,
                                   Practice* practice, Following* following, SongPlayer* song) {
    // Stays zero while the clock is stopped, which is harmless because SequencerPass reads the
    // counts only when it runs.
    TickPair counts{};
    if (clock.Running) GETTICKPAIR(&counts);
    // The monotonic clock is read only when a source is followed; the counted branch makes no use
    // of nowNs.
    const int64_t nowNs = following && following->Active() ? static_cast<int64_t>(platform::monotonicNowNs())
                                                           : 0;
    return SequencerPass(rhythm, clock, counts, clickChecked, introChecked, device, groove, midiClock,
                         practice, following, nowNs, song);
}
