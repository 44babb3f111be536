// SPDX-License-Identifier: GPL-3.0-or-later
// The ALSA sequencer devices: without a sequencer they fail cleanly; with one (/dev/snd/seq), a
// peer client's port is listed, receives notes, and is gone and found again by its name.
#include "platform/AlsaMidiPorts.h"
#include "platform/Log.h"
#include "platform/MidiOut.h"
#include "platform/MidiOutputPort.h"

#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

using namespace platform;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

// F_OK tests only that the node exists, not that this user may open it. Where it exists but cannot
// be opened, the peer test fails at peer.ok() instead of being skipped.
bool haveSequencer() { return ::access("/dev/snd/seq", F_OK) == 0; }

// Another program on the sequencer with one port that takes subscriptions.
class SequencerPeer {
public:
    SequencerPeer() {
        // Non-blocking mode makes snd_seq_event_input return an error on an empty queue;
        // receivesNoteOn relies on that to keep checking its deadline.
        if (snd_seq_open(&seq_, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) < 0) {
            seq_ = nullptr;
            return;
        }
        snd_seq_set_client_name(seq_, "beatloom-test-peer");
        addPort();
    }
    ~SequencerPeer() {
        if (seq_) snd_seq_close(seq_);
    }
    bool ok() const { return seq_ && port_ >= 0; }
    static std::string portName() { return "beatloom-test-peer:in"; }

    void addPort() {
        port_ = snd_seq_create_simple_port(seq_, "in", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
                                           SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    }
    // The client stays open and keeps its name, so a later addPort brings back a port that
    // portName() still matches. Until then ok() is false.
    void removePort() {
        snd_seq_delete_simple_port(seq_, port_);
        port_ = -1;
    }

    // True once a note-on of `key` arrived within 2 s.
    bool receivesNoteOn(int key) {
        const auto deadline = Clock::now() + 2s;
        while (Clock::now() < deadline) {
            snd_seq_event_t* ev = nullptr;
            // Drains what is queued before sleeping. Events that do not match are dropped, so
            // notes must be awaited in the order they were sent.
            while (snd_seq_event_input(seq_, &ev) >= 0 && ev) {
                if (ev->type == SND_SEQ_EVENT_NOTEON && ev->data.note.note == key) return true;
            }
            std::this_thread::sleep_for(2ms);
        }
        return false;
    }

private:
    snd_seq_t* seq_ = nullptr;
    int port_ = -1;
};

// Packs status, key and velocity from the lowest byte up: key 60 gives 0x643C90, a note-on on the
// first channel with velocity 100.
uint32_t noteOn(int key) { return 0x90u | (uint32_t(key) << 8) | (100u << 16); }

class AlsaMidiPortsTest : public ::testing::Test {
protected:
    void SetUp() override { quietSoundLibraries(); }
    MidiApi api_ = alsaMidiApi();
};

TEST_F(AlsaMidiPortsTest, WithoutASequencerNothingIsOfferedAndOpeningFails) {
    if (haveSequencer()) GTEST_SKIP() << "this machine has an ALSA sequencer; the peer test covers it";
    EXPECT_THROW(api_.outputPortNames(), std::exception);
    // Making a port succeeds even without a sequencer; the failure shows only in open(). After
    // that, send and reset must report an invalid handle, while refresh and close just have to
    // return.
    auto device = api_.makePort("Midi Through:Midi Through Port-0");
    EXPECT_EQ(device->name(), "Midi Through:Midi Through Port-0");
    EXPECT_EQ(device->open(), MIDIERR_PORTFAILED);
    EXPECT_EQ(device->send(noteOn(60)), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(device->reset(), MMSYSERR_INVALHANDLE);
    device->refresh();
    device->close();
}

TEST_F(AlsaMidiPortsTest, PeerPortReceivesAndIsFoundAgainByName) {
    if (!haveSequencer()) GTEST_SKIP() << "no ALSA sequencer on this machine (/dev/snd/seq)";
    SequencerPeer peer;
    ASSERT_TRUE(peer.ok());
    const auto names = api_.outputPortNames();
    ASSERT_NE(std::find(names.begin(), names.end(), SequencerPeer::portName()), names.end());
    // rfind with position 0 matches only at the start of the name, so this checks that no listed
    // name has the prefix.
    for (const std::string& name : names) EXPECT_NE(name.rfind("BeatLoom:", 0), 0u) << name;

    auto device = api_.makePort(SequencerPeer::portName());
    std::vector<MMRESULT> reports;
    device->setStatusReporter([&reports](MMRESULT code) { reports.push_back(code); });
    ASSERT_EQ(device->open(), MMSYSERR_NOERROR);
    EXPECT_EQ(device->reset(), MMSYSERR_NOERROR);
    EXPECT_EQ(device->send(noteOn(60)), MMSYSERR_NOERROR);
    EXPECT_TRUE(peer.receivesNoteOn(60));
    EXPECT_EQ(device->send(0x12), MMSYSERR_INVALPARAM) << "running status is no short message";

    peer.removePort();
    EXPECT_EQ(device->reset(), MIDIERR_PORTGONE);
    EXPECT_EQ(device->send(noteOn(61)), MIDIERR_PORTGONE);
    peer.addPort();
    device->refresh();   // the device menu opens
    // The comparison is exact: the loss is reported once although both reset and send failed on
    // it, and the return once. It also needs both reports delivered by the time refresh() returns.
    EXPECT_EQ(reports, (std::vector<MMRESULT>{MIDIERR_PORTGONE, MMSYSERR_NOERROR}));
    EXPECT_EQ(device->send(noteOn(62)), MMSYSERR_NOERROR);
    EXPECT_TRUE(peer.receivesNoteOn(62));
}

}   // namespace
