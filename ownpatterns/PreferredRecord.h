// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The own-pattern file's record: 288 bytes, the name as a short text in a 256-byte field, then
// the sixteen 16-bit fields little-endian.
#include "TPreferred.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

constexpr std::size_t PreferredRecordSize = 288;
using PreferredRecord = std::array<std::uint8_t, PreferredRecordSize>;

// The bytes after the name are zero.
PreferredRecord encodePreferred(const TPreferred& entry);
// Checks no value: whatever the record holds is taken.
TPreferred decodePreferred(std::span<const std::uint8_t, PreferredRecordSize> record);
// False for a record that cannot have been written as an own pattern: its name, as long as its
// length byte says, runs into a zero byte, which no name holds (a name is typed text, and a
// short text never carries one). Every other value may come from a file made elsewhere.
bool holdsOwnPattern(std::span<const std::uint8_t, PreferredRecordSize> record);
