// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The ALSA sequencer side, a backend of SystemMidiOutput: one client "BeatLoom" with one output
// port "BeatLoom Out", shared by every ALSA device; the port is connected to the device that is
// being sent to. A port that leaves is told through the device's status reporter, and taken
// again when one of its name appears.
#include "MidiOutputPort.h"

namespace platform {

MidiApi alsaMidiApi();
// Ends the watcher of the system's announcements (at the program's end; also done at exit).
void stopAlsaWatcher();

}   // namespace platform
