// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/MidiDevice.h"

#include <cstring>

// Packs notes, real-time bytes and song positions into 32-bit short messages and hands them to the
// platform's midiOut calls through each device's Handle. The table opens devices in slot order, so
// that a slot's index is also its device number, and sends notes to whichever slot CurrentDevice
// names. Where no device stands there, notes are dropped.
uint32_t NoteOnMessage(uint16_t channel, uint16_t note, uint16_t velocity) {
    // Channel 1, note 60, velocity 100 gives 0x643C90: status 0x90 in the low byte, then note,
    // then velocity.
    return uint32_t{velocity} * 65536u + ((uint32_t{note} * 256u) % 65536u) + channel + 0x90u - 1u;
}

uint32_t SongPositionMessage(uint16_t sixteenths) {
    // Position 200 splits into low bits 72 and high bits 1, giving 0x0148F2.
    return 0xF2u | (uint32_t{sixteenths} & 0x7Fu) << 8 | (uint32_t{sixteenths} >> 7 & 0x7Fu) << 16;
}

bool IsValidNoteOn(int channel, int note, int velocity) {
    return channel >= 1 && channel <= 16 && note >= 0 && note <= 127 && velocity >= 0 && velocity <= 127;
}

MMRESULT TMidiDevice::Open(uint16_t deviceNumber) {
    std::memset(Caps, 0, sizeof Caps);
    midiOutGetDevCaps(deviceNumber, Caps, MIDIOUTCAPS_SIZE);
    const char* name = reinterpret_cast<const char*>(Caps + MIDIOUTCAPS_NAME_OFFSET);
    // The record may lack a terminator: never read past it, and keep at most 255 bytes.
    const std::size_t room = sizeof Caps - MIDIOUTCAPS_NAME_OFFSET;
    Name.assign(name, strnlen(name, room < 255 ? room : 255));
    OpenResult = midiOutOpen(&Handle, deviceNumber, 0, 0, 0);
    return OpenResult;
}

void TMidiDevice::NoteOn(int16_t channel, int16_t note, int16_t velocity, uint32_t lateNs) {
    // Tested while still signed: the casts below would turn -1 into 65535.
    if (!IsValidNoteOn(channel, note, velocity)) return;
    const uint32_t message = NoteOnMessage(static_cast<uint16_t>(channel), static_cast<uint16_t>(note),
                                           static_cast<uint16_t>(velocity));
    if (lateNs == 0)
        midiOutShortMsg(Handle, message);
    else
        midiOutShortMsgLate(Handle, message, lateNs);
}

void TMidiDevice::RealTime(uint8_t status, uint32_t lateNs) {
    // Lower status bytes are channel or system common messages, not the one-byte real-time kind.
    if (status < 0xF8) return;
    if (lateNs == 0)
        midiOutShortMsg(Handle, status);
    else
        midiOutShortMsgLate(Handle, status, lateNs);
}

void TMidiDevice::SongPosition(uint16_t sixteenths) {
    midiOutShortMsg(Handle, SongPositionMessage(sixteenths));
}

MMRESULT TMidiDevice::Reset() {
    // After Close the handle is invalid but OpenResult is still 0, so the call goes on to the
    // platform, which rejects it.
    if (Handle == InvalidHandle && OpenResult != MMSYSERR_NOERROR) return OpenResult;
    return midiOutReset(Handle);
}

void TMidiDevice::Close() {
    if (Handle == InvalidHandle) return;
    midiOutClose(Handle);
    // Makes a second Close do nothing.
    Handle = InvalidHandle;
}

void MidiDeviceTable::Init() {
    DeviceCount = midiOutGetNumDevs();
    CurrentDevice = NoDeviceSelected;
}

MMRESULT MidiDeviceTable::AddAndOpen() {
    // Taken before push_back, so it is the new slot's index. A device that fails to open keeps its
    // slot, which keeps later indices equal to device numbers.
    const auto number = static_cast<uint16_t>(MidiDevices.size());
    MidiDevices.push_back(std::make_unique<TMidiDevice>());
    return MidiDevices.back()->Open(number);
}

TMidiDevice* MidiDeviceTable::Device(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= MidiDevices.size()) return nullptr;
    return MidiDevices[static_cast<std::size_t>(index)].get();
}

TMidiDevice* MidiDeviceTable::Current() { return Device(CurrentDevice); }

void MidiDeviceTable::NoteOn(int16_t channel, int16_t note, int16_t velocity) {
    if (TMidiDevice* device = Current()) device->NoteOn(channel, note, velocity);
}

MMRESULT MidiDeviceTable::SelectAndReset(int16_t k) {
    // Stored even when no device stands at k; notes then go nowhere until another selection.
    CurrentDevice = k;
    TMidiDevice* device = Current();
    return device ? device->Reset() : MMRESULT{MMSYSERR_BADDEVICEID};
}

void MidiDeviceTable::CloseAll() {
    for (auto& device : MidiDevices) device->Close();
}

std::string MidiResultText(MMRESULT code) {
    char text[255] = {};
    midiOutGetErrorText(code, text, sizeof text);
    return std::string(text, strnlen(text, sizeof text));
}
