// SPDX-License-Identifier: GPL-3.0-or-later
// Sound servers coming and going for a long while: the real window offscreen plays (device 0
// sends to the built-in synthesizer, a JACK port and an ALSA port at once) while the private
// PulseAudio that the synthesizer plays on, a private dummy JACK server (with a receiving
// program on it) and a receiver on the ALSA sequencer are killed or quit and come back, each
// part on its own schedule.
//   bench_soak [--pulse N] [--jack N] [--alsa N] [--seconds S] [--rounds R]
// N events of each part (0 leaves it out; 200, 100, 200 by default), spread over S seconds
// (default: a few seconds apart, about 10 minutes), in R rounds with the figures read after each.
// The ALSA part runs where /dev/snd/seq exists (here: inside /work/shared/tools/seqvm).
// Lines: "soak: <part> skipped ..." for a part that cannot run, then
//   soak start|round K|end: threads=<> fds=<> rss_kb=<> rss_shmem_kb=<> shm_maps=<> shm_kb=<>
//     heard_last_5s: pulse=<onsets> jack=<note-ons> alsa=<note-ons>
//     events: <part>=<survived>/<done> back_max_ms=<> ... plays=yes|NO
//   soak growth: <figure>_per_event=<> ... shm_kb_per_jack_death=<>
#include "platform/core/Log.h"
#include "tests/support/Soak.h"
#include "ui/Application.h"
#include "ui/Program.h"
#include "ui/los.h"

#include <QDir>
#include <QPushButton>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    soak::Counts counts{200, 100, 200};
    double seconds = 0;
    int rounds = 4;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool value = i + 1 < argc;
        if (a == "--pulse" && value)
            counts[soak::Pulse] = std::max(0, std::atoi(argv[++i]));
        else if (a == "--jack" && value)
            counts[soak::Jack] = std::max(0, std::atoi(argv[++i]));
        else if (a == "--alsa" && value)
            counts[soak::Alsa] = std::max(0, std::atoi(argv[++i]));
        else if (a == "--seconds" && value)
            seconds = std::max(0.0, std::atof(argv[++i]));
        else if (a == "--rounds" && value)
            rounds = std::max(1, std::atoi(argv[++i]));
        else {
            std::fprintf(stderr, "usage: %s [--pulse N] [--jack N] [--alsa N] [--seconds S] [--rounds R]\n",
                         argv[0]);
            return 2;
        }
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QDir::setCurrent(QStringLiteral(BEATLOOM_DATA_DIR));
    std::signal(SIGPIPE, SIG_IGN);
    platform::quietSoundLibraries();
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    soak::SoakRun run(BEATLOOM_SOAK_JACK_PEER);
    const std::string error = run.prepare({counts[0] > 0, counts[1] > 0, counts[2] > 0});
    for (const std::string& line : run.skipped()) std::printf("soak: %s\n", line.c_str());
    if (!error.empty()) {
        std::fprintf(stderr, "bench_soak: %s\n", error.c_str());
        return 1;
    }
    {
        std::vector<std::unique_ptr<platform::MidiOutputPort>> ports;
        ports.push_back(run.makeDevice());
        platform::installMidiOutputPorts(std::move(ports));
    }
    TApplication app(argc, argv);
    CreateWindows();
    MainForm->BitBtn1->click();
    // The SoundFont loads in the background.
    if (!run.waitUntilAllPlay(60000)) {
        std::fprintf(stderr, "bench_soak: a receiver hears nothing before the first event: %s\n",
                     run.figures().text().c_str());
        DestroyWindows();
        return 1;
    }
    const soak::Figures start = run.figures();
    std::printf("soak start: %s\n", start.text().c_str());
    soak::Figures end = start;
    for (int r = 1; r <= rounds; ++r) {
        soak::Counts share{};
        for (int p = 0; p < soak::kParts; ++p)
            share[p] = counts[p] * r / rounds - counts[p] * (r - 1) / rounds;
        run.runEvents(share, seconds / rounds);
        end = run.figures();
        std::printf("soak %s: %s\n", r == rounds ? "end" : ("round " + std::to_string(r)).c_str(),
                    end.text().c_str());
    }
    MainForm->BitBtn2->click();
    DestroyWindows();

    int events = 0;
    for (int p = 0; p < soak::kParts; ++p) events += end.events[p];
    auto perEvent = [&](long from, long to) { return events > 0 ? double(to - from) / events : 0.0; };
    const int jackDeaths = end.events[soak::Jack];
    std::printf(
        "soak growth: events=%d threads_per_event=%.3f fds_per_event=%.3f rss_kb_per_event=%.1f "
        "fds_per_jack_death=%.2f shm_maps_per_jack_death=%.2f shm_kb_per_jack_death=%.1f\n",
        events, perEvent(start.process.threads, end.process.threads),
        perEvent(start.process.fds, end.process.fds), perEvent(start.process.rssKb, end.process.rssKb),
        jackDeaths ? double(end.process.fds - start.process.fds) / jackDeaths : 0.0,
        jackDeaths ? double(end.process.shmMaps - start.process.shmMaps) / jackDeaths : 0.0,
        jackDeaths ? double(end.process.shmKb - start.process.shmKb) / jackDeaths : 0.0);
    bool survivedAll = true;
    for (int p = 0; p < soak::kParts; ++p) survivedAll = survivedAll && end.survived[p] == end.events[p];
    return survivedAll && end.last5s.allPlay() ? 0 : 1;
}
