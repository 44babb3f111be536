// SPDX-License-Identifier: GPL-3.0-or-later
#include "LastState.h"

#include "ProgramSettings.h"

#include <type_traits>

namespace {

// Carries the edit fields between the settings and a LastState, both ways. Reader and writer walk
// the same field table and pick a branch by the member's type at compile time: a meter uses three
// keys, an array one key per element, a single number or flag one key. The two walks must agree on
// keys and form, or a value written at the end of a run is not found again at the next start.
constexpr const char* DeviceKey = "LastState/Device";

// Tells std::array members from single values, so the walks can choose their branch at compile
// time.
template <typename T>
struct IsArray : std::false_type {};
template <typename E, std::size_t N>
struct IsArray<std::array<E, N>> : std::true_type {};

// One number or flag of a field: kept as it is where the file has none that fits.
template <typename T>
void readValue(const QSettings& settings, const char* key, T low, T high, T& value) {
    // Flags are stored as words rather than digits, so they need their own reader; low and high
    // play no part for them.
    if constexpr (std::is_same_v<T, bool>) {
        if (const auto flag = storedFlag(settings, key)) value = *flag;
    } else {
        // The number lies between two values of T, so the cast cannot change it.
        if (const auto number = storedNumber(settings, key, low, high)) value = static_cast<T>(*number);
    }
}

template <typename T>
void writeValue(QSettings& settings, const char* key, T value) {
    if constexpr (std::is_same_v<T, bool>) {
        settings.setValue(QLatin1String(key), value);
    } else {
        // Widened to int whatever the size of T, so the entry is plain digits that storedNumber
        // can parse.
        settings.setValue(QLatin1String(key), static_cast<int>(value));
    }
}

// The keys stand for steps, unit and triplets, in that order; writeLastState uses the same order.
void readMeter(const QSettings& settings, const std::array<const char*, EditRowCount>& keys, Meter& meter) {
    const auto steps = storedNumber(settings, keys[0], MinBarSteps, MaxBarSteps);
    const auto unit = storedNumber(settings, keys[1], 4, 16);
    // Steps and unit count only together: a stored unit of 32 is out of range, so the stored steps
    // are dropped too and the meter stays whole as it was. A missing triplet flag alone counts as
    // false.
    if (steps && unit) {
        // What the menu could not have chosen plays as the plainest meter of its steps.
        meter = PlayableMeter({static_cast<int8_t>(*steps), static_cast<int8_t>(*unit),
                               storedFlag(settings, keys[2]).value_or(false)});
    }
}

}   // namespace

LastState readLastState(const QSettings& settings, const LastStateRanges& ranges, const EditFields& start) {
    // Starting from a copy of start is what lets each read below simply skip a value that does not
    // fit.
    LastState s{start, settings.value(QLatin1String(DeviceKey)).toString()};
    forEachEditField([&](const auto& field) {
        using T = std::remove_cvref_t<decltype(s.fields.*field.Member)>;
        // A field without a first key is not kept; the writer skips it by the same test.
        if (!field.Keys[0]) return;
        T& value = s.fields.*field.Member;
        if constexpr (std::is_same_v<T, Meter>) {
            readMeter(settings, field.Keys, value);
        } else if constexpr (IsArray<T>::value) {
            // Each element has its own key and range, so one bad entry leaves its neighbours to be
            // read.
            for (std::size_t k = 0; k < value.size(); ++k)
                readValue(settings, field.Keys[k], (ranges.low.*field.Member)[k],
                          (ranges.high.*field.Member)[k], value[k]);
        } else if constexpr (std::is_integral_v<T>) {
            readValue(settings, field.Keys[0], ranges.low.*field.Member, ranges.high.*field.Member, value);
        }
    });
    return s;
}

void writeLastState(QSettings& settings, const LastState& s) {
    forEachEditField([&](const auto& field) {
        using T = std::remove_cvref_t<decltype(s.fields.*field.Member)>;
        if (!field.Keys[0]) return;
        const T& value = s.fields.*field.Member;
        if constexpr (std::is_same_v<T, Meter>) {
            settings.setValue(QLatin1String(field.Keys[0]), int(value.Steps));
            settings.setValue(QLatin1String(field.Keys[1]), int(value.Unit));
            settings.setValue(QLatin1String(field.Keys[2]), value.Triplets);
        } else if constexpr (IsArray<T>::value) {
            for (std::size_t k = 0; k < value.size(); ++k) writeValue(settings, field.Keys[k], value[k]);
        } else if constexpr (std::is_integral_v<T>) {
            writeValue(settings, field.Keys[0], value);
        }
    });
    // With no device the key is not touched, so a name stored by an earlier run remains.
    if (!s.device.isEmpty()) settings.setValue(QLatin1String(DeviceKey), s.device);
}
