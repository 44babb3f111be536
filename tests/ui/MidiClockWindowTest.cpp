// SPDX-License-Identifier: GPL-3.0-or-later
// "MIDI-&Clock senden", driven through the real window: its menu item, the transport buttons,
// the tempo control and the device menu, with what the recording devices receive.
#include "tests/support/MainWindow.h"

#include "engine/MidiClock.h"
#include "engine/Transport.h"

#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>

#include <algorithm>
#include <cmath>

namespace {

bool isRealTime(uint32_t message) { return message >= 0xF8 && message <= 0xFF; }

// The messages device `device` received, as status bytes for the real-time ones and 0x90 for
// note-ons with their note (any channel; other messages left out).
std::vector<uint32_t> clockAndNotes(const platform::RecordingMidiOutput& device) {
    std::vector<uint32_t> kept;
    for (const platform::RecordedMessage& m : device.messages()) {
        if (isRealTime(m.message))
            kept.push_back(m.message);
        else if ((m.message & 0xF0) == 0x90)
            kept.push_back(0x90u | (m.message & 0xFF00));
    }
    return kept;
}

size_t countOf(const platform::RecordingMidiOutput& device, uint32_t message) {
    size_t n = 0;
    for (const platform::RecordedMessage& m : device.messages()) n += m.message == message;
    return n;
}

bool isSongPosition(uint32_t message) { return (message & 0xFF) == 0xF2; }

// Start, Continue, Stop and Song Position Pointer in the order they came.
std::vector<uint32_t> transportMessages(const platform::RecordingMidiOutput& device) {
    std::vector<uint32_t> kept;
    for (const platform::RecordedMessage& m : device.messages())
        if ((isRealTime(m.message) && m.message != TimingClockMessage) || isSongPosition(m.message))
            kept.push_back(m.message);
    return kept;
}


// One beat's clocks, from one click's note-on to the next.
struct Beat {
    int clocks = 0;
    bool stalled = false;   // a gap between clocks in it
    bool counted = false;   // neither it nor the one before stalled
};

// The beats of `all` at `tempo`. A pass that came late (a loaded machine) leaves clocks owed,
// which are made good over the next beat by design: the beats around such a gap are not counted.
// A clock that waited for a late step and comes with it is none.
std::vector<Beat> beatsBetweenClicks(const std::vector<platform::RecordedMessage>& all, uint32_t clickOn,
                                     int tempo) {
    std::vector<Beat> beats;
    const auto isClick = [&](size_t i) { return (all[i].message & 0xFFF0u) == clickOn; };   // any channel
    const auto clockNs = int64_t(60'000'000'000LL / tempo / 24);
    int64_t lastClockNs = -1;
    bool counting = false;
    Beat beat;
    for (size_t i = 0; i < all.size(); ++i) {
        const auto atNs = int64_t(all[i].monotonicNs);
        if (isClick(i)) {
            if (counting) beats.push_back(beat);
            beat = {};
            counting = true;
        } else if (all[i].message == TimingClockMessage) {
            size_t next = i + 1;
            while (next < all.size() && all[next].message == TimingClockMessage) ++next;
            const bool withClick = next < all.size() && isClick(next) &&
                                   int64_t(all[next].monotonicNs) - atNs < 1'000'000;
            if (lastClockNs >= 0 && atNs - lastClockNs > clockNs * 3 / 2 && !withClick) {
                beat.stalled = true;
                // The click may have come between the stall and the clocks it left owed.
                if (beat.clocks == 0 && !beats.empty()) beats.back().stalled = true;
            }
            lastClockNs = atNs;
            if (counting) ++beat.clocks;
        }
    }
    for (size_t i = 0; i < beats.size(); ++i)
        beats[i].counted = !beats[i].stalled && (i == 0 || !beats[i - 1].stalled);
    return beats;
}
}   // namespace

class MidiClockWindowTest : public testsupport::MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        writeSmallLibraries();
    }

    // Waits until device `i` has received `n` more clocks than it has now.
    bool waitForClocks(int i, size_t n, int ms = 3000) {
        const auto& device = *devices[size_t(i)];
        const size_t target = countOf(device, TimingClockMessage) + n;
        return QTest::qWaitFor([&] { return countOf(device, TimingClockMessage) >= target; }, ms);
    }
};

