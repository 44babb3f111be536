// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// "BeatLoom In" on the program's ALSA sequencer client (AlsaMidiPorts.cpp): each event stamped
// by the sequencer on our own queue as it gets in. Events whose source is our own client (our
// output patched back) are dropped.
#include "MidiInputPort.h"

namespace platform {

MidiInputPort& alsaMidiInput();

}   // namespace platform
