// SPDX-License-Identifier: GPL-3.0-or-later
// The window playing into a port of another program on the ALSA sequencer, which quits and
// starts again: the status line tells both at once, and the notes go on with no menu opened.
#include "tests/support/MainWindow.h"

#include "platform/core/Log.h"
#include "platform/devices/MidiOut.h"
#include "platform/midi/AlsaMidiPorts.h"
#include "tests/support/SequencerPeer.h"
#include "tests/support/TimeLimit.h"

#include <QMenu>
#include <QPushButton>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

using namespace std::chrono_literals;
using testsupport::SequencerPeer;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kPeerClient = "beatloom-window-peer";

long long ms(Clock::duration d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); }

// The sequencer's ports, only the peer's: the menu stays the same whatever else is there.
platform::MidiApi peerPortsOnly() {
    platform::MidiApi alsa = platform::alsaMidiApi();
    return {[list = alsa.outputPortNames] {
                std::vector<std::string> names = list();
                std::erase_if(names, [](const std::string& name) { return name.rfind(kPeerClient, 0) != 0; });
                return names;
            },
            alsa.makePort};
}

class AlsaPortWindowTest : public testsupport::MainWindowTest {
protected:
    void SetUp() override {
        if (!testsupport::haveSequencer()) GTEST_SKIP() << "no ALSA sequencer on this machine (/dev/snd/seq)";
        MainWindowTest::SetUp();
        writeSmallLibraries();
        platform::quietSoundLibraries();
    }
};

TEST_F(AlsaPortWindowTest, TheStatusLineFollowsAReceiverThatQuitsAndReturns) {
    testsupport::TimeLimit limit(90s, "the window playing into a sequencer port");
    SequencerPeer peer(kPeerClient, "in");
    ASSERT_TRUE(peer.ok());
    std::vector<std::unique_ptr<platform::MidiOutputPort>> ports;
    ports.push_back(std::make_unique<platform::RecordingMidiOutput>("Device 0"));
    platform::installMidiOutputPorts(std::move(ports), {peerPortsOnly()});
    startInstalled();
    // The menu opened as a click on its title does: the system's ports are asked for.
    form->DeviceMenu->popup(QPoint(0, 0));
    form->DeviceMenu->hide();
    const QString portName = QString::fromStdString(peer.portName());
    ASSERT_EQ(form->El2->text(), portName);
    run(form->El2);
    ASSERT_EQ(form->MidiError->text(), textFor(MMSYSERR_NOERROR));
    const auto playing = Clock::now();
    click(form->BitBtn1);
    ASSERT_TRUE(waitFor([&] { return peer.noteAfter(playing).has_value(); }, 3000))
        << "the port does not play";

    peer.quit();
    const auto quit = Clock::now();
    ASSERT_TRUE(waitFor([&] { return form->MidiError->text() == textFor(MIDIERR_PORTGONE); }, 3000));
    const auto goneShown = Clock::now() - quit;
    EXPECT_LT(goneShown, 500ms);
    EXPECT_EQ(form->El2->text(), portName) << "the device keeps its place";

    const auto back = Clock::now();
    peer.join();
    ASSERT_TRUE(peer.ok());
    ASSERT_TRUE(waitFor([&] { return form->MidiError->text() == textFor(MMSYSERR_NOERROR); }, 3000));
    const auto backShown = Clock::now() - back;
    EXPECT_LT(backShown, 1000ms);
    ASSERT_TRUE(waitFor([&] { return peer.noteAfter(back).has_value(); }, 3000))
        << "no note reached the returned port";
    const auto note = peer.noteAfter(back);
    EXPECT_LT(*note - back, 1000ms);
    std::printf("gone shown after %lld ms; back shown after %lld ms, first note after %lld ms\n",
                ms(goneShown), ms(backShown), ms(*note - back));
    click(form->BitBtn2);
}

}   // namespace
