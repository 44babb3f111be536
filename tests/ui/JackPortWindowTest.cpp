// SPDX-License-Identifier: GPL-3.0-or-later
// The window playing into a JACK port of a private dummy server whose receiving client quits
// and comes back: the status line tells both at once, and the notes go on with no menu opened.
#include "tests/support/MainWindow.h"

#include "platform/core/Log.h"
#include "platform/devices/MidiOut.h"
#include "platform/midi/JackMidiPorts.h"
#include "tests/support/PrivateJack.h"

#include <QMenu>
#include <QPushButton>

#include <chrono>
#include <memory>

using namespace privatejack;

namespace {

// The server belongs to the fixture, so each test has its own. A peer made inside a test is
// destroyed before it.
class JackPortWindowTest : public testsupport::MainWindowTest {
protected:
    void SetUp() override {
        // The check comes first, so a machine that cannot run the server skips the test before any
        // window set-up.
        if (const std::string why = whyNoServer(); !why.empty()) GTEST_SKIP() << why;
        MainWindowTest::SetUp();
        writeSmallLibraries();
        // Writing to a socket whose other end has quit raises SIGPIPE, which would end the whole
        // test program; ignored, the write just returns an error.
        std::signal(SIGPIPE, SIG_IGN);
        platform::quietSoundLibraries();
        ASSERT_TRUE(server_.haveName());
        ASSERT_TRUE(server_.start()) << server_.log();
    }
    JackServer server_;
};

TEST_F(JackPortWindowTest, TheStatusLineFollowsAReceiverThatQuitsAndReturns) {
    Watchdog watchdog(90s);
    // The peer must exist before the window starts, so that its port is there to be offered as a
    // device.
    auto peer = std::make_unique<MidiPeer>();
    ASSERT_TRUE(peer->ok());
    startWithSystemPorts(platform::jackMidiApi());
    ASSERT_TRUE(form->El2->isVisible());
    const QString portName = QString::fromStdString(peer->portName());
    ASSERT_EQ(form->El2->text(), portName);
    run(form->El2);
    ASSERT_EQ(form->MidiError->text(), textFor(MMSYSERR_NOERROR));
    click(form->BitBtn1);
    ASSERT_TRUE(waitFor([&] { return peer->noteOns() >= 2; }, 3000)) << "the port does not play";

    peer.reset();
    // Taken after the peer is gone, so its own closing time does not count towards the 500 ms.
    const auto quit = Clock::now();
    ASSERT_TRUE(waitFor([&] { return form->MidiError->text() == textFor(MIDIERR_PORTGONE); }, 3000));
    EXPECT_LT(Clock::now() - quit, 500ms);
    EXPECT_EQ(form->El2->text(), portName) << "the device keeps its place";

    // A new object, so its note count holds only notes that arrived after the return.
    peer = std::make_unique<MidiPeer>();
    ASSERT_TRUE(peer->ok());
    const auto back = Clock::now();
    ASSERT_TRUE(waitFor([&] { return peer->noteOns() > 0; }, 3000)) << "no note reached the returned port";
    EXPECT_LT(Clock::now() - back, 1000ms);
    EXPECT_TRUE(waitFor([&] { return form->MidiError->text() == textFor(MMSYSERR_NOERROR); }, 1000));
    click(form->BitBtn2);
}

}   // namespace
