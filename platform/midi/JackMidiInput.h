// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// "BeatLoom In" on the program's JACK client: each event stamped from its frame in the cycle
// (the cycle's start on the program's clock, as the output maps its frames). Dropped while our
// own "BeatLoom Out" is connected to it.
#include "MidiInputPort.h"

namespace platform {

MidiInputPort& jackMidiInput();

}   // namespace platform
