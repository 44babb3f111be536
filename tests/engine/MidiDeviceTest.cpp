// SPDX-License-Identifier: GPL-3.0-or-later
#include "DeviceTable.h"
#include "platform/core/MonotonicClock.h"
#include "platform/devices/MidiOut.h"

#include <gtest/gtest.h>

// Checks how MIDI messages are packed and how the device table routes them, using recording
// outputs in place of real ports. The fixture's install() puts fake ports into the platform, opens
// them through the table and wipes what they recorded, so a test reads back just its own traffic.
// Calls then go in through the table or its current device, and the assertions look at the
// recorder behind it. The port list is shared by the whole process, so it is emptied after each
// fixture test.
TEST(NoteOnMessage, PacksStatusNoteVelocityLowToHigh) {
    struct Case {
        uint16_t channel, note, velocity;
        uint32_t message;
    };
    for (const Case& c :
         {Case{10, 42, 127, 0x007F2A99}, Case{10, 38, 127, 0x007F2699}, Case{10, 36, 127, 0x007F2499},
          Case{10, 37, 127, 0x007F2599}, Case{1, 60, 100, 0x00643C90}, Case{16, 36, 0, 0x0000249F},
          // Out of range the packing still follows the formula; NoteOn
          // never sends such a message.
          Case{10, 999, 127, 0x007FE799}})
        EXPECT_EQ(NoteOnMessage(c.channel, c.note, c.velocity), c.message)
            << c.channel << " " << c.note << " " << c.velocity;
}

// 0xF2, then the position's low seven bits, then the next seven; what lies above is dropped.
TEST(SongPositionMessage, PacksFourteenBitsLowFirst) {
    // 300 is 2 * 128 + 44, so the low seven bits give 0x2C, the next seven give 0x02, and the
    // message is 0x022CF2. 16383 fills both data bytes with 0x7F; 16384 needs a fifteenth bit and
    // wraps to position 0.
    struct Case {
        uint16_t sixteenths;
        uint32_t message;
    };
    for (const Case& c : {Case{0, 0x0000F2}, Case{1, 0x0001F2}, Case{127, 0x007FF2}, Case{128, 0x0100F2},
                          Case{300, 0x022CF2}, Case{16383, 0x7F7FF2}, Case{16384, 0x0000F2}})
        EXPECT_EQ(SongPositionMessage(c.sixteenths), c.message) << c.sixteenths;
}

class MidiDeviceTest : public ::testing::Test {
protected:
    // Devices beyond the given names are called "Device " plus their index, so install(7) yields
    // "Device 0" to "Device 6".
    void install(int count, std::vector<std::string> names = {}) {
        std::vector<testsupport::RecordingDevice> specs;
        for (int i = 0; i < count; ++i)
            specs.push_back({i < int(names.size()) ? names[std::size_t(i)] : "Device " + std::to_string(i)});
        devices = testsupport::installRecordingDevices(specs);
        openAll(table);
        // Clearing comes after openAll, so anything recorded while opening cannot count towards a
        // test's message totals.
        for (auto* d : devices) d->clear();
    }
    // Without this the next test would start with this test's ports still installed.
    void TearDown() override { platform::installMidiOutputPorts({}); }

    std::vector<platform::RecordingMidiOutput*> devices;
    MidiDeviceTable table;
};

TEST_F(MidiDeviceTest, NoteOnReachesTheCurrentDeviceInThePacking) {
    install(1);
    table.NoteOn(10, 42, 127);
    table.NoteOn(1, 60, 100);
    table.NoteOn(16, 36, 0);
    const auto sent = devices[0]->messages();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].message, 0x007F2A99u);
    EXPECT_EQ(sent[1].message, 0x00643C90u);
    EXPECT_EQ(sent[2].message, 0x0000249Fu);
}

TEST_F(MidiDeviceTest, ValuesOutsideMidiRangesAreNeverSent) {
    install(1);
    // Signed fields let a case carry -1; with unsigned ones it would turn into a large positive
    // number and the lower bound would go untested.
    struct Case {
        int16_t channel, note, velocity;
    };
    for (const Case& c : {Case{10, 999, 127}, Case{10, 128, 127}, Case{10, -1, 127}, Case{0, 42, 127},
                          Case{17, 42, 127}, Case{-1, 42, 127}, Case{10, 42, 128}, Case{10, 42, -1}}) {
        // The recorder is not cleared between cases, so one message getting through makes the
        // later cases fail as well; the first failure printed is the one to look at.
        table.NoteOn(c.channel, c.note, c.velocity);
        EXPECT_TRUE(devices[0]->messages().empty()) << c.channel << " " << c.note << " " << c.velocity;
    }
    table.NoteOn(10, 127, 127);   // the edges are fine
    table.NoteOn(16, 0, 0);
    EXPECT_EQ(devices[0]->messages().size(), 2u);
}

