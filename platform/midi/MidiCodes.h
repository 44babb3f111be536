// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The result codes and handles of the MIDI services (platform/devices/MidiOut.h), which every
// device behind them answers in.
#include <cstdint>

using MMRESULT = uint16_t;
using HMIDIOUT = uint16_t;
using HMIDIIN = uint16_t;

// Result codes. 0 is success; every code has a German text (midiOutGetErrorText).
enum : MMRESULT {
    MMSYSERR_NOERROR = 0,
    MMSYSERR_ERROR = 1,         // unspecified failure
    MMSYSERR_BADDEVICEID = 2,   // device number out of range
    MMSYSERR_NOTENABLED = 3,
    MMSYSERR_ALLOCATED = 4,   // device already in use
    MMSYSERR_INVALHANDLE = 5,
    MMSYSERR_NODRIVER = 6,
    MMSYSERR_NOMEM = 7,
    MMSYSERR_INVALPARAM = 11,
    MIDIERR_NOSOUNDFONT = 64,   // built-in synthesizer: no General MIDI SoundFont found
    MIDIERR_NOAUDIO = 65,       // built-in synthesizer: no audio output could be opened
    MIDIERR_PORTFAILED = 66,    // a system MIDI port could not be opened
    MIDIERR_PORTGONE = 67,      // the port's server (JACK) or the port itself went away
    MIDIERR_OUTPUTLOST = 68,    // built-in synthesizer: its audio output failed; reconnecting
    MIDIERR_CONNECTING = 69,    // built-in synthesizer: still connecting to the audio output
    MIDIERR_QUEUEFULL = 70,     // the device takes no more messages just now; one was dropped
};