TEST_F(MidiClockWindowTest, TheItemIsLastInTheDeviceMenuAfterASeparatorAndStartsOff) {
    start(7);   // more devices than the five fixed items: the later ones go above the separator
    form->DeviceMenu->popup(QPoint(0, 0));   // opening it lists again
    const QList<QAction*> items = form->DeviceMenu->actions();
    ASSERT_GE(items.size(), 9);
    EXPECT_EQ(items.last(), form->MidiClock1);
    EXPECT_EQ(form->MidiClock1->text(), "MIDI-&Clock senden");
    EXPECT_TRUE(form->MidiClock1->isCheckable());
    EXPECT_FALSE(form->MidiClock1->isChecked());
    EXPECT_TRUE(items[items.size() - 2]->isSeparator());
    for (qsizetype i = 0; i < items.size() - 2; ++i) EXPECT_FALSE(items[i]->isSeparator()) << i;
    form->DeviceMenu->close();
}

// With the click on every beat, each beat brings 24 clocks: from one click's note-on to the
// next there are exactly 24, at any tempo.
TEST_F(MidiClockWindowTest, TwentyFourClocksFromOneClickToTheNext) {
    for (const int tempo : {120, 47}) {
        SCOPED_TRACE(tempo);
        start();
        form->TempoSpin->setValue(tempo);
        click(form->CheckBox1);
        form->MidiClock1->trigger();
        ASSERT_TRUE(form->MidiClock1->isChecked());
        const uint32_t clickOn = 0x90u | (uint32_t(form->Rhythm->ClickNote) << 8);
        // Played until at least two beats can be counted: a stall now and then costs time, but
        // a gap in every beat leaves none, and that fails.
        click(form->BitBtn1);
        std::vector<Beat> beats;
        const auto counted = [&] {
            beats = beatsBetweenClicks(devices[0]->messages(), clickOn, tempo);
            return std::count_if(beats.begin(), beats.end(), [](const Beat& b) { return b.counted; });
        };
        const bool enough = QTest::qWaitFor(
            [&] { return countOf(*devices[0], TimingClockMessage) > 24 * 3 && counted() >= 2; },
            60 * 1000 * 16 / tempo + 2000);
        click(form->BitBtn2);

        const std::vector<uint32_t> got = clockAndNotes(*devices[0]);
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.front(), StartMessage);
        const long n = counted();
        for (size_t i = 0; i < beats.size(); ++i)
            if (beats[i].counted) {
                EXPECT_EQ(beats[i].clocks, 24) << "beat " << i;
            }
        std::printf("[ measured ] %d bpm: %ld of %zu beats counted, the others beside a stall\n", tempo, n,
                    beats.size());
        EXPECT_TRUE(enough && n >= 2) << "a gap beside every one of " << beats.size() << " beats";
        DestroyWindows();
    }
}

TEST_F(MidiClockWindowTest, StartStopAndContinueFollowTheTransportWithNoClockWhileStopped) {
    start();
    form->MidiClock1->trigger();
    QTest::qWait(100);
    EXPECT_TRUE(devices[0]->messages().empty()) << "nothing before Play";

    click(form->BitBtn1);   // Play
    ASSERT_TRUE(waitForClocks(0, 12));
    click(form->BitBtn2);   // Pause
    const auto pausedAt = uint16_t(form->Transport->MidiClock.StepsSinceTop());
    const size_t atPause = countOf(*devices[0], TimingClockMessage);
    QTest::qWait(300);
    EXPECT_EQ(countOf(*devices[0], TimingClockMessage), atPause) << "clocks while paused";
    click(form->BitBtn1);   // Play again: on from the next whole step
    ASSERT_TRUE(waitForClocks(0, 12));
    click(form->ResetButton);   // Rewind: the receiver to the top
    const size_t atRewind = countOf(*devices[0], TimingClockMessage);
    QTest::qWait(300);
    EXPECT_EQ(countOf(*devices[0], TimingClockMessage), atRewind) << "clocks after a rewind";
    click(form->ResetButton);   // once more while stopped: to the top again
    click(form->BitBtn1);       // Play from the top
    ASSERT_TRUE(waitForClocks(0, 12));

    EXPECT_EQ(
        transportMessages(*devices[0]),
        (std::vector<uint32_t>{StartMessage, StopMessage, SongPositionMessage(pausedAt), ContinueMessage,
                               StopMessage, SongPositionMessage(0), SongPositionMessage(0), StartMessage}));
}

