// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/devices/MidiOut.h"
#include "platform/midi/MidiOutputPort.h"
#include "platform/midi/SystemMidiPorts.h"
#include "tests/support/RecordingDevices.h"
#include "tests/support/RecordingMidiOutput.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <stdexcept>
#include <string>

using namespace platform;

namespace {

// The buffer starts out as 0xAA bytes, so the name reads back correctly only if midiOutGetDevCaps
// writes the terminating zero itself; zeroed memory would hide a missing one. The result holds the
// raw bytes of the device's code page, not UTF-8.
std::string capsName(uint16_t device) {
    uint8_t caps[MIDIOUTCAPS_SIZE];
    std::memset(caps, 0xAA, sizeof caps);
    EXPECT_EQ(midiOutGetDevCaps(device, caps, MIDIOUTCAPS_SIZE), MMSYSERR_NOERROR);
    return std::string(reinterpret_cast<const char*>(caps + MIDIOUTCAPS_NAME_OFFSET));
}

// The 'x' filling makes the caller depend on the terminator the service writes. `size` is passed
// on as the buffer's length, so it must not exceed the 256 bytes of `text`.
std::string errorText(MMRESULT code, uint16_t size = 255) {
    char text[256];
    std::memset(text, 'x', sizeof text);
    EXPECT_EQ(midiOutGetErrorText(code, text, size), MMSYSERR_NOERROR);
    return std::string(text);
}

// The names are captured by value, so the listing can be asked for repeatedly after the argument
// is gone. The port function builds a recording port for whatever name it gets, without looking it
// up in the list.
MidiApi fakeApi(std::vector<std::string> names) {
    return {[names] { return names; },
            [](const std::string& name) -> std::unique_ptr<MidiOutputPort> {
                return std::make_unique<RecordingMidiOutput>(name);
            }};
}

// The listing throws as a machine without a sequencer would. The second function throws too, so no
// port can come from this API by any route.
MidiApi failingApi() {
    return {
        []() -> std::vector<std::string> { throw std::runtime_error("no /dev/snd/seq"); },
        [](const std::string&) -> std::unique_ptr<MidiOutputPort> { throw std::logic_error("never asked"); }};
}

// Each port is moved out of its collected entry in the order collected; that order becomes the
// device numbers. The installation belongs to the whole process, so every case counts on it
// replacing the ports of the case before.
void installCollected(const std::vector<MidiApi>& apis) {
    std::vector<std::unique_ptr<MidiOutputPort>> ports;
    for (auto& listed : collectMidiOutputPorts(apis)) ports.push_back(std::move(listed.port));
    installMidiOutputPorts(std::move(ports));
}

// Reads the names back through the numbered services, so a comparison covers the count, the order
// and the cut of the names at once.
std::vector<std::string> installedNames() {
    std::vector<std::string> names;
    for (uint16_t i = 0; i < midiOutGetNumDevs(); ++i) names.push_back(capsName(i));
    return names;
}

}   // namespace

struct EnumerationCase {
    const char* what;
    std::vector<MidiApi> apis;
    std::vector<std::string> expected;
};

