// SPDX-License-Identifier: GPL-3.0-or-later
// Sound servers coming and going, in short (bench_soak runs it for long): the window plays on
// while the synthesizer's PulseAudio and a JACK server are killed and started again and an ALSA
// receiver quits and returns, a few dozen times, and the process keeps its threads, files,
// memory and shared memory as they were.
#include "tests/support/MainWindow.h"

#include "platform/core/Log.h"
#include "tests/support/Soak.h"

#include <QPushButton>

#include <csignal>
#include <cstdio>

using namespace std::chrono_literals;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

class SoakTest : public testsupport::MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        writeSmallLibraries();
        std::signal(SIGPIPE, SIG_IGN);
        platform::quietSoundLibraries();
    }
};

TEST_F(SoakTest, ServersComingAndGoingLeaveTheProgramAsItWas) {
    testsupport::TimeLimit limit(170s, "the soak of sound servers coming and going", [] {
        if (pid_t pid = privatejack::runningServer.load()) ::kill(pid, SIGKILL);
    });
    soak::SoakRun run(BEATLOOM_SOAK_JACK_PEER);
    ASSERT_EQ(run.prepare({true, true, true}), "");
    for (const std::string& line : run.skipped()) std::printf("[ skipped  ] %s\n", line.c_str());
    std::vector<std::unique_ptr<platform::MidiOutputPort>> ports;
    ports.push_back(run.makeDevice());
    platform::installMidiOutputPorts(std::move(ports));
    startInstalled();
    click(form->BitBtn1);
    // The SoundFont loads in the background: a while on a busy machine.
    ASSERT_TRUE(run.waitUntilAllPlay(30000)) << run.figures().text();

    // Playing on every part, before any server went away.
    const soak::Figures start = run.figures();
    // What the first of each event may leave for good (a connection made once, a buffer that
    // grew to its size) is there before the figures are read again.
    run.runEvents({2, 2, 2});
    const soak::Figures before = run.figures();
    const soak::Counts counts{12, 8, 12};
    run.runEvents(counts);
    const soak::Figures after = run.figures();
    std::printf("[ measured ] start:  %s\n[ measured ] before: %s\n[ measured ] after:  %s\n",
                start.text().c_str(), before.text().c_str(), after.text().c_str());

    int events = 0;
    for (int p = 0; p < soak::kParts; ++p) {
        if (!run.runs(soak::Part(p))) continue;
        events += counts[p];
        EXPECT_EQ(after.survived[p], after.events[p])
            << soak::kPartNames[p] << ": the notes did not come back";
    }
    EXPECT_TRUE(after.last5s.allPlay()) << "the program no longer plays: " << after.last5s.text();
    // Nothing that an event takes is kept but what a dead JACK server leaves in the program's
    // client (Soak.h): a thread or a descriptor more shows at once; resident memory has room
    // for what the allocator holds on to (4 MB and 64 kB an event).
    const long deaths = run.runs(soak::Jack) ? counts[soak::Jack] : 0;
    const soak::JackDeathBound perDeath = soak::jackDeathBound();
    EXPECT_LE(after.process.threads, before.process.threads + 1 + perDeath.threads * deaths);
    EXPECT_LE(after.process.fds, before.process.fds + 2 + perDeath.fds * deaths);
    EXPECT_LE(after.process.shmMaps, before.process.shmMaps + perDeath.shmMaps * deaths);
    EXPECT_LE(after.process.shmKb, before.process.shmKb + perDeath.shmKb * deaths);
    // From the first restart on, with the warm-up's: a JACK client that activates locks no more
    // than its port needs, so nothing of PulseAudio's pools, the SoundFont or the windows is
    // brought in and kept resident.
    const long allDeaths = run.runs(soak::Jack) ? counts[soak::Jack] + 2 : 0;
    EXPECT_LE(after.process.fds, start.process.fds + 2 + perDeath.fds * allDeaths);
    EXPECT_LE(after.process.rssShmemKb, start.process.rssShmemKb + 4096 + perDeath.shmKb * allDeaths)
        << "resident shared memory grew by " << after.process.rssShmemKb - start.process.rssShmemKb << " kB";
    // AddressSanitizer keeps freed memory in quarantine (up to 256 MB) instead of handing it
    // back, so there resident memory says nothing about what the program keeps.
    if (!kAddressSanitizer) {
        EXPECT_LE(after.process.rssKb, before.process.rssKb + 4096 + 64 * events + perDeath.shmKb * deaths)
            << "resident memory grew by " << after.process.rssKb - before.process.rssKb << " kB over "
            << events << " events";
        constexpr long kJackPortKb = 30 * 1024;   // what a JACK port may cost in all
        EXPECT_LE(after.process.rssKb, start.process.rssKb + kJackPortKb)
            << "resident memory grew by " << after.process.rssKb - start.process.rssKb
            << " kB from before the first restart";
    }
    click(form->BitBtn2);
}

}   // namespace
