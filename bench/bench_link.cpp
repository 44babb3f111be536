// SPDX-License-Identifier: GPL-3.0-or-later
// The sequencer following an Ableton Link session into a private dummy JACK server, whose
// receiving client is the session's other peer (a process of its own): how far each hi-hat is
// heard from the session's beat at the frame it arrived, and how long a tempo set by the other
// peer takes to reach our pass. One line:
//   link: period=<frames> seconds=<> hihats=<> off_p50_ms=<> off_p99_ms=<> off_max_ms=<>
//         tempo_arrival_ms=<first>,<second>
#include "tests/support/LinkJackPlayback.h"

#include "platform/core/Log.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace privatejack;
using testsupport::percentile;

int main(int argc, char** argv) {
    int seconds = 30, period = 256;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--seconds" && i + 1 < argc)
            seconds = std::max(5, std::atoi(argv[++i]));
        else if (a == "--period" && i + 1 < argc)
            period = std::atoi(argv[++i]);
        else {
            std::fprintf(stderr, "usage: %s [--seconds S] [--period FRAMES]\n", argv[0]);
            return 2;
        }
    }
    if (const std::string why = whyNoServer(); !why.empty()) {
        std::fprintf(stderr, "bench_link: %s\n", why.c_str());
        return 1;
    }
    std::signal(SIGPIPE, SIG_IGN);
    platform::quietSoundLibraries();
    JackServer server;
    if (!server.haveName() || !server.start(period)) {
        std::fprintf(stderr, "bench_link: no JACK server\n");
        return 1;
    }
    testsupport::LinkPeerProcess peer;
    if (!peer.start(130, false, true)) {
        std::fprintf(stderr, "bench_link: the Link peer did not start\n");
        return 1;
    }
    std::this_thread::sleep_for(700ms);
    const auto p = linkjack::playFollowingPeer(peer, seconds,
                                               {{seconds / 3.0, 117}, {2 * seconds / 3.0, 141}});
    peer.stop();
    server.stop(SIGTERM);
    if (!p.joined || p.hiHatOffMs.empty()) {
        std::fprintf(stderr, "bench_link: nothing heard\n");
        return 1;
    }
    std::string arrival;
    for (double a : p.arrivalMs) arrival += (arrival.empty() ? "" : ",") + std::to_string(a);
    std::printf(
        "link: period=%d seconds=%d hihats=%zu off_p50_ms=%.3f off_p99_ms=%.3f off_max_ms=%.3f "
        "tempo_arrival_ms=%s\n",
        period, seconds, p.hiHatOffMs.size(), percentile(p.hiHatOffMs, 0.5), percentile(p.hiHatOffMs, 0.99),
        *std::max_element(p.hiHatOffMs.begin(), p.hiHatOffMs.end()), arrival.c_str());
    return 0;
}
