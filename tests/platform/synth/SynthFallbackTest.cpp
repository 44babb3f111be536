// SPDX-License-Identifier: GPL-3.0-or-later
// The built-in synthesizer on FluidSynth's own drivers, the fallbacks after our PulseAudio
// stream: JACK whose server dies and returns, and ALSA's "default" routed back to a sound
// server that freezes.
#include "platform/synth/BuiltinSynth.h"
#include "platform/synth/FluidDriverOutput.h"
#include "tests/support/Files.h"
#include "tests/support/PrivateJack.h"
#include "tests/support/PrivatePulse.h"
#include "tests/support/TimeLimit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <thread>

using namespace platform;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint32_t kBassDrum = 0x007F2499;   // channel 10, note 36, velocity 127
constexpr auto kSoundFontLoad = 30s;

// As the program does: a server that goes away closes our sockets.
const bool kNoSigPipe = std::signal(SIGPIPE, SIG_IGN) != SIG_ERR;

std::string systemSoundFont() { return findSoundFont(BuiltinSynthOptions::systemDefaults().soundFontPlaces); }

BuiltinSynthOptions withDrivers(std::vector<std::string> drivers) {
    BuiltinSynthOptions o = BuiltinSynthOptions::systemDefaults();
    o.soundFontPlaces = {systemSoundFont()};
    o.audioDrivers = std::move(drivers);
    return o;
}

