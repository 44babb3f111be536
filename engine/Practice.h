// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Practice over the bars of playback. The tempo trainer moves the tempo by a few bpm every few
// bars towards a target, then holds it; silent bars play some bars, then mute some, over and
// over, so that a player keeps the time alone. Both off is playback as it always was. Bars are
// counted from the first one after the count-in.
#include <cstdint>

struct TempoTrainer {
    bool On = false;
    uint16_t StartTempo = 100;
    uint16_t StepBpm = 5;   // towards TargetTempo, every EveryBars bars
    uint16_t EveryBars = 2;
    uint16_t TargetTempo = 120;

    // The tempo bar `bar` (1, 2, ...) plays at.
    uint16_t TempoOfBar(int64_t bar) const;
};

struct SilentBars {
    bool On = false;
    uint16_t PlayBars = 2;
    uint16_t MuteBars = 2;
    bool KeepClick = false;   // "Klick bleibt": the click sounds in the silent bars too

    bool Silent(int64_t bar) const;
};

class Practice {
public:
    TempoTrainer Trainer;
    ::SilentBars SilentBars;

    // Home: bars are counted from the next one again and the trainer runs from its start tempo.
    void Restart();
    // Playback stopped: the trainer holds its tempo until the next Restart.
    void Stop() { trainerRunning_ = false; }
    // The user set a tempo: the trainer runs from it, counting its bars from the next one on
    // (the silent bars keep their count).
    void StartFrom(uint16_t tempo) {
        Trainer.StartTempo = tempo;
        trainerFrom_ = bar_;
    }
    // The first step of a bar (not of the count-in) is being taken: counts the bar. The tempo
    // the bar plays at, or 0 to leave the tempo as it is.
    uint16_t BarStarts();

    int64_t Bar() const { return bar_; }   // 0 before the first bar
    bool Silent() const { return SilentBars.On && SilentBars.Silent(bar_); }
    // What sounds on a step of the bar now, from what the window's boxes ask for.
    bool RowsSound() const { return !Silent(); }
    bool ClickSounds() const { return !Silent() || SilentBars.KeepClick; }
    bool TrainerRunning() const { return Trainer.On && trainerRunning_; }

private:
    int64_t bar_ = 0;
    int64_t trainerFrom_ = 0;   // the bar before the trainer's first
    bool trainerRunning_ = true;
};

// The bounds of every tempo the trainer sets, as the tempo control's.
constexpr uint16_t PracticeMinTempo = 45;
constexpr uint16_t PracticeMaxTempo = 180;
