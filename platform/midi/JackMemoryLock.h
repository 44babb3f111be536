// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// On a realtime server JACK 1's library locks the whole process into memory when a client
// activates (mlockall with MCL_CURRENT | MCL_FUTURE, from jack_activate): for a program with
// windows, a SoundFont and PulseAudio's shared memory pools that is most of a gigabyte, and what
// it brings in stays resident. A MIDI port's process callback needs far less: its code, the
// server's shared memory, the stack of the JACK thread and the objects it reads.
// So the program answers that call itself: its own mlockall (JackLockInterposer.cpp, built into
// each executable, which comes before every library in the lookup) only notes it on a thread inside a JackLockScope, and
// lockRealtimeMemory() then locks what the port uses. Every other caller, such as FluidSynth's
// own JACK driver, gets the real mlockall and keeps its MCL_FUTURE.
#include <jack/types.h>

#include <cstdint>
#include <vector>

namespace platform {

struct MemoryRange {
    uintptr_t begin = 0;
    uintptr_t end = 0;
};

// While one lives, a whole-process lock asked for on this thread is only noted.
class JackLockScope {
public:
    JackLockScope();
    ~JackLockScope();
    JackLockScope(const JackLockScope&) = delete;
    JackLockScope& operator=(const JackLockScope&) = delete;
    // Whether the JACK library asked to lock the whole process meanwhile.
    bool lockAsked() const;
};

// For the program's mlockall (JackLockInterposer.cpp, in every executable): true, and noted,
// when the call came on a thread inside a JackLockScope.
bool noteWholeProcessLock();

// After jack_activate of a client whose library asked for the lock: locks the code the process
// callback runs, the server's shared memory, the stack of `client`'s thread and `keep`.
void lockRealtimeMemory(jack_client_t* client, const std::vector<MemoryRange>& keep);

}   // namespace platform