bool waitForState(const BuiltinSynthOutput& synth, MMRESULT wanted, std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    while (synth.state() != wanted) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

template <typename F>
std::chrono::milliseconds timed(F&& f) {
    const auto start = Clock::now();
    f();
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

// Whether a note sent now is heard by a listener on the synthesizer's left port.
bool jackNoteSounds(BuiltinSynthOutput& synth) {
    privatejack::AudioPeer listener;
    if (!listener.ok() || !listener.listenTo("BeatLoom Synth:left")) return false;
    listener.takePeak();
    if (synth.send(kBassDrum) != MMSYSERR_NOERROR) return false;
    const auto end = Clock::now() + 2s;
    while (Clock::now() < end) {
        if (listener.takePeak() > 0.01f) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

}   // namespace

// No PulseAudio: the order falls through to JACK. Its server is killed twice and comes back:
// no crash (the dead server's client is never closed), and the synthesizer sounds again.
TEST(SynthFallback, JackServerThatDiesAndReturnsIsPlayedAgain) {
    if (systemSoundFont().empty()) GTEST_SKIP() << "no GM SoundFont installed";
    if (!privatejack::jackdInstalled()) GTEST_SKIP() << "jackd is not installed";
    privatejack::Watchdog watchdog(90s);
    testsupport::ScratchFolder scratch;
    setenv("PULSE_SERVER", ("unix:" + scratch.path + "/no-server").c_str(), 1);
    privatejack::JackServer jack;
    ASSERT_TRUE(jack.haveName());
    ASSERT_TRUE(jack.start()) << jack.log();

    BuiltinSynthOutput synth(withDrivers(BuiltinSynthOptions::systemDefaults().audioDrivers));
    ASSERT_EQ(synth.open(), MMSYSERR_NOERROR);
    ASSERT_TRUE(waitForState(synth, MMSYSERR_NOERROR, kSoundFontLoad));
    EXPECT_TRUE(jackNoteSounds(synth)) << "no sound before the server died";
    for (int death = 0; death < 2; ++death) {
        SCOPED_TRACE(death);
        jack.stop(SIGKILL);
        ASSERT_TRUE(waitForState(synth, MIDIERR_OUTPUTLOST, 3s));
        EXPECT_EQ(synth.send(kBassDrum), MIDIERR_OUTPUTLOST);
        std::this_thread::sleep_for(700ms);   // a few attempts find no server
        ASSERT_TRUE(jack.start()) << jack.log();
        ASSERT_TRUE(waitForState(synth, MMSYSERR_NOERROR, 5s));
        EXPECT_TRUE(jackNoteSounds(synth)) << "no sound after the server came back";
    }
    EXPECT_LT(timed([&] { synth.close(); }), 2s);
}

namespace {

// ALSA's "default" device of this process leads to the private PulseAudio server, as it does
// on a desktop whose sound runs on PulseAudio or PipeWire.
class AlsaThroughPulse : public ::testing::Test {
protected:
    void SetUp() override {
        if (systemSoundFont().empty()) GTEST_SKIP() << "no GM SoundFont installed";
        if (!std::filesystem::exists("/usr/lib/x86_64-linux-gnu/alsa-lib/libasound_module_pcm_pulse.so") &&
            !std::filesystem::exists("/usr/lib/alsa-lib/libasound_module_pcm_pulse.so"))
            GTEST_SKIP() << "ALSA's pulse plugin (libasound2-plugins) is not installed";
        std::ofstream(home_.path + "/.asoundrc")
            << "pcm.!default { type pulse }\nctl.!default { type pulse }\n";
        setenv("HOME", home_.path.c_str(), 1);
        ASSERT_EQ(pulse_.start(44100), "");
        sink_ = std::make_unique<soundtest::SinkRecorder>(44100);
        ASSERT_TRUE(sink_->start(pulse_.fifoPath()));
    }
    void TearDown() override {
        pulse_.thaw();
        sink_.reset();
    }
    testsupport::ScratchFolder home_;
    soundtest::PrivatePulse pulse_;
    std::unique_ptr<soundtest::SinkRecorder> sink_;
    testsupport::TimeLimit limit_{std::chrono::seconds(120), "a synthesizer on a frozen server"};
};

}   // namespace

// Frozen while the synthesizer plays on ALSA: lost is said, a close (Quit, or a change of
// device) returns at once, and so does the next open; after the thaw it plays again.
TEST_F(AlsaThroughPulse, AFrozenServerHoldsUpNoCloseOrOpen) {
    auto synth = std::make_unique<BuiltinSynthOutput>(withDrivers({"alsa"}));
    ASSERT_EQ(synth->open(), MMSYSERR_NOERROR);
    ASSERT_TRUE(waitForState(*synth, MMSYSERR_NOERROR, kSoundFontLoad));
    std::this_thread::sleep_for(300ms);
    const int64_t before = sink_->frames();
    EXPECT_EQ(synth->send(kBassDrum), MMSYSERR_NOERROR);
    std::this_thread::sleep_for(600ms);
    EXPECT_FALSE(soundtest::findOnsets(sink_->samples(before, sink_->frames()), before, 44100).empty())
        << "no sound through ALSA's default device";

    pulse_.freeze();
    EXPECT_TRUE(waitForState(*synth, MIDIERR_OUTPUTLOST, 4s));
    EXPECT_LT(timed([&] { synth->close(); }), 500ms * testsupport::kTimingSlack);
    synth = std::make_unique<BuiltinSynthOutput>(withDrivers({"alsa"}));
    EXPECT_LT(timed([&] { EXPECT_EQ(synth->open(), MMSYSERR_NOERROR); }), 500ms * testsupport::kTimingSlack);
    std::this_thread::sleep_for(2s);   // its attempts meet the frozen server
    EXPECT_LT(timed([&] { synth->close(); }), 500ms * testsupport::kTimingSlack);

    synth = std::make_unique<BuiltinSynthOutput>(withDrivers({"alsa"}));
    ASSERT_EQ(synth->open(), MMSYSERR_NOERROR);
    pulse_.thaw();
    EXPECT_TRUE(waitForState(*synth, MMSYSERR_NOERROR, 10s)) << "no output after the thaw";
    synth->close();
    // What waited for the frozen server has ended by now.
    const auto end = Clock::now() + 5s;
    while (FluidDriverOutput::waitingThreads() > 0 && Clock::now() < end) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(FluidDriverOutput::waitingThreads(), 0);
}

// Frozen before the start, with the whole order: each driver gives up in time, the open and
// the close return at once.
TEST_F(AlsaThroughPulse, AFrozenServerAtStartHoldsUpTheWholeOrderNowhere) {
    pulse_.freeze();
    BuiltinSynthOutput synth(withDrivers(BuiltinSynthOptions::systemDefaults().audioDrivers));
    EXPECT_LT(timed([&] { EXPECT_EQ(synth.open(), MMSYSERR_NOERROR); }), 500ms * testsupport::kTimingSlack);
    EXPECT_TRUE(waitForState(synth, MIDIERR_NOAUDIO, 10s));
    EXPECT_LT(timed([&] { synth.close(); }), 500ms * testsupport::kTimingSlack);
}
