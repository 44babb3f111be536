// SPDX-License-Identifier: GPL-3.0-or-later
#include "LastState.h"

#include "ProgramSettings.h"

namespace {

constexpr const char* PickKeys[] = {"LastState/HiHatPick", "LastState/SnarePick", "LastState/BassDrumPick"};
constexpr const char* MaskKeys[] = {"LastState/HiHatSteps", "LastState/SnareSteps", "LastState/BassDrumSteps",
                                    "LastState/Accomp1Steps", "LastState/Accomp2Steps"};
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

template <typename T>
void put(QSettings& settings, const char* key, const std::optional<T>& value) {
    if (value) settings.setValue(QLatin1String(key), *value);
}

}   // namespace

TLastState readLastState(const QSettings& settings, const TLastStateRanges& ranges) {
    TLastState s;
    for (std::size_t k = 0; k < s.patternPicks.size(); ++k)
        s.patternPicks[k] = storedNumber(settings, PickKeys[k], 0, ranges.patternPicks[k] - 1);
    for (std::size_t row = 0; row < s.masks.size(); ++row)
        if (const auto mask = storedNumber(settings, MaskKeys[row], 0, 0xFFFF))
            s.masks[row] = static_cast<uint16_t>(*mask);
    for (std::size_t k = 0; k < s.instruments.size(); ++k) {
        s.instruments[k] = storedNumber(settings, InstrumentKeys[k], 0, ranges.instruments[k] - 1);
        s.volumes[k] = storedNumber(settings, VolumeKeys[k], ranges.volumeLow, ranges.volumeHigh);
    }
    s.tempo = storedNumber(settings, TempoKey, ranges.tempoLow, ranges.tempoHigh);
    s.channel = storedNumber(settings, ChannelKey, ranges.channelLow, ranges.channelHigh);
    s.click = storedFlag(settings, ClickKey);
    s.intro = storedFlag(settings, IntroKey);
    const auto steps = storedNumber(settings, MeterStepsKey, MinBarSteps, MaxBarSteps);
    const auto unit = storedNumber(settings, MeterUnitKey, 4, 16);
    if (steps && unit) {
        // What the menu could not have chosen plays as the plainest meter of its steps.
        s.meter = PlayableMeter({static_cast<int8_t>(*steps), static_cast<int8_t>(*unit),
                                 storedFlag(settings, TripletsKey).value_or(false)});
    }
    s.device = settings.value(QLatin1String(DeviceKey)).toString();
    return s;
}

void writeLastState(QSettings& settings, const TLastState& s) {
    for (std::size_t row = 0; row < s.masks.size(); ++row) put(settings, MaskKeys[row], s.masks[row]);
    for (std::size_t k = 0; k < s.patternPicks.size(); ++k) put(settings, PickKeys[k], s.patternPicks[k]);
    for (std::size_t k = 0; k < s.instruments.size(); ++k) {
        put(settings, InstrumentKeys[k], s.instruments[k]);
        put(settings, VolumeKeys[k], s.volumes[k]);
    }
    put(settings, TempoKey, s.tempo);
    put(settings, ChannelKey, s.channel);
    put(settings, ClickKey, s.click);
    put(settings, IntroKey, s.intro);
    if (s.meter) {
        settings.setValue(QLatin1String(MeterStepsKey), int(s.meter->Steps));
        settings.setValue(QLatin1String(MeterUnitKey), int(s.meter->Unit));
        settings.setValue(QLatin1String(TripletsKey), s.meter->Triplets);
    }
    if (!s.device.isEmpty()) settings.setValue(QLatin1String(DeviceKey), s.device);
}
