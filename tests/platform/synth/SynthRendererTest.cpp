// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/synth/SynthRenderer.h"

#include "platform/synth/BuiltinSynth.h"

#include <fluidsynth.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <random>
#include <vector>

using namespace platform;

namespace {

constexpr double kRate = 44100.0;
constexpr uint64_t kLatencyNs = 12'000'000;
constexpr uint64_t kT0 = 5'000'000'000;   // monotonic time of the first block
constexpr double kNsPerFrame = 1e9 / kRate;

// A synthesizer with the GM SoundFont, rendered offline: the test plays the audio driver.
class OfflineSynth {
public:
    OfflineSynth() {
        fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
        settings_ = new_fluid_settings();
        fluid_settings_setnum(settings_, "synth.sample-rate", kRate);
        fluid_settings_setint(settings_, "synth.dynamic-sample-loading", 1);
        synth_ = new_fluid_synth(settings_);
        const std::string sf = findSoundFont(BuiltinSynthOptions::systemDefaults().soundFontPlaces);
        ok_ = !sf.empty() && fluid_synth_sfload(synth_, sf.c_str(), 1) != FLUID_FAILED;
        renderer_ = std::make_unique<SynthRenderer>(synth_, kRate, kLatencyNs);
    }
    ~OfflineSynth() {
        renderer_.reset();
        delete_fluid_synth(synth_);
        delete_fluid_settings(settings_);
    }
    bool ok() const { return ok_; }
    SynthRenderer& renderer() { return *renderer_; }

