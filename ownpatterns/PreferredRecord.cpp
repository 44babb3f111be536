// SPDX-License-Identifier: GPL-3.0-or-later
#include "PreferredRecord.h"

#include <algorithm>

namespace {

// The name field is one length byte plus up to 255 characters, so the numbers start at offset 256
// and, sixteen times two bytes, end at 288.
constexpr std::size_t NameField = 256;

void put16(PreferredRecord& record, std::size_t& offset, std::uint16_t value) {
    record[offset++] = static_cast<std::uint8_t>(value & 0xFF);
    record[offset++] = static_cast<std::uint8_t>(value >> 8);
}

template <typename T>
void get16(std::span<const std::uint8_t, PreferredRecordSize> record, std::size_t& offset, T& field) {
    // The low byte comes first: the bytes 0x2C 0x01 give 0x2C | 0x100 = 300.
    const auto value = static_cast<std::uint16_t>(record[offset] | (record[offset + 1] << 8));
    // The cast restores negative values: -1 is stored as FF FF, read as 65535 and is -1 again in a
    // signed field.
    field = static_cast<T>(value);
    offset += 2;
}

// The sixteen 16-bit fields in record order, for both directions.
template <typename Entry, typename Visit>
void eachField(Entry& e, Visit&& visit) {
    // Encoding and decoding both walk this list, so changing its order would misread files already
    // written.
    visit(e.SnarePattern);
    visit(e.HiHatPattern);
    visit(e.BassDrumPattern);
    visit(e.Accomp1Pattern);
    visit(e.Accomp2Pattern);
    visit(e.SnarePatternIndex);
    visit(e.HiHatPatternIndex);
    visit(e.BassDrumPatternIndex);
    visit(e.Reserved1);
    visit(e.Reserved2);
    visit(e.HiHatInstrument);
    visit(e.SnareInstrument);
    visit(e.BassDrumInstrument);
    visit(e.Accomp1Instrument);
    visit(e.Accomp2Instrument);
    visit(e.Tempo);
}

}   // namespace

PreferredRecord encodePreferred(const TPreferred& entry) {
    PreferredRecord record{};
    // One length byte counts to 255 at most; a longer name is cut there, which also keeps the copy
    // off the numbers.
    const std::size_t length = std::min<std::size_t>(entry.Name.size(), NameField - 1);
    record[0] = static_cast<std::uint8_t>(length);
    std::copy_n(entry.Name.begin(), length, record.begin() + 1);
    std::size_t offset = NameField;
    eachField(entry, [&](auto value) { put16(record, offset, static_cast<std::uint16_t>(value)); });
    return record;
}

TPreferred decodePreferred(std::span<const std::uint8_t, PreferredRecordSize> record) {
    TPreferred entry;
    entry.Name.assign(reinterpret_cast<const char*>(record.data()) + 1, record[0]);
    std::size_t offset = NameField;
    eachField(entry, [&](auto& field) { get16(record, offset, field); });
    return entry;
}

bool holdsOwnPattern(std::span<const std::uint8_t, PreferredRecordSize> record) {
    // Even length 255 ends at byte 255, inside the name field. An empty name has no byte to search
    // and passes.
    const auto name = record.subspan(1, record[0]);
    return std::find(name.begin(), name.end(), std::uint8_t{0}) == name.end();
}
