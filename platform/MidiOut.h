// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// MIDI output and input services by device number, after the multimedia interface the
// program was written against. Devices are numbered from 0: the built-in synthesizer first,
// then every MIDI output port of the system. Product names and error texts are in the Windows
// ANSI code page (Windows-1252), like every Short text of the program.
#include "Messages.h"

#include <cstddef>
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

// The capabilities record: the product name, zero-terminated, starts 6 bytes in.
constexpr uint16_t MIDIOUTCAPS_SIZE = 274;
constexpr std::size_t MIDIOUTCAPS_NAME_OFFSET = 6;
constexpr std::size_t MAXPNAMELEN = 32;   // 31 characters and the terminator

uint16_t midiOutGetNumDevs();
MMRESULT midiOutGetDevCaps(uint16_t deviceId, uint8_t* caps, uint16_t size);
// callback, instance and flags are accepted for the signature's sake; no callback is ever made.
MMRESULT midiOutOpen(HMIDIOUT* handle, uint16_t deviceId, uintptr_t callback, uintptr_t instance,
                     uint32_t flags);
// message: low byte status, next byte first data byte, next byte second data byte.
MMRESULT midiOutShortMsg(HMIDIOUT handle, uint32_t message);
// As midiOutShortMsg, for a message that fell due `lateNs` before this call (a MIDI clock due
// between two ticks of the 1 ms timer): a device that places its messages in time (JACK, the
// built-in synthesizer) places it that much earlier, so such messages keep their exact spacing.
MMRESULT midiOutShortMsgLate(HMIDIOUT handle, uint32_t message, uint32_t lateNs);
// All notes off and all sound off on all 16 channels.
MMRESULT midiOutReset(HMIDIOUT handle);
MMRESULT midiOutClose(HMIDIOUT handle);
// Zero-terminated German text for any code, 0 included; cut to size - 1 bytes.
MMRESULT midiOutGetErrorText(MMRESULT code, char* text, uint16_t size);

// Asks the system's MIDI APIs again: a port whose server went away looks for itself again by
// name, and ports that appeared since are added after the last device. Returns the number of
// devices now. Waits for no server longer than 100 ms.
uint16_t midiOutRescan();
// Where a device's changes of state are posted: `message` with wParam = device number and
// lParam = the code its reset would answer now (0 when it is ready again). Window 0 stops it;
// what changes meanwhile (each device's latest) is posted to the next window as it registers.
void midiOutNotifyWindow(HWND window, uint32_t message);

MMRESULT midiInOpen(HMIDIIN* handle, uint16_t deviceId, uintptr_t callback, uintptr_t instance,
                    uint32_t flags);
MMRESULT midiInClose(HMIDIIN handle);
