// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/Sequencer.h"


namespace {

// "Count: %2.2d", on every pass.
std::string countText(int32_t step) {
    std::string text = "Count: ";
    if (step < 0) text += '-';
    appendDigits(text, static_cast<unsigned>(step < 0 ? -int64_t{step} : int64_t{step}), 2);
    return text;
}

void sendStep(const TRhythm& r, const Groove& groove, bool click, bool rows, TMidiDevice& device) {
    const uint32_t stepMask = 1u << (r.Step - 1);
    if (click && (ClickMaskFor(r, r.BarMeter) & stepMask))
        device.NoteOn(r.Channel, ClickNoteFor(r, groove, r.Step), r.ClickVelocity);
    if (!rows) return;
    if (r.HiHatPattern & stepMask) device.NoteOn(r.Channel, r.HiHatNote, r.HiHatVelocity);
    if (r.SnarePattern & stepMask) device.NoteOn(r.Channel, r.SnareNote, r.SnareVelocity);
    if (r.BassDrumPattern & stepMask) device.NoteOn(r.Channel, r.BassDrumNote, r.BassDrumVelocity);
    if (r.Accomp1Pattern & stepMask) device.NoteOn(r.Channel, r.Accomp1Note, r.Accomp1Velocity);
    if (r.Accomp2Pattern & stepMask) device.NoteOn(r.Channel, r.Accomp2Note, r.Accomp2Velocity);
}

}   // namespace

SequencerPassResult SequencerPass(TRhythm& rhythm, TClock& clock, const TickPair& counts, bool clickChecked,
                                  bool introChecked, TMidiDevice* device, const Groove& groove,
                                  MidiClock* midiClock, Practice* practice, SongPlayer* song) {
    SequencerPassResult result;
    if (clock.Running) {
        // The non-wrapping second count: time and steps go on past 65535 s.
        const auto seconds = static_cast<int64_t>(counts.totalSeconds);
        clock.Update(counts.ticks, static_cast<uint32_t>(counts.totalSeconds));
        int32_t stepThreshold = StepThreshold(rhythm.StepInterval);
        const int32_t stepLength = SwungStepLength(stepThreshold, groove, rhythm.Step, rhythm.BarMeter);
        const int64_t nowMs = seconds * 1000 + counts.ticks;
        if (nowMs - rhythm.LastStepTime >= stepLength) {
            // After the bar's last step comes 1 (a Step outside the bar also restarts it), and
            // with it the meter chosen meanwhile.
            const int32_t step = rhythm.Step >= rhythm.BarMeter.Steps || rhythm.Step < 0 ? 1
                                                                                         : rhythm.Step + 1;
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
            if (rhythm.Step == 1) rhythm.BarMeter = PlayableMeter(rhythm.Meter);
            rhythm.LastStepTime = nowMs;
            bool rows = !introChecked;
            bool click = clickChecked || introChecked;
            if (practice && !introChecked) {
                if (rhythm.Step == 1) {
                    const uint16_t tempo = practice->BarStarts();
                    if (tempo != 0 && tempo != rhythm.Tempo) {
                        rhythm.SetTempo(tempo);
                        stepThreshold = StepThreshold(rhythm.StepInterval);
                        result.TrainerTempo = tempo;
                    }
                }
                rows = practice->RowsSound();
                click = clickChecked && practice->ClickSounds();
            }
            if (midiClock) midiClock->StepTaken(rhythm.Step, nowMs, stepThreshold, device, rhythm.BarMeter);
            if (device) sendStep(rhythm, groove, click, rows, *device);
            result.StepTaken = true;
            result.UncheckIntro = rhythm.Step == rhythm.BarMeter.Steps;
        } else if (midiClock) {
            midiClock->Between(nowMs, stepThreshold, device, rhythm.BarMeter);
        }
    }
    result.TimeText = clock.TimeText();
    result.CountText = countText(rhythm.Step);
    return result;
}

SequencerPassResult AppMessagePass(TRhythm& rhythm, TClock& clock, bool clickChecked, bool introChecked,
                                   TMidiDevice* device, const Groove& groove, MidiClock* midiClock,
                                   Practice* practice, SongPlayer* song) {
    TickPair counts{};
    if (clock.Running) GETTICKPAIR(&counts);
    return SequencerPass(rhythm, clock, counts, clickChecked, introChecked, device, groove, midiClock,
                         practice, song);
}
