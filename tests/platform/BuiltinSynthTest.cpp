/*
 * Checks how the built-in synth finds a SoundFont and how it fails when something it needs is
 * missing. The tests build scratch folders holding no usable SoundFont and pass them as search
 * places, alone or ahead of an installed font. That font is looked up through the system defaults,
 * and the checks depending on it are left out when there is none.
 */
#include "platform/BuiltinSynth.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace platform;

namespace {

// The process id in the path keeps test programs running at the same time out of each other's
// folders.
std::filesystem::path scratchFolder(const char* name) {
    auto dir = std::filesystem::temp_directory_path() / ("beatloom-synth-" + std::to_string(getpid())) / name;
    std::filesystem::create_directories(dir);
    return dir;
}

BuiltinSynthOptions withPlaces(std::vector<std::string> places, std::vector<std::string> drivers) {
    BuiltinSynthOptions o = BuiltinSynthOptions::systemDefaults();
    o.soundFontPlaces = std::move(places);
    o.audioDrivers = std::move(drivers);
    return o;
}

}  // namespace

TEST(BuiltinSynth, SoundFontSearchSkipsWhatIsNoSoundFont) {
    const auto dir = scratchFolder("search");
    std::ofstream(dir / "fake.sf2") << "not a RIFF file";
    std::ofstream(dir / "notes.txt") << "hello";
    // The .sf2 ending alone must not be enough, and a missing path must not end the search.
    EXPECT_EQ(findSoundFont({(dir / "missing.sf2").string(), dir.string()}), "");
    const std::string real = findSoundFont(BuiltinSynthOptions::systemDefaults().soundFontPlaces);
    if (real.empty()) GTEST_SKIP() << "no GM SoundFont installed";
    EXPECT_EQ(findSoundFont({dir.string(), (dir / "missing").string(), real}), real);
}

struct FailingOpen {
    const char* what;
    bool withSoundFont;
    std::vector<std::string> drivers;
    MMRESULT expected;
};

TEST(BuiltinSynth, OpenFailsFastWithTheCodeOfWhatIsMissing) {
    const std::string real = findSoundFont(BuiltinSynthOptions::systemDefaults().soundFontPlaces);
    const auto empty = scratchFolder("empty");
    // jack is asked for real: with no server it must give up at once instead of starting one.
    const FailingOpen cases[] = {
        {"no SoundFont", false, {"pulseaudio", "jack", "alsa"}, MIDIERR_NOSOUNDFONT},
        {"no audio driver this FluidSynth has", true, {"no-such-driver"}, MIDIERR_NOAUDIO},
        {"no audio output starts", true, {"jack", "no-such-driver"}, MIDIERR_NOAUDIO},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Only this case is passed over, so the one without a SoundFont runs on every machine.
        if (c.withSoundFont && real.empty()) continue;
        // With the empty folder as the only place, the search finds nothing even where fonts are
        // installed.
        std::vector<std::string> places = {empty.string()};
        if (c.withSoundFont) places.push_back(real);
        BuiltinSynthOutput synth(withPlaces(places, c.drivers));
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(synth.open(), c.expected);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_LT(took, std::chrono::seconds(3));   // generous: ASan and a busy machine
        synth.send(0x007F2499);                      // ignored, no crash
        EXPECT_EQ(synth.reset(), MMSYSERR_INVALHANDLE);
    }
}