// A real-time message that fell due a while ago carries that moment to the device; one that is
// due now, and the Song Position Pointer, carry the moment of sending.
TEST_F(MidiDeviceTest, RealTimeAndSongPositionReachTheDeviceStamped) {
    install(1);
    TMidiDevice& device = *table.Current();
    const uint64_t before = platform::monotonicNowNs();
    device.RealTime(0xF8, 700'000);
    device.RealTime(0xFA);
    device.SongPosition(300);
    device.RealTime(0x90);   // not a real-time status: nothing
    const uint64_t after = platform::monotonicNowNs();
    const auto sent = devices[0]->messages();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].message, 0xF8u);
    // The device reads the clock somewhere between before and after, and the second argument of
    // RealTime is the lateness in nanoseconds. Shifting both bounds back by 700'000, or 0.7 ms,
    // gives the window the stamp must fall in.
    EXPECT_GE(sent[0].monotonicNs, before - 700'000);
    EXPECT_LE(sent[0].monotonicNs, after - 700'000);
    EXPECT_EQ(sent[1].message, 0xFAu);
    EXPECT_EQ(sent[2].message, 0x022CF2u);
    for (std::size_t i = 1; i < 3; ++i) {
        EXPECT_GE(sent[i].monotonicNs, before) << i;
        EXPECT_LE(sent[i].monotonicNs, after) << i;
    }
}

TEST_F(MidiDeviceTest, EveryReportedDeviceGetsASlotAndCanBeSelected) {
    install(7);
    EXPECT_EQ(table.DeviceCount, 7);
    ASSERT_EQ(table.MidiDevices.size(), 7u);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(table.Device(i)->Name, "Device " + std::to_string(i));
    // Selecting moves the routing as well as resetting: the next note must land in the last slot
    // and leave device 0 untouched.
    EXPECT_EQ(table.SelectAndReset(6), MMSYSERR_NOERROR);
    EXPECT_EQ(devices[6]->resetCount(), 1);
    table.NoteOn(10, 36, 100);
    EXPECT_EQ(devices[6]->messages().size(), 1u);
    EXPECT_TRUE(devices[0]->messages().empty());
}

// Walks through the start-up order by hand instead of calling install(), so that the state between
// the steps can be seen. Init counts the devices but leaves none current: CurrentDevice is 99 and
// Current() is null. One AddAndOpen per counted device fills the slots, and SelectAndReset(0) then
// makes the first one current, resetting that one alone.
TEST_F(MidiDeviceTest, StartUpSelectsAndResetsDeviceZero) {
    devices = testsupport::installRecordingDevices(2);
    table.Init();
    EXPECT_EQ(table.CurrentDevice, 99);
    EXPECT_EQ(table.Current(), nullptr);
    for (int i = 0; i < table.DeviceCount; ++i) EXPECT_EQ(table.AddAndOpen(), MMSYSERR_NOERROR);
    EXPECT_EQ(table.SelectAndReset(0), MMSYSERR_NOERROR);
    EXPECT_EQ(table.CurrentDevice, 0);
    EXPECT_EQ(devices[0]->resetCount(), 1);
    EXPECT_EQ(devices[1]->resetCount(), 0);
}

TEST_F(MidiDeviceTest, NameTakesThePlatformsFullLengthWhole) {
    const std::string full31(31, 'N');
    install(2, {full31, "Short"});
    EXPECT_EQ(table.Device(0)->Name, full31);
    EXPECT_EQ(table.Device(1)->Name, "Short");
}

TEST_F(MidiDeviceTest, AFailedOpenIsReportedAndTheDeviceStaysUsable) {
    std::vector<std::unique_ptr<platform::MidiOutputPort>> ports;
    // The recorder is built with the result its open is to report. The ports are installed
    // directly because install() does not hand the open results back to the test.
    ports.push_back(std::make_unique<platform::RecordingMidiOutput>("Busy", MMSYSERR_ALLOCATED));
    platform::installMidiOutputPorts(std::move(ports));
    table.Init();
    ASSERT_EQ(table.DeviceCount, 1);
    // A failed open still takes its slot, which is why Device(0) can be asked for its name
    // afterwards.
    EXPECT_EQ(table.AddAndOpen(), MMSYSERR_ALLOCATED);
    EXPECT_EQ(table.Device(0)->Name, "Busy");
    // The reset answers why the device is silent: the open's own code, not "not open".
    EXPECT_EQ(table.SelectAndReset(0), MMSYSERR_ALLOCATED);
    table.NoteOn(10, 42, 127);   // lost, nothing breaks
    EXPECT_FALSE(MidiResultText(MMSYSERR_ALLOCATED).empty());
}

TEST_F(MidiDeviceTest, WithoutDevicesSendsAndResetsDoNothing) {
    install(0);
    EXPECT_EQ(table.DeviceCount, 0);
    // Here CurrentDevice is 0 although no slot exists, unlike the 99 that Init leaves. The index
    // therefore does not tell whether there is a device; Current() being null does.
    EXPECT_EQ(table.CurrentDevice, 0);
    EXPECT_EQ(table.Current(), nullptr);
    EXPECT_EQ(table.SelectAndReset(0), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(table.SelectAndReset(99), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(table.SelectAndReset(-1), MMSYSERR_BADDEVICEID);
    table.NoteOn(10, 42, 127);
}

TEST(MidiResultText, EveryCodeHasAText) {
    for (MMRESULT code : {MMSYSERR_NOERROR, MMSYSERR_ERROR, MMSYSERR_BADDEVICEID, MMSYSERR_ALLOCATED,
                          MIDIERR_NOSOUNDFONT, MIDIERR_NOAUDIO}) {
        const std::string text = MidiResultText(code);
        EXPECT_FALSE(text.empty()) << code;
        EXPECT_LE(text.size(), 254u);
    }
    // A single catch-all text would pass the loop above, so success and a bad device id must also
    // differ.
    EXPECT_NE(MidiResultText(MMSYSERR_NOERROR), MidiResultText(MMSYSERR_BADDEVICEID));
}
