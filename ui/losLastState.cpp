// SPDX-License-Identifier: GPL-3.0-or-later
// The last state: when "Beim Start den letzten Stand laden" is checked, the end of a run keeps
// the window's edit state (grid, library picks, instruments, velocities, tempo, channel, click,
// count-in, meter) and the output device by its name in the settings file, and the next
// start-up brings it back through the apply of undo. The Groove menu keeps its choices on its
// own.
#include "ui/los.h"

#include "engine/MidiDevice.h"
#include "look/LastState.h"
#include "look/ProgramSettings.h"
#include "ui/PlatformText.h"
#include "ui/UndoState.h"

#include <QCheckBox>
#include <QComboBox>
#include <QScrollBar>
#include <QSpinBox>

void TMainForm::saveLastState() const {
    QSettings settings = programSettings();
    if (!storedFlag(settings, LoadLastStateKey).value_or(false) || !Rhythm) {
        return;
    }
    LastState s{editState(), {}};
    if (const TMidiDevice* device = Devices ? Devices->Current() : nullptr)
        s.device = PlatformText(device->Name);
    writeLastState(settings, s);
}

// Each field only when the file has a value the control offers; the others stay as at start.
void TMainForm::restoreLastState() {
    if (!LetzterStand1 || !LetzterStand1->isChecked()) {
        return;
    }
    LastStateRanges ranges;
    ranges.high.masks.fill(0xFFFF);
    const auto picks = patternSelectors();
    for (std::size_t k = 0; k < picks.size(); ++k) ranges.high.patternSelections[k] = picks[k]->count() - 1;
    for (std::size_t row = 0; row < RhythmRows.size(); ++row) {
        const InstrumentPanel* panel = rowPanel(row);
        ranges.high.instrumentSelections[row] = panel->Combo->count() - 1;
        ranges.low.volumePositions[row] = panel->Volume->minimum();
        ranges.high.volumePositions[row] = panel->Volume->maximum();
    }
    ranges.low.tempoControl = TempoSpin->minimum();
    ranges.high.tempoControl = TempoSpin->maximum();
    ranges.low.channelControl = ChannelSpin->minimum();
    ranges.high.channelControl = ChannelSpin->maximum();

    const EditState start = editState();
    const LastState last = readLastState(programSettings(), ranges, start);
    EditState s = start;
    static_cast<EditFields&>(s) = last.fields;
    // The rhythm's own fields as the handlers of the controls the file set make them.
    for (std::size_t row = 0; row < RhythmRows.size(); ++row) {
        if (s.instrumentSelections[row] != start.instrumentSelections[row]) {
            if (const TInstrument* instrument = instrumentAt(Instruments, s.instrumentSelections[row]))
                s.notes[row] = instrument->Note;
        }
        if (s.volumePositions[row] != start.volumePositions[row])
            s.velocities[row] = static_cast<int16_t>(velocityForVolumePosition(s.volumePositions[row]));
    }
    if (s.tempoControl != start.tempoControl) {
        s.tempo = static_cast<uint16_t>(s.tempoControl);
        s.stepInterval = StepIntervalFor(s.tempo);
    }
    if (s.channelControl != start.channelControl) s.channel = static_cast<int16_t>(s.channelControl);
    applyEditState(s);

    if (last.device.isEmpty() || !Devices) {
        return;
    }
    for (int i = 0; i < static_cast<int>(Devices->MidiDevices.size()); ++i) {
        const TMidiDevice* candidate = Devices->Device(i);
        if (candidate != nullptr && PlatformText(candidate->Name) == last.device) {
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
    MidiError->showText([device = last.device] {
        return tr("Das Ausgabegerät \u201E%1\u201C ist nicht da; es spielt Gerät 0.").arg(device);
    });
}
