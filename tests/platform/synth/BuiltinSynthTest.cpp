// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/core/MonotonicClock.h"
#include "platform/synth/BuiltinSynth.h"
#include "platform/synth/SynthRenderer.h"
#include "tests/support/Files.h"
#include "tests/support/PrivatePulse.h"
#include "tests/support/TimeLimit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

using namespace platform;

namespace {

BuiltinSynthOptions withPlaces(std::vector<std::string> places, std::vector<std::string> drivers) {
    BuiltinSynthOptions o = BuiltinSynthOptions::systemDefaults();
    o.soundFontPlaces = std::move(places);
    o.audioDrivers = std::move(drivers);
    return o;
}

}   // namespace

TEST(BuiltinSynth, SoundFontSearchSkipsWhatIsNoSoundFont) {
    testsupport::ScratchFolder scratch;
    const std::filesystem::path dir = scratch.path;
    std::ofstream(dir / "fake.sf2") << "not a RIFF file";
    std::ofstream(dir / "notes.txt") << "hello";
    EXPECT_EQ(findSoundFont({(dir / "missing.sf2").string(), dir.string()}), "");
    const std::string real = findSoundFont(BuiltinSynthOptions::systemDefaults().soundFontPlaces);
    if (real.empty()) GTEST_SKIP() << "no GM SoundFont installed";
    EXPECT_EQ(findSoundFont({dir.string(), (dir / "missing").string(), real}), real);
}

// The device's state as it changes on its own thread: the last one reported, waited for.
class ReportedStates {
public:
    void attach(BuiltinSynthOutput& synth) {
        synth.setStatusReporter([this](MMRESULT code) {
            std::lock_guard lock(mutex_);
            codes_.push_back(code);
        });
    }
    std::vector<MMRESULT> codes() const {
        std::lock_guard lock(mutex_);
        return codes_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<MMRESULT> codes_;
};

bool waitForState(const BuiltinSynthOutput& synth, MMRESULT wanted, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (synth.state() != wanted) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

TEST(BuiltinSynth, WithoutSoundFontTheOpenFailsAtOnce) {
    testsupport::ScratchFolder empty;
    BuiltinSynthOutput synth(withPlaces({empty.path}, {"pulseaudio", "jack", "alsa"}));
    EXPECT_EQ(synth.open(), MIDIERR_NOSOUNDFONT);
    EXPECT_EQ(synth.send(0x007F2499), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(synth.reset(), MMSYSERR_INVALHANDLE);
}

// Without an audio output the device is still open; what is missing is told by its reset and
// its sends, and reported once the first attempt has failed.
TEST(BuiltinSynth, WithoutAudioOutputTheResetSaysSo) {
    const std::string real = findSoundFont(BuiltinSynthOptions::systemDefaults().soundFontPlaces);
    if (real.empty()) GTEST_SKIP() << "no GM SoundFont installed";
    // jack is asked for real: with no server it must give up at once instead of starting one.
    const std::vector<std::string> driverLists[] = {{"no-such-driver"}, {"jack", "no-such-driver"}};
    for (const auto& drivers : driverLists) {
        SCOPED_TRACE(drivers.front());
        BuiltinSynthOutput synth(withPlaces({real}, drivers));
        EXPECT_EQ(synth.open(), MMSYSERR_NOERROR);
        ASSERT_TRUE(waitForState(synth, MIDIERR_NOAUDIO, std::chrono::seconds(5)));
        EXPECT_EQ(synth.reset(), MIDIERR_NOAUDIO);
        EXPECT_EQ(synth.send(0x007F2499), MIDIERR_NOAUDIO);
        synth.close();
        EXPECT_EQ(synth.reset(), MMSYSERR_INVALHANDLE);
    }
}

namespace {

constexpr double kRate = 44100.0;
// What loading the SoundFont in the background may take on a busy machine, and under a sanitizer.
constexpr auto kSoundFontLoad = std::chrono::seconds(30);
constexpr uint32_t kBassDrum = 0x007F2499;   // channel 10, note 36, velocity 127

// Sends `count` notes and returns the median of the milliseconds from a send to its onset in
// the sink, or NaN when one of them did not sound. The sink's clock is read off the recording,
// which gives a few milliseconds of play.
double noteDelayMs(BuiltinSynthOutput& synth, const soundtest::SinkRecorder& sink, int count = 3) {
    std::vector<double> delays;
    for (int i = 0; i < count; ++i) {
        const int64_t from = sink.frames();
        const uint64_t sent = monotonicNowNs();
        if (synth.send(kBassDrum) != MMSYSERR_NOERROR) return NAN;
        // The note rings out before the next; a slow machine (or a sanitizer) may take longer
        // to bring the first one.
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        auto onsets = soundtest::findOnsets(sink.samples(from, sink.frames()), from, kRate);
        const auto giveUp = std::chrono::steady_clock::now() +
                            std::chrono::duration<double>(0.6 * testsupport::kTimingSlack);
        while (onsets.empty() && std::chrono::steady_clock::now() < giveUp) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            onsets = soundtest::findOnsets(sink.samples(from, sink.frames()), from, kRate);
        }
        if (onsets.empty()) return NAN;
        delays.push_back((sink.frameTimeNs(onsets.front()) - double(sent)) / 1e6);
    }
    std::sort(delays.begin(), delays.end());
    return delays[delays.size() / 2];
}

}   // namespace

// The server is killed while the synthesizer plays into it, then started again: the device
// says the output is lost, and sounds again on the same time line once the server is back.
TEST(BuiltinSynthFaults, PlaysAgainAfterThePulseAudioServerRestarts) {
    const std::string real = findSoundFont(BuiltinSynthOptions::systemDefaults().soundFontPlaces);
    if (real.empty()) GTEST_SKIP() << "no GM SoundFont installed";
    soundtest::PrivatePulse pulse;
    ASSERT_EQ(pulse.start(int(kRate)), "");
    auto sink = std::make_unique<soundtest::SinkRecorder>(kRate);
    ASSERT_TRUE(sink->start(pulse.fifoPath()));

    BuiltinSynthOutput synth(withPlaces({real}, {"pulseaudio"}));
    ReportedStates reported;
    reported.attach(synth);
    ASSERT_EQ(synth.open(), MMSYSERR_NOERROR);
    ASSERT_TRUE(waitForState(synth, MMSYSERR_NOERROR, kSoundFontLoad));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));   // the stream settles
    const double before = noteDelayMs(synth, *sink);
    ASSERT_FALSE(std::isnan(before)) << "no sound before the server stopped";

