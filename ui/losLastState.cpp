// SPDX-License-Identifier: GPL-3.0-or-later
// The last state: when "Beim Start den letzten Stand laden" is checked, the end of a run keeps
// what the window plays (grid, library picks, instruments, velocities, tempo, channel, click,
// count-in, meter and the output device by its name) in the settings file, and the next start-up
// brings it back. The Groove menu keeps its choices on its own.
#include "ui/los.h"

#include "engine/MidiDevice.h"
#include "engine/Rhythm.h"
#include "look/ProgramSettings.h"
#include "ui/PlatformText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QScrollBar>
#include <QSpinBox>

namespace {

// The rows' masks in the grid's order, under their keys.
struct RowKey {
    uint16_t TRhythm::*mask;
    const char* key;
};
constexpr RowKey RowKeys[] = {
    {&TRhythm::HiHatPattern, "LastState/HiHatSteps"},
    {&TRhythm::SnarePattern, "LastState/SnareSteps"},
    {&TRhythm::BassDrumPattern, "LastState/BassDrumSteps"},
    {&TRhythm::Accomp1Pattern, "LastState/Accomp1Steps"},
    {&TRhythm::Accomp2Pattern, "LastState/Accomp2Steps"},
};
constexpr const char* PickKeys[] = {"LastState/HiHatPick", "LastState/SnarePick", "LastState/BassDrumPick"};
// The panels left to right.
constexpr const char* InstrumentKeys[] = {"LastState/BassDrumInstrument", "LastState/SnareDrumInstrument",
                                          "LastState/HiHatInstrument", "LastState/Accomp1Instrument",
                                          "LastState/Accomp2Instrument"};
constexpr const char* VolumeKeys[] = {"LastState/BassDrumVolume", "LastState/SnareDrumVolume",
                                      "LastState/HiHatVolume", "LastState/Accomp1Volume",
                                      "LastState/Accomp2Volume"};
constexpr const char* TempoKey = "LastState/Tempo";
constexpr const char* ChannelKey = "LastState/Channel";
constexpr const char* ClickKey = "LastState/Click";
constexpr const char* IntroKey = "LastState/Intro";
constexpr const char* DeviceKey = "LastState/Device";
constexpr const char* MeterStepsKey = "LastState/MeterSteps";
constexpr const char* MeterUnitKey = "LastState/MeterUnit";
constexpr const char* TripletsKey = "LastState/Triplets";
constexpr const char* LoadKey = "LastState/Load";

}   // namespace

void TMainForm::saveLastState() const {
    QSettings settings = programSettings();
    if (!storedFlag(settings, LoadKey).value_or(false) || !Rhythm) {
        return;
    }
    for (const RowKey& row : RowKeys) settings.setValue(QLatin1String(row.key), (*Rhythm).*row.mask);
    const QComboBox* picks[] = {HiHatPatternCombo, SnarePatternCombo, BassDrumPatternCombo};
    for (std::size_t k = 0; k < std::size(picks); ++k)
        settings.setValue(QLatin1String(PickKeys[k]), picks[k]->currentIndex());
    const auto panels = instrumentPanels();
    for (std::size_t k = 0; k < panels.size(); ++k) {
        settings.setValue(QLatin1String(InstrumentKeys[k]), panels[k]->Combo->currentIndex());
        settings.setValue(QLatin1String(VolumeKeys[k]), panels[k]->Volume->value());
    }
    settings.setValue(QLatin1String(TempoKey), TempoSpin->value());
    settings.setValue(QLatin1String(ChannelKey), ChannelSpin->value());
    settings.setValue(QLatin1String(ClickKey), CheckBox1->isChecked());
    settings.setValue(QLatin1String(IntroKey), IntroCheckBox->isChecked());
    settings.setValue(QLatin1String(MeterStepsKey), Rhythm->Meter.Steps);
    settings.setValue(QLatin1String(MeterUnitKey), Rhythm->Meter.Unit);
    settings.setValue(QLatin1String(TripletsKey), Rhythm->Meter.Triplets);
    if (const TMidiDevice* device = Devices ? Devices->Current() : nullptr) {
        settings.setValue(QLatin1String(DeviceKey), PlatformText(device->Name));
    }
}

// Each field only when the file has a value the control offers; the others stay as at start.
void TMainForm::restoreLastState() {
    if (!LetzterStand1 || !LetzterStand1->isChecked()) {
        return;
    }
    const QSettings settings = programSettings();
    QComboBox* picks[] = {HiHatPatternCombo, SnarePatternCombo, BassDrumPatternCombo};
    for (std::size_t k = 0; k < std::size(picks); ++k)
        if (auto index = storedNumber(settings, PickKeys[k], 0, picks[k]->count() - 1))
            picks[k]->setCurrentIndex(*index);
    // The grid after the picks: its edits are what played.
    for (std::size_t row = 0; row < std::size(RowKeys); ++row) {
        if (auto mask = storedNumber(settings, RowKeys[row].key, 0, 0xFFFF)) {
            (*Rhythm).*RowKeys[row].mask = static_cast<uint16_t>(*mask);
            fillPatternGrid(static_cast<uint16_t>(*mask), static_cast<int16_t>(row));
        }
    }
    const auto panels = instrumentPanels();
    for (std::size_t k = 0; k < panels.size(); ++k) {
        TInstrumentPanel* panel = panels[k];
        if (auto entry = storedNumber(settings, InstrumentKeys[k], 0, panel->Combo->count() - 1))
            panel->startOn(Instruments, *entry, *Rhythm);
        if (auto volume = storedNumber(settings, VolumeKeys[k], panel->Volume->minimum(),
                                       panel->Volume->maximum())) {
            panel->Volume->setValue(*volume);
            panel->moveVolume(*Rhythm);
        }
    }
    if (auto tempo = storedNumber(settings, TempoKey, TempoSpin->minimum(), TempoSpin->maximum()))
        TempoSpin->setValue(*tempo);
    if (auto channel = storedNumber(settings, ChannelKey, ChannelSpin->minimum(), ChannelSpin->maximum()))
        ChannelSpin->setValue(*channel);
    if (auto click = storedFlag(settings, ClickKey)) CheckBox1->setChecked(*click);
    if (auto intro = storedFlag(settings, IntroKey)) IntroCheckBox->setChecked(*intro);
    const auto steps = storedNumber(settings, MeterStepsKey, MinBarSteps, MaxBarSteps);
    const auto unit = storedNumber(settings, MeterUnitKey, 4, 16);
    if (steps && unit) {
        // What the menu could not have chosen plays as the plainest meter of its steps.
        setMeter(PlayableMeter({static_cast<int8_t>(*steps), static_cast<int8_t>(*unit),
                                storedFlag(settings, TripletsKey).value_or(false)}));
    }

    const QString device = settings.value(QLatin1String(DeviceKey)).toString();
    if (device.isEmpty() || !Devices) {
        return;
    }
    for (int i = 0; i < static_cast<int>(Devices->MidiDevices.size()); ++i) {
        const TMidiDevice* candidate = Devices->Device(i);
        if (candidate != nullptr && PlatformText(candidate->Name) == device) {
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
        QStringLiteral("Das Ausgabegerät \u201E%1\u201C ist nicht da; es spielt Gerät 0.").arg(device));
}
