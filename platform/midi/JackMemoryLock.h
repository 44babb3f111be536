// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// On a realtime server JACK's library locks the whole process into memory (mlockall) when a
// client activates: for a program with windows and a SoundFont that is most of a gigabyte, and
// it stays resident. A MIDI port's process callback needs far less locked: its code, the
// server's shared memory, the stacks of the JACK threads and the objects it reads. This keeps
// those (and whatever the program had locked before) and unlocks the rest.
#include <jack/types.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

struct MemoryRange {
    uintptr_t begin = 0;
    uintptr_t end = 0;
};

// The mappings of this process that are locked now (from /proc/self/smaps).
std::vector<MemoryRange> lockedMappings();

// To be called right after jack_activate, with lockedMappings() from just before it. When the
// library locked the whole process, only `lockedBefore`, the realtime part of `client` and
// `keep` stay locked. Returns whether it unlocked anything.
bool keepOnlyRealtimeMemoryLocked(const std::vector<MemoryRange>& lockedBefore, jack_client_t* client,
                                  const std::vector<MemoryRange>& keep);

}   // namespace platform
