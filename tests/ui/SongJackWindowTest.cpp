// SPDX-License-Identifier: GPL-3.0-or-later
// The song played through the real window into a JACK port of a private dummy server: the
// receiver hears the entries' own patterns in the song's order, and nothing after its end.
#include "tests/support/MainWindow.h"

#include "platform/core/Log.h"
#include "platform/devices/MidiOut.h"
#include "platform/midi/JackMidiPorts.h"
#include "tests/support/PrivateJack.h"

#include <QMenu>
#include <QPushButton>
#include <QSpinBox>

#include <chrono>
#include <memory>

using namespace privatejack;

namespace {

class SongJackWindowTest : public testsupport::MainWindowTest {
protected:
    void SetUp() override {
        if (const std::string why = whyNoServer(); !why.empty()) GTEST_SKIP() << why;
        MainWindowTest::SetUp();
        writeSmallLibraries();
        std::signal(SIGPIPE, SIG_IGN);
        platform::quietSoundLibraries();
        ASSERT_TRUE(server_.haveName());
        ASSERT_TRUE(server_.start()) << server_.log();
    }
    JackServer server_;
};

// 180 bpm: a step is 83 ms. Three own patterns of the hi-hat alone, each on an instrument of its
// own: 2/4 with one stroke, 2/4 with two (played twice), 3/8 with two.
TEST_F(SongJackWindowTest, TheReceiverHearsTheEntriesPatternsInOrder) {
    Watchdog watchdog(90s);
    MidiPeer peer;
    ASSERT_TRUE(peer.ok());
    startWithSystemPorts(platform::jackMidiApi());
    ASSERT_EQ(form->El2->text(), QString::fromStdString(peer.portName()));
    run(form->El2);

    const struct {
        const char* name;
        uint16_t hiHat;
        int instrument;
        int steps;
    } patterns[] = {{"Eins", 0x0001, 5, 8}, {"Zwei", 0x0011, 6, 8}, {"Drei", 0x0009, 7, 6}};
    form->Rhythm->SnarePattern = form->Rhythm->BassDrumPattern = 0;
    for (const auto& p : patterns) {
        form->Rhythm->HiHatPattern = p.hiHat;
        testsupport::pickItem(form->HiHat->Combo, p.instrument);
        form->setMeter(MeterOfSteps(p.steps));
        addPattern(QString::fromLatin1(p.name));
    }
    Song song;
    song.Entries = {{1, 1, 0}, {2, 2, 0}, {3, 1, 0}};
    song.StopAtEnd = true;
    form->editSong(song);
    run(form->SongSpielen1);
    form->TempoSpin->setValue(180);
    click(form->BitBtn1);
    ASSERT_TRUE(waitFor([&] { return !form->Transport->Clock.Running; }, 10000)) << "the song did not end";
    QTest::qWait(300);   // anything still to come after the end would arrive meanwhile

    const auto key = [&](int instrument) {
        return uint8_t(instrumentAt(form->Instruments, instrument)->Note);
    };
    std::vector<HeardEvent> notes;
    for (const HeardEvent& e : peer.heard())
        if (e.status == 0x90) notes.push_back(e);
    std::vector<uint8_t> keys;
    for (const HeardEvent& e : notes) keys.push_back(e.key);
    const uint8_t a = key(5), b = key(6), c = key(7);
    EXPECT_EQ(keys, (std::vector<uint8_t>{a, b, b, b, b, c, c}));
    ASSERT_EQ(notes.size(), 7u);
    // One after the other, each later than the one before: the times of the steps across the
    // entries' changes are held in simulated time (SongSequencerTest), free of this machine's load.
    for (std::size_t i = 1; i < notes.size(); ++i) EXPECT_GT(notes[i].frame, notes[i - 1].frame) << i;
}

}   // namespace