TEST_F(MidiClockWindowTest, OffSendsNoRealTimeMessageAndSwitchingOffStopsTheReceiver) {
    start();
    click(form->BitBtn1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return notesOf(0).size() >= 6; }, 3000));
    for (const platform::RecordedMessage& m : devices[0]->messages())
        EXPECT_FALSE(isRealTime(m.message)) << std::hex << m.message;

    form->MidiClock1->trigger();   // on while playing: the clocks begin with a step
    ASSERT_TRUE(waitForClocks(0, 12));
    click(form->BitBtn2);
    const auto pausedAt = uint16_t(form->Transport->MidiClock.StepsSinceTop());
    click(form->BitBtn1);   // Continue: the receiver joins
    ASSERT_TRUE(waitForClocks(0, 12));
    form->MidiClock1->trigger();   // off while playing
    EXPECT_FALSE(form->MidiClock1->isChecked());
    const size_t atOff = countOf(*devices[0], TimingClockMessage);
    const size_t notesAtOff = notesOf(0).size();
    ASSERT_TRUE(QTest::qWaitFor([&] { return notesOf(0).size() >= notesAtOff + 4; }, 3000));
    EXPECT_EQ(countOf(*devices[0], TimingClockMessage), atOff);
    EXPECT_EQ(transportMessages(*devices[0]),
              (std::vector<uint32_t>{SongPositionMessage(pausedAt), ContinueMessage, StopMessage}));
    // Switched off, Home sends nothing either.
    click(form->ResetButton);
    EXPECT_EQ(transportMessages(*devices[0]).back(), StopMessage);
}

TEST_F(MidiClockWindowTest, ADeviceChangeWhilePlayingStopsTheOldReceiverAndClocksTheNewOne) {
    start(2);
    form->MidiClock1->trigger();
    click(form->BitBtn1);
    ASSERT_TRUE(waitForClocks(0, 12));
    EXPECT_TRUE(devices[1]->messages().empty());

    form->El2->trigger();
    ASSERT_TRUE(waitForClocks(1, 12));
    const std::vector<uint32_t> old = clockAndNotes(*devices[0]);
    ASSERT_FALSE(old.empty());
    EXPECT_EQ(old.back(), StopMessage) << "the old device's last word";
    EXPECT_EQ(transportMessages(*devices[0]), (std::vector<uint32_t>{StartMessage, StopMessage}));

    click(form->BitBtn2);
    EXPECT_EQ(transportMessages(*devices[1]), (std::vector<uint32_t>{StopMessage}));
}

// Pause in the middle of a step and Play: the receiver is told the next whole step and Continue,
// and the first clock it gets is that step's first, so that up to the next beat's click it
// counts the six clocks of each step left in the beat and then the beat's first.
TEST_F(MidiClockWindowTest, PlayAfterPauseGoesOnAtTheNextWholeStep) {
    start();
    click(form->CheckBox1);
    form->MidiClock1->trigger();
    const uint32_t clickOn = 0x90u | (uint32_t(form->Rhythm->ClickNote) << 8);
    click(form->BitBtn1);
    ASSERT_TRUE(waitForClocks(0, 15));
    click(form->BitBtn2);
    const auto pausedAt = uint16_t(form->Transport->MidiClock.StepsSinceTop());
    devices[0]->clear();
    click(form->BitBtn1);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const std::vector<uint32_t> got = clockAndNotes(*devices[0]);
            return std::find(got.begin(), got.end(), clickOn) != got.end();
        },
        3000));
    click(form->BitBtn2);

    const std::vector<uint32_t> got = clockAndNotes(*devices[0]);
    const std::vector<platform::RecordedMessage> all = devices[0]->messages();
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ(all[0].message, SongPositionMessage(pausedAt));
    EXPECT_EQ(all[1].message, ContinueMessage);
    const auto click = std::find(got.begin(), got.end(), clickOn);
    ASSERT_NE(click, got.end());
    // The steps left in the beat, then the beat's first clock right before its click.
    EXPECT_EQ(std::count(got.begin(), click, TimingClockMessage),
              ClocksPerStep * ((4 - pausedAt % 4) % 4) + 1);
}

// Swung as a shuffle, the clocks still come evenly at the tempo: the swing moves the hi-hats, not
// them. At 180 bpm a clock that followed the swing would be 4.6 ms off every time.
TEST_F(MidiClockWindowTest, TheShuffleLeavesTheClocksEven) {
    start();
    form->TempoSpin->setValue(180);
    form->Shuffle671->trigger();
    form->MidiClock1->trigger();
    click(form->BitBtn1);
    ASSERT_TRUE(waitForClocks(0, 24 * 8, 10000));
    click(form->BitBtn2);
    std::vector<double> off;
    const double interval = StepsPerBeat * StepThreshold(form->Rhythm->StepInterval) / 24.0;
    uint64_t last = 0;
    for (const platform::RecordedMessage& m : devices[0]->messages()) {
        if (m.message != TimingClockMessage) continue;
        if (last != 0) off.push_back(std::abs(double(m.monotonicNs - last) / 1e6 - interval));
        last = m.monotonicNs;
    }
    ASSERT_GE(off.size(), 24u * 8 - 1);
    std::sort(off.begin(), off.end());
    // The window's loop is late now and then; most clocks keep their moment within a pass.
    EXPECT_LT(off[off.size() * 3 / 4], 1.5) << "interval " << interval << " ms";
}
