// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The JACK side, a backend of SystemMidiOutput (JackMidiClient.cpp, with the client's worker):
// one client "BeatLoom MIDI" with one output port "BeatLoom Out", shared by every JACK device;
// the port is connected to the device that is being sent to. Calls into the server run on the
// client's own thread, so a stopped or frozen server never holds up the caller for more than
// 100 ms; when the server goes away the devices are gone until it is back.
#include "MidiOutputPort.h"

namespace platform {

MidiApi jackMidiApi();

}   // namespace platform