TEST(MidiOutEnumeration, SubstitutedApis) {
    // 47 characters long; the first 31 end in "28:0 an", which is all the device name may keep.
    const std::string longName = "Roland Integra-7 MIDI 1 28:0 and then some more";
    std::vector<std::string> many;
    // Sorted as text, "Port 10" would come before "Port 2", so an ordering by name instead of by
    // API would show.
    for (int i = 0; i < 40; ++i) many.push_back("Port " + std::to_string(i));
    const EnumerationCase cases[] = {
        {"first API fails", {failingApi(), fakeApi({"jack:out"})}, {"jack:out"}},
        {"second API fails", {fakeApi({"Midi Through Port-0"}), failingApi()}, {"Midi Through Port-0"}},
        {"both fail", {failingApi(), failingApi()}, {}},
        {"many ports, in API order",
         {fakeApi(many), fakeApi({"last"})},
         [&] {
             // The second API's port follows all 40 of the first and so gets number 40.
             auto all = many;
             all.push_back("last");
             return all;
         }()},
        {"name longer than 31 characters", {fakeApi({longName})}, {longName.substr(0, 31)}},
        {"name of exactly 31 characters", {fakeApi({std::string(31, 'N')})}, {std::string(31, 'N')}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        installCollected(c.apis);
        EXPECT_EQ(installedNames(), c.expected);
    }
}

TEST(MidiOutEnumeration, NamesAreInTheAnsiCodePage) {
    testsupport::installRecordingDevices({{"Käse-Synth"}});
    // The two UTF-8 bytes of ä become the single byte E4. The escape ends there because 's' is no
    // hexadecimal digit.
    EXPECT_EQ(capsName(0), "K\xE4se-Synth");
}

class MidiOutServices : public ::testing::Test {
protected:
    // Device 0 opens normally, device 1 is set to fail with MIDIERR_PORTFAILED. `first` is a plain
    // pointer to device 0's recorder, which the fixture does not delete.
    void SetUp() override {
        first = testsupport::installRecordingDevices({{"A"}, {"B", MIDIERR_PORTFAILED}})[0];
    }
    RecordingMidiOutput* first = nullptr;
};

TEST_F(MidiOutServices, OpenSendAndResetReachTheDevice) {
    ASSERT_EQ(midiOutGetNumDevs(), 2);
    HMIDIOUT h = 0;
    ASSERT_EQ(midiOutOpen(&h, 0, 0, 0, 0), MMSYSERR_NOERROR);
    EXPECT_NE(h, 0);
    // The status is in the lowest byte: 0x99 is a note-on for the tenth channel, then key 0x2A
    // (42) and velocity 0x7F (127).
    EXPECT_EQ(midiOutShortMsg(h, 0x007F2A99), MMSYSERR_NOERROR);
    EXPECT_EQ(midiOutReset(h), MMSYSERR_NOERROR);
    const auto sent = first->messages();
    // Still one message after the reset: a reset reaches the device as a call of its own, counted
    // separately, not as a message.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].message, 0x007F2A99u);
    EXPECT_GT(sent[0].monotonicNs, 0u);
    EXPECT_EQ(first->resetCount(), 1);
    // The first handle has not been closed, so the same device cannot be opened a second time.
    EXPECT_EQ(midiOutOpen(&h, 0, 0, 0, 0), MMSYSERR_ALLOCATED);
}

TEST_F(MidiOutServices, FailedOpenGivesTheDevicesCodeAndNoHandle) {
    // Preset to a value other than zero, so that the zero below must have been written by the
    // failed open.
    HMIDIOUT h = 77;
    EXPECT_EQ(midiOutOpen(&h, 1, 0, 0, 0), MIDIERR_PORTFAILED);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(midiOutShortMsg(h, 0x007F2A99), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(midiOutReset(h), MMSYSERR_INVALHANDLE);
}

TEST_F(MidiOutServices, DeviceNumbersOutOfRange) {
    uint8_t caps[MIDIOUTCAPS_SIZE];
    HMIDIOUT h = 0;
    // Two devices are installed, numbers 0 and 1, so 2 is the first number past the end.
    EXPECT_EQ(midiOutGetDevCaps(2, caps, MIDIOUTCAPS_SIZE), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(midiOutOpen(&h, 2, 0, 0, 0), MMSYSERR_BADDEVICEID);
    // The highest 16-bit number stands for no default device here; it is refused just as 2 is.
    EXPECT_EQ(midiOutOpen(&h, 0xFFFF, 0, 0, 0), MMSYSERR_BADDEVICEID);
    // No open succeeded in this test, so 3 cannot be a handle.
    EXPECT_EQ(midiOutShortMsg(3, 0x90), MMSYSERR_INVALHANDLE);
    EXPECT_TRUE(first->messages().empty());
}

TEST_F(MidiOutServices, SmallCapsBufferIsNotOverrun) {
    uint8_t caps[12];
    std::memset(caps, 0xAA, sizeof caps);
    // The service is told 10 of the 12 bytes. The name begins at byte 6, which leaves four bytes:
    // enough for "A" and its zero.
    EXPECT_EQ(midiOutGetDevCaps(0, caps, 10), MMSYSERR_NOERROR);
    EXPECT_EQ(caps[6], 'A');
    EXPECT_EQ(caps[7], 0);
    // Byte 10 is the first one past the stated size and must keep its filling.
    EXPECT_EQ(caps[10], 0xAA);
}

TEST(MidiOutErrorText, EveryCodeHasItsOwnGermanText) {
    // 9999 is none of the named codes: an unknown code must get a text too, and not one borrowed
    // from a known code.
    const MMRESULT codes[] = {MMSYSERR_NOERROR,
                              MMSYSERR_ERROR,
                              MMSYSERR_BADDEVICEID,
                              MMSYSERR_NOTENABLED,
                              MMSYSERR_ALLOCATED,
                              MMSYSERR_INVALHANDLE,
                              MMSYSERR_NODRIVER,
                              MMSYSERR_NOMEM,
                              MMSYSERR_INVALPARAM,
                              MIDIERR_NOSOUNDFONT,
                              MIDIERR_NOAUDIO,
                              MIDIERR_PORTFAILED,
                              9999};
    std::set<std::string> seen;
    for (MMRESULT code : codes) {
        SCOPED_TRACE(code);
        const std::string text = errorText(code);
        EXPECT_FALSE(text.empty());
        // insert reports false in `second` when the set already holds the text.
        EXPECT_TRUE(seen.insert(text).second) << "text shared with another code: " << text;
    }
    EXPECT_NE(errorText(MIDIERR_NOSOUNDFONT).find("SoundFont"), std::string::npos);
    EXPECT_NE(errorText(MIDIERR_NOAUDIO).find("Audioausgabe"), std::string::npos);
    EXPECT_NE(errorText(MMSYSERR_BADDEVICEID).find("Ger\xE4tenummer"), std::string::npos);
}

TEST(MidiOutErrorText, CutToTheBuffer) {
    // The size counts the terminator: 6 bytes hold five characters and the zero.
    EXPECT_EQ(errorText(MIDIERR_NOSOUNDFONT, 6), "Keine");
    // One byte has room for the terminator alone; that still counts as success, with an empty
    // text.
    char one[1] = {'x'};
    EXPECT_EQ(midiOutGetErrorText(MMSYSERR_NOERROR, one, 1), MMSYSERR_NOERROR);
    EXPECT_EQ(one[0], '\0');
    EXPECT_EQ(midiOutGetErrorText(MMSYSERR_NOERROR, nullptr, 10), MMSYSERR_INVALPARAM);
}