    // Renders `frames` in blocks; each block is asked for `lateNs(block)` after its ideal time,
    // the way a driver that is woken late or in bursts asks.
    std::vector<float> run(int frames, int block, const std::function<uint64_t(int)>& lateNs,
                           const std::function<void(uint64_t now)>& beforeBlock = {}) {
        std::vector<float> left(frames), right(frames);
        for (int at = 0, i = 0; at < frames; at += block, ++i) {
            const uint64_t now = kT0 + uint64_t(at * kNsPerFrame) + lateNs(i);
            if (beforeBlock) beforeBlock(now);
            renderer_->render(std::min(block, frames - at), left.data() + at, right.data() + at, now);
        }
        return left;
    }

private:
    fluid_settings_t* settings_;
    fluid_synth_t* synth_;
    bool ok_ = false;
    std::unique_ptr<SynthRenderer> renderer_;
};

std::vector<int> onsets(const std::vector<float>& s, float threshold = 1e-3f, int silence = 2000) {
    std::vector<int> found;
    int quiet = silence;
    for (int i = 0; i < int(s.size()); ++i) {
        if (std::fabs(s[i]) > threshold) {
            if (quiet >= silence) found.push_back(i);
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    return found;
}

int64_t expectedFrame(uint64_t stampNs) {
    return std::llround(double(stampNs + kLatencyNs - kT0) / kNsPerFrame);
}

uint32_t closedHiHat() { return 0x007F2A99; }   // channel 10, note 42, velocity 127

}   // namespace

struct Timing {
    const char* what;
    int block;
    std::function<uint64_t(int)> lateNs;
};

// The onset depends on the message's stamp only, not on the size of the blocks or on when the
// driver asks for them.
TEST(SynthRenderer, OnsetFollowsTheStampWhateverTheBlockTiming) {
    std::mt19937 random(7);
    std::uniform_int_distribution<uint64_t> upTo6ms(0, 6'000'000);
    const Timing timings[] = {
        {"punctual 256-frame blocks", 256, [](int) { return uint64_t(0); }},
        {"punctual 64-frame blocks", 64, [](int) { return uint64_t(0); }},
        {"256-frame blocks, late at random", 256, [&](int i) { return i == 0 ? 0 : upTo6ms(random); }},
        {"256-frame blocks in bursts of four", 256,
         [](int i) { return uint64_t((3 - i % 4) * 256 * kNsPerFrame); }},
    };
    const uint64_t stamps[] = {kT0 + 30'000'000, kT0 + 530'000'000, kT0 + 1'030'300'000};
    for (const auto& t : timings) {
        SCOPED_TRACE(t.what);
        OfflineSynth synth;
        if (!synth.ok()) GTEST_SKIP() << "no GM SoundFont installed";
        // Each message is posted just before the block in which it falls due, as a live sender
        // would post it, so stamps lie in the past when they are taken from the queue.
        std::size_t next = 0;
        const auto out = synth.run(int(1.5 * kRate), t.block, t.lateNs, [&](uint64_t now) {
            while (next < std::size(stamps) && stamps[next] <= now)
                synth.renderer().postAt(stamps[next++], closedHiHat());
        });
        const auto found = onsets(out);
        ASSERT_EQ(found.size(), std::size(stamps));
        for (std::size_t i = 0; i < found.size(); ++i) {
            // The synthesizer starts notes on its 64-frame grid: at most half a block off, plus
            // the few frames the sample takes to rise above the threshold.
            EXPECT_NEAR(found[i], expectedFrame(stamps[i]), SynthRenderer::kSynthBlock / 2 + 8) << i;
        }
        EXPECT_EQ(synth.renderer().lateMessages(), 0u);
    }
}

TEST(SynthRenderer, ResetSilencesAtItsOwnPlace) {
    OfflineSynth synth;
    if (!synth.ok()) GTEST_SKIP() << "no GM SoundFont installed";
    const uint64_t noteAt = kT0 + 20'000'000;
    const uint64_t resetAt = kT0 + 220'000'000;
    synth.renderer().postAt(noteAt, 0x00603099);   // channel 10, note 48 (tom), velocity 96
    synth.renderer().postAt(noteAt, 0x00643C90);   // channel 1, piano middle C: rings for seconds
    synth.renderer().postAt(resetAt, kResetMessage);
    const auto out = synth.run(int(0.5 * kRate), 256, [](int) { return uint64_t(0); });
    auto peakBetween = [&](int64_t from, int64_t to) {
        float peak = 0;
        for (int64_t i = from; i < to; ++i) peak = std::max(peak, std::fabs(out[i]));
        return peak;
    };
    const int64_t resetFrame = expectedFrame(resetAt);
    EXPECT_GT(peakBetween(resetFrame - 2000, resetFrame - 64), 1e-3f) << "still sounding before the reset";
    EXPECT_LT(peakBetween(resetFrame + 64 + 441, int64_t(out.size())), 1e-4f) << "silent 10 ms after it";
}

TEST(SynthRenderer, MessageThatMissedItsFrameSoundsAtOnceAndIsCounted) {
    OfflineSynth synth;
    if (!synth.ok()) GTEST_SKIP() << "no GM SoundFont installed";
    // Stamped 100 ms before the first block: its frame lies in the past.
    synth.renderer().postAt(kT0 - 100'000'000, closedHiHat());
    const auto found = onsets(synth.run(4096, 256, [](int) { return uint64_t(0); }));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_LT(found[0], 64 + 8);
    EXPECT_EQ(synth.renderer().lateMessages(), 1u);
}

// After a stall has left a gap in the sound, the blocks are heard later than before; messages
// sent from then on must keep their latency instead of the gap's being added for good.
TEST(SynthRenderer, AfterTheOutputFellBehindTheLatencyHoldsAgain) {
    OfflineSynth synth;
    if (!synth.ok()) GTEST_SKIP() << "no GM SoundFont installed";
    constexpr int kBlock = 64;
    constexpr uint64_t kGapNs = 100'000'000;
    const int gapAtBlock = int(0.5 * kRate) / kBlock;
    const uint64_t stamp = kT0 + 1'200'000'000;   // well after the gap
    bool posted = false;
    const auto out = synth.run(
        int(1.6 * kRate), kBlock, [&](int i) { return i >= gapAtBlock ? kGapNs : uint64_t(0); },
        [&](uint64_t now) {
            if (!posted && now >= stamp) {
                synth.renderer().postAt(stamp, closedHiHat());
                posted = true;
            }
        });
    const auto found = onsets(out);
    ASSERT_EQ(found.size(), 1u);
    // Frame f is heard at kT0 + gap + f / rate, so the note belongs at stamp + latency - gap.
    EXPECT_NEAR(found[0], expectedFrame(stamp - kGapNs), SynthRenderer::kSynthBlock / 2 + 8);
}

// MIDI clock, Start, Continue and Stop are dropped on arrival: far more of them than the queue
// holds take no place from the notes, and the sound is the same to the sample as without them.
TEST(SynthRenderer, SystemRealTimeMessagesNeitherQueueNorSound) {
    const uint64_t stamps[] = {kT0 + 30'000'000, kT0 + 280'000'000};
    auto render = [&](bool withRealTime) {
        OfflineSynth synth;
        if (!synth.ok()) return std::vector<float>{};
        if (withRealTime) {
            for (uint32_t status : {0xFAu, 0xFBu, 0xFCu})
                EXPECT_TRUE(synth.renderer().postAt(stamps[0], status));
        }
        synth.renderer().postAt(stamps[0], closedHiHat());
        if (withRealTime) {
            for (int i = 0; i < 10000; ++i)
                EXPECT_TRUE(synth.renderer().postAt(stamps[0] + i * 20'000, 0xF8));
        }
        EXPECT_TRUE(synth.renderer().postAt(stamps[1], closedHiHat()));
        return synth.run(int(0.5 * kRate), 256, [](int) { return uint64_t(0); });
    };
    const auto plain = render(false);
    if (plain.empty()) GTEST_SKIP() << "no GM SoundFont installed";
    const auto withClock = render(true);
    ASSERT_EQ(onsets(withClock).size(), 2u);
    EXPECT_TRUE(plain == withClock) << "the clock changed the sound";
}

// Rested, the renderer says so and a message makes its wake descriptor readable. The output
// stood still meanwhile, so the message waits until the output says when its next frame is
// heard, and sounds at its stamp plus the latency on that time line.
TEST(SynthRenderer, AfterRestingAMessageWaitsForTheOutputsNewTimeLine) {
    OfflineSynth synth;
    if (!synth.ok()) GTEST_SKIP() << "no GM SoundFont installed";
    SynthRenderer& renderer = synth.renderer();
    constexpr int kBlock = 64;
    std::vector<float> left(kBlock), right(kBlock);
    int64_t frame = 0;
    auto renderBlock = [&](uint64_t nowNs) {
        renderer.render(kBlock, left.data(), right.data(), nowNs);
        frame += kBlock;
        int loud = -1;
        for (int i = 0; i < kBlock && loud < 0; ++i)
            if (std::fabs(left[size_t(i)]) > 1e-3f) loud = i;
        return loud;
    };
    while (!renderer.resting() && frame < int64_t((SynthRenderer::kIdleSeconds + 1) * kRate))
        renderBlock(kT0 + uint64_t(double(frame) * kNsPerFrame));
    ASSERT_TRUE(renderer.resting());
    uint64_t woken = 0;
    EXPECT_LT(read(renderer.wakeFd(), &woken, sizeof woken), 0);   // nothing came yet

    // The stream stood still for two seconds; once it moves, its next frame is heard 10 ms
    // after the message was posted.
    const uint64_t stamp = kT0 + uint64_t(double(frame) * kNsPerFrame) + 2'000'000'000;
    ASSERT_TRUE(renderer.postAt(stamp, closedHiHat()));
    ASSERT_EQ(read(renderer.wakeFd(), &woken, sizeof woken), ssize_t(sizeof woken));
    renderer.standStill();
    EXPECT_FALSE(renderer.resting());
    for (int i = 0; i < 4; ++i) EXPECT_LT(renderBlock(stamp), 0) << "before the new time line";
    const uint64_t heardNext = stamp + 10'000'000;
    renderer.resumeAt(heardNext);
    const int64_t resumedAt = frame;
    int64_t onset = -1;
    while (onset < 0 && frame < resumedAt + int64_t(0.1 * kRate)) {
        const int64_t at = frame;
        const int loud = renderBlock(heardNext + uint64_t(double(frame - resumedAt) * kNsPerFrame));
        if (loud >= 0) onset = at + loud;
    }
    ASSERT_GE(onset, 0) << "no sound after the rest";
    const double expected = double(resumedAt) + double(stamp + kLatencyNs - heardNext) / kNsPerFrame;
    EXPECT_NEAR(double(onset), expected, SynthRenderer::kSynthBlock / 2 + 8);
    EXPECT_EQ(renderer.lateMessages(), 0u);
}
