// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// TMidiDevice: one MIDI output device of the platform (opened once, never closed during the
// run, product name kept for the device menu, note-ons sent to it); MidiDeviceTable: the
// table MidiDevices with DeviceCount and CurrentDevice, which the main window owns; and
// MidiResultText, the text ShowResult puts into the status line for a result code.
#include "platform/devices/MidiOut.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TMidiDevice {
public:
    uint8_t Caps[MIDIOUTCAPS_SIZE] = {};
    std::string Name;                         // product name, at most 255 bytes
    HMIDIOUT Handle = InvalidHandle;          // written by Open
    MMRESULT OpenResult = MMSYSERR_NOERROR;   // what the open answered

    // Queries the capabilities into Caps, takes Name from them and opens the device.
    // Returns the open's result code (0 when opened).
    MMRESULT Open(uint16_t deviceNumber);
    // One note-on. Sends nothing when a value is outside MIDI's range (channel 1..16,
    // note 0..127, velocity 0..127), so "no Instrument" (999) never reaches a device. lateNs:
    // how long ago it fell due (a step on a followed timeline); the device places it there.
    void NoteOn(int16_t channel, int16_t note, int16_t velocity, uint32_t lateNs = 0);
    // A one-byte system real-time message (status 0xF8..0xFF), such as a MIDI clock's. lateNs:
    // how long ago it fell due (a clock due between two passes); the device places it there.
    void RealTime(uint8_t status, uint32_t lateNs = 0);
    // Song Position Pointer: where a receiver continues, in MIDI beats (sixteenths, our steps),
    // 14 bits; higher bits are dropped.
    void SongPosition(uint16_t sixteenths);
    // How long after its moment a message is heard there (JACK: a period and 1 ms).
    uint64_t OutputLatencyNs() const { return midiOutLatencyNs(Handle); }
    // midiOutReset on Handle: the device falls silent. Returns the platform's result code; a
    // device that could not open answers with the open's code, which says why it is silent.
    MMRESULT Reset();
    void Close();

    // No device: what the platform's open leaves when it fails, and rejects.
    static constexpr HMIDIOUT InvalidHandle = 0;
};

// The note-on message in the platform's short-message packing:
// velocity x 65536 + ((note x 256) mod 65536) + channel + 0x90 - 1, as unsigned 32-bit.
uint32_t NoteOnMessage(uint16_t channel, uint16_t note, uint16_t velocity);
// The Song Position Pointer message: 0xF2, then the 14-bit position's low and high 7 bits.
uint32_t SongPositionMessage(uint16_t sixteenths);
// True when channel, note and velocity make a well-formed note-on.
bool IsValidNoteOn(int channel, int note, int velocity);

// One slot per device the system reports (the table grows with the devices).
class MidiDeviceTable {
public:
    std::vector<std::unique_ptr<TMidiDevice>> MidiDevices;
    uint16_t DeviceCount = 0;
    int16_t CurrentDevice = NoDeviceSelected;

    static constexpr int16_t NoDeviceSelected = 99;

    // Start-up's first steps: DeviceCount := midiOutGetNumDevs(), CurrentDevice := 99.
    void Init();
    // Start-up's loop body: a new TMidiDevice in the next slot, opened with device number
    // i = its slot index. Returns the open's result (for ShowResult); device(i) gives the Name.
    MMRESULT AddAndOpen();
    // The device at CurrentDevice, nullptr when none stands there (no devices, or 99).
    TMidiDevice* Current();
    TMidiDevice* Device(int index);
    // NoteOn to the current device; nothing when there is none.
    void NoteOn(int16_t channel, int16_t note, int16_t velocity);
    // Selects index k as the device menu's entries do and resets that device. Returns the reset's result, or
    // MMSYSERR_BADDEVICEID (nothing reset) when no device stands at k.
    MMRESULT SelectAndReset(int16_t k);
    // Closes every opened device (at the end of the program).
    void CloseAll();
};

// The platform's text for a MIDI result code (buffer of 255, so at most 254 characters).
std::string MidiResultText(MMRESULT code);
