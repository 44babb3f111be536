// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// MIDI output and input services by device number, after the multimedia interface the
// program was written against. Devices are numbered from 0: the built-in synthesizer first,
// then every MIDI output port of the system. Product names and error texts are in the Windows
// ANSI code page (Windows-1252), like every Short text of the program.
#include "platform/core/Messages.h"
#include "platform/midi/MidiOutputPort.h"

#include <cstddef>
#include <cstdint>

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
// The device's constant output latency: from a message's moment to its being heard (0 for an
// invalid handle).
uint64_t midiOutLatencyNs(HMIDIOUT handle);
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

namespace platform {

// Replaces the device list (tests use the recording device); the system's devices are otherwise
// enumerated on first use. Closes and drops the devices that were there. A rescan asks `apis`
// for ports not yet listed and adds them at the end.
void installMidiOutputPorts(std::vector<std::unique_ptr<MidiOutputPort>> ports,
                            std::vector<MidiApi> apis = {});
// Closes every open device (the program calls it when its windows go).
void closeAllMidiOutputPorts();
// The program's end, in this order: no device's change of state is reported from here on, from
// any thread; every device is closed; the threads that report are stopped where they can be (the
// ALSA watcher; the JACK worker may wait on a frozen server and is only cut off).
void endMidiOutput();

// The result text of a code that has none of its own, with the code at its "%1".
extern const char UnknownMidiResultText[];

}   // namespace platform