    pulse.kill();
    ASSERT_TRUE(waitForState(synth, MIDIERR_OUTPUTLOST, std::chrono::seconds(3)));
    EXPECT_EQ(synth.reset(), MIDIERR_OUTPUTLOST);
    EXPECT_EQ(synth.send(kBassDrum), MIDIERR_OUTPUTLOST);
    sink.reset();                                                  // its writer is gone
    std::this_thread::sleep_for(std::chrono::milliseconds(700));   // a few attempts find nothing

    ASSERT_EQ(pulse.start(int(kRate)), "");
    const auto serverBack = std::chrono::steady_clock::now();
    sink = std::make_unique<soundtest::SinkRecorder>(kRate);
    ASSERT_TRUE(sink->start(pulse.fifoPath()));
    ASSERT_TRUE(waitForState(synth, MMSYSERR_NOERROR, std::chrono::seconds(3)));
    const auto backAfter = std::chrono::steady_clock::now() - serverBack;
    EXPECT_LT(backAfter, std::chrono::seconds(2) * testsupport::kTimingSlack);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(synth.reset(), MMSYSERR_NOERROR);
    const double after = noteDelayMs(synth, *sink);
    ASSERT_FALSE(std::isnan(after)) << "no sound after the server came back";
    // The same latency as before: a fresh time line, not the old one with the gap added.
    EXPECT_NEAR(after, before, 20.0 * testsupport::kTimingSlack);
    std::printf(
        "note to sound %.1f ms before the restart, %.1f ms after; connected %.0f ms after the "
        "server was back\n",
        before, after, std::chrono::duration<double, std::milli>(backAfter).count());

    const auto codes = reported.codes();
    ASSERT_GE(codes.size(), 2u);
    EXPECT_EQ(codes[codes.size() - 2], MIDIERR_OUTPUTLOST);
    EXPECT_EQ(codes.back(), MMSYSERR_NOERROR);
}

// A server that froze never answers: the device opens at once all the same, says it is still
// connecting, and its close does not wait for the server.
TEST(BuiltinSynthFaults, AFrozenServerHoldsUpNeitherOpenNorClose) {
    const std::string real = findSoundFont(BuiltinSynthOptions::systemDefaults().soundFontPlaces);
    if (real.empty()) GTEST_SKIP() << "no GM SoundFont installed";
    soundtest::PrivatePulse pulse;
    ASSERT_EQ(pulse.start(int(kRate)), "");
    pulse.freeze();
    {
        BuiltinSynthOutput synth(withPlaces({real}, {"pulseaudio"}));
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(synth.open(), MMSYSERR_NOERROR);
        EXPECT_LT(std::chrono::steady_clock::now() - start,
                  std::chrono::milliseconds(500) * testsupport::kTimingSlack);
        EXPECT_EQ(synth.reset(), MIDIERR_CONNECTING);
        EXPECT_TRUE(waitForState(synth, MIDIERR_NOAUDIO, std::chrono::seconds(3)));
        const auto closing = std::chrono::steady_clock::now();
        synth.close();
        EXPECT_LT(std::chrono::steady_clock::now() - closing,
                  std::chrono::seconds(2) * testsupport::kTimingSlack);
    }
    pulse.thaw();
}

// After a few seconds without a sound the synthesizer is no longer asked to render silence;
// the first note after that sounds as soon after its send as a note during playing.
TEST(BuiltinSynth, TheFirstNoteAfterASilenceIsAsPunctualAsAnyOther) {
    const std::string real = findSoundFont(BuiltinSynthOptions::systemDefaults().soundFontPlaces);
    if (real.empty()) GTEST_SKIP() << "no GM SoundFont installed";
    soundtest::PrivatePulse pulse;
    ASSERT_EQ(pulse.start(int(kRate)), "");
    soundtest::SinkRecorder sink(kRate);
    ASSERT_TRUE(sink.start(pulse.fifoPath()));
    BuiltinSynthOutput synth(withPlaces({real}, {"pulseaudio"}));
    ASSERT_EQ(synth.open(), MMSYSERR_NOERROR);
    ASSERT_TRUE(waitForState(synth, MMSYSERR_NOERROR, kSoundFontLoad));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const double playing = noteDelayMs(synth, sink);
    ASSERT_FALSE(std::isnan(playing));
    for (int rest = 0; rest < 2; ++rest) {
        std::this_thread::sleep_for(std::chrono::duration<double>(SynthRenderer::kIdleSeconds + 2.0));
        EXPECT_EQ(synth.state(), MMSYSERR_NOERROR);   // silence is not a lost output
        const double afterRest = noteDelayMs(synth, sink, 1);
        ASSERT_FALSE(std::isnan(afterRest)) << "no sound after the silence";
        EXPECT_NEAR(afterRest, playing, 5.0 * testsupport::kTimingSlack);
        std::printf("note to sound %.1f ms while playing, %.1f ms after a silence\n", playing, afterRest);
    }
}
