// SPDX-License-Identifier: GPL-3.0-or-later
// The last state: when "Beim Start den letzten Stand laden" is checked, the end of a run keeps
// what the window plays (grid, library picks, instruments, velocities, tempo, channel, click,
// count-in, meter and the output device by its name) in the settings file, and the next start-up
// brings it back. The Groove menu keeps its choices on its own.
#include "ui/los.h"

#include "engine/MidiDevice.h"
#include "engine/Rhythm.h"
#include "look/LastState.h"
#include "look/ProgramSettings.h"
#include "ui/PlatformText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QScrollBar>
#include <QSpinBox>

namespace {

constexpr const char* LoadKey = "LastState/Load";

// The rhythm's masks in the grid's order.
uint16_t TRhythm::*const RowMasks[] = {&TRhythm::HiHatPattern, &TRhythm::SnarePattern,
                                       &TRhythm::BassDrumPattern, &TRhythm::Accomp1Pattern,
                                       &TRhythm::Accomp2Pattern};

}   // namespace

void TMainForm::saveLastState() const {
    QSettings settings = programSettings();
    if (!storedFlag(settings, LoadKey).value_or(false) || !Rhythm) {
        return;
    }
    TLastState s;
    for (std::size_t row = 0; row < s.masks.size(); ++row) s.masks[row] = (*Rhythm).*RowMasks[row];
    const QComboBox* picks[] = {HiHatPatternCombo, SnarePatternCombo, BassDrumPatternCombo};
    for (std::size_t k = 0; k < std::size(picks); ++k) s.patternPicks[k] = picks[k]->currentIndex();
    const auto panels = instrumentPanels();
    for (std::size_t k = 0; k < panels.size(); ++k) {
        s.instruments[k] = panels[k]->Combo->currentIndex();
        s.volumes[k] = panels[k]->Volume->value();
    }
    s.tempo = TempoSpin->value();
    s.channel = ChannelSpin->value();
    s.click = CheckBox1->isChecked();
    s.intro = IntroCheckBox->isChecked();
    s.meter = Rhythm->Meter;
    if (const TMidiDevice* device = Devices ? Devices->Current() : nullptr)
        s.device = PlatformText(device->Name);
    writeLastState(settings, s);
}

// Each field only when the file has a value the control offers; the others stay as at start.
void TMainForm::restoreLastState() {
    if (!LetzterStand1 || !LetzterStand1->isChecked()) {
        return;
    }
    QComboBox* picks[] = {HiHatPatternCombo, SnarePatternCombo, BassDrumPatternCombo};
    const auto panels = instrumentPanels();
    TLastStateRanges ranges;
    for (std::size_t k = 0; k < std::size(picks); ++k) ranges.patternPicks[k] = picks[k]->count();
    for (std::size_t k = 0; k < panels.size(); ++k) ranges.instruments[k] = panels[k]->Combo->count();
    ranges.volumeLow = panels[0]->Volume->minimum();
    ranges.volumeHigh = panels[0]->Volume->maximum();
    ranges.tempoLow = TempoSpin->minimum();
    ranges.tempoHigh = TempoSpin->maximum();
    ranges.channelLow = ChannelSpin->minimum();
    ranges.channelHigh = ChannelSpin->maximum();
    const TLastState s = readLastState(programSettings(), ranges);

    for (std::size_t k = 0; k < std::size(picks); ++k)
        if (s.patternPicks[k]) picks[k]->setCurrentIndex(*s.patternPicks[k]);
    // The grid after the picks: its edits are what played.
    for (std::size_t row = 0; row < s.masks.size(); ++row) {
        if (const auto mask = s.masks[row]) {
            (*Rhythm).*RowMasks[row] = *mask;
            fillPatternGrid(*mask, static_cast<int16_t>(row));
        }
    }
    for (std::size_t k = 0; k < panels.size(); ++k) {
        TInstrumentPanel* panel = panels[k];
        if (s.instruments[k]) panel->startOn(Instruments, *s.instruments[k], *Rhythm);
        if (s.volumes[k]) {
            panel->Volume->setValue(*s.volumes[k]);
            panel->moveVolume(*Rhythm);
        }
    }
    if (s.tempo) TempoSpin->setValue(*s.tempo);
    if (s.channel) ChannelSpin->setValue(*s.channel);
    if (s.click) CheckBox1->setChecked(*s.click);
    if (s.intro) IntroCheckBox->setChecked(*s.intro);
    if (s.meter) setMeter(*s.meter);

    if (s.device.isEmpty() || !Devices) {
        return;
    }
    for (int i = 0; i < static_cast<int>(Devices->MidiDevices.size()); ++i) {
        const TMidiDevice* candidate = Devices->Device(i);
        if (candidate != nullptr && PlatformText(candidate->Name) == s.device) {
            if (i == 0) {
                El1Click();
            } else if (i == 1) {
                El2Click();
            } else {
                selectDevice(i);
            }
            return;
        }
    }
    // Device 0 plays, as El1Click chose at start-up.
    MidiError->showText(
        QStringLiteral("Das Ausgabegerät \u201E%1\u201C ist nicht da; es spielt Gerät 0.").arg(s.device));
}
