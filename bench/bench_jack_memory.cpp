// SPDX-License-Identifier: GPL-3.0-or-later
// What a JACK MIDI port costs the real program in memory: the program started as ./run starts
// it (windows, the built-in synthesizer as device 0 on a private PulseAudio server, playing),
// then a JACK port of a private server chosen in it and played, then that server stopped and
// started again a few times (SIGTERM and SIGKILL, 0.5 s and 3 s away), the port played after
// each. Each server in a process of its own, as its libjack needs:
//   jackd      a private jackd with its default realtime settings (-R), as a user's runs; then
//              with --no-mlock and with --unlock
//   pipewire   a private PipeWire daemon, reached through PipeWire's libjack
//   bench_jack_memory [--restarts N]   (6 by default)
// Lines, for each server:
//   server=<kind> phase=no_port|port|restart_<k> rss_kb=<resident> rss_shmem_kb=<resident shared>
//     vmlck_kb=<locked> fds=<descriptors> heard=<note-ons at the receiver so far>
//   server=<kind> port_kb=<rss with the port - without> after_restarts_kb=<rss after the last
//     restart - without> shmem_after_restarts_kb=<the same of rss_shmem> fds_after_restarts=<>
#include "engine/MidiDevice.h"
#include "platform/core/Log.h"
#include "platform/devices/MidiOut.h"
#include "ui/Application.h"
#include "ui/Program.h"
#include "ui/los.h"

#include "tests/support/JackPeerProcess.h"
#include "tests/support/PrivateJack.h"
#include "tests/support/PrivatePulse.h"
#include "tests/support/ProcessFigures.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPushButton>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

using namespace privatejack;

namespace {

struct Memory {
    testsupport::ProcessFigures process;
    long lockedKb = 0;
};

Memory memoryNow() {
    Memory m;
    m.process = testsupport::readProcessFigures();
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmLck:") status >> m.lockedKb;
        status.ignore(1 << 16, '\n');
    }
    return m;
}

void print(const char* kind, const std::string& phase, const Memory& m, long heard) {
    std::printf("server=%s phase=%s rss_kb=%ld rss_shmem_kb=%ld vmlck_kb=%ld fds=%ld heard=%ld\n", kind,
                phase.c_str(), m.process.rssKb, m.process.rssShmemKb, m.lockedKb, m.process.fds, heard);
    std::fflush(stdout);
}

void settle(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The measuring process, on the server that BEATLOOM_TEST_JACK_SERVER names.
int measure(int argc, char** argv, int restarts) {
    const char* kind = serverKindName();
    if (const std::string why = whyNoServer(); !why.empty()) {
        std::printf("server=%s skipped: %s\n", kind, why.c_str());
        return 0;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QDir::setCurrent(QStringLiteral(BEATLOOM_DATA_DIR));
    std::signal(SIGPIPE, SIG_IGN);
    platform::quietSoundLibraries();
    auto server = std::make_unique<JackServer>();
    const char* option = std::getenv("BEATLOOM_BENCH_JACKD_OPTION");
    const std::string label = std::string(kind) + (option && *option ? std::string(" ") + option : "");
    if (option && *option) server->setJackdOptions({option});
    testsupport::JackPeerProcess peer(BEATLOOM_SOAK_JACK_PEER);
    if (!server->haveName()) {
        std::fprintf(stderr, "bench_jack_memory: every private server name is in use\n");
        return 1;
    }
    Watchdog watchdog(std::chrono::seconds(120 + 10 * restarts));
    // The synthesizer plays into a PulseAudio server, as on a desktop, not into the JACK server.
    auto pulse = std::make_unique<soundtest::PrivatePulse>();
    if (const std::string error = pulse->start(48000); !error.empty()) {
        std::fprintf(stderr, "bench_jack_memory: no private PulseAudio server: %s\n", error.c_str());
        return 1;
    }
    TApplication app(argc, argv);
    CreateWindows();
    settle(1500);   // the synthesizer loads its SoundFont
    MainForm->BitBtn1->click();
    settle(3000);
    const Memory before = memoryNow();
    print(label.c_str(), "no_port", before, peer.heard());

    // The JACK server only now, so that before it the program had no JACK client. The receiver
    // in a process of its own: a client of this one would lock it.
    if (!server->launch() || !peer.start()) {
        std::fprintf(stderr, "bench_jack_memory: no private %s server: %s\n", kind, server->log().c_str());
        return 1;
    }
    const std::string port = "beatloom-soak-peer:in";
    auto deviceOfPort = [&]() -> int {
        for (uint16_t d = 0; d < midiOutGetNumDevs(); ++d) {
            uint8_t caps[MIDIOUTCAPS_SIZE] = {};
            midiOutGetDevCaps(d, caps, sizeof caps);
            if (port == reinterpret_cast<const char*>(caps + MIDIOUTCAPS_NAME_OFFSET)) return d;
        }
        return -1;
    };
    QElapsedTimer t;
    t.start();
    while (deviceOfPort() < 0 && t.elapsed() < 5000) {
        midiOutRescan();
        settle(50);
    }
    const int device = deviceOfPort();
    HMIDIOUT handle = 0;
    for (t.restart(); device < 0 || midiOutOpen(&handle, uint16_t(device), 0, 0, 0) != MMSYSERR_NOERROR;) {
        if (t.elapsed() > 5000) {
            std::fprintf(stderr, "bench_jack_memory: could not open the JACK port\n");
            return 1;
        }
        settle(50);
    }
    midiOutReset(handle);
    // Notes to the JACK port for `ms`; whether some arrived.
    auto play = [&](int ms) {
        const long from = peer.heard();
        QElapsedTimer played;
        played.start();
        for (int i = 0; played.elapsed() < ms; ++i) {
            midiOutShortMsg(handle, 0x90u | (uint32_t(36 + i % 12) << 8) | (100u << 16));
            settle(20);
        }
        return peer.heard() > from;
    };
    if (!play(2000)) std::fprintf(stderr, "bench_jack_memory: the notes did not arrive\n");
    const Memory with = memoryNow();
    print(label.c_str(), "port", with, peer.heard());
    Memory last = with;
    for (int i = 0; i < restarts; ++i) {
        server->stop(i % 2 == 0 ? SIGTERM : SIGKILL);
        peer.stop();
        settle(i % 3 == 2 ? 3000 : 500);
        if (!server->launch() || !peer.start()) {
            std::fprintf(stderr, "bench_jack_memory: the server did not start again: %s\n",
                         server->log().c_str());
            return 1;
        }
        if (!play(3000)) std::fprintf(stderr, "bench_jack_memory: no notes after restart %d\n", i + 1);
        last = memoryNow();
        print(label.c_str(), "restart_" + std::to_string(i + 1), last, peer.heard());
    }
    std::printf(
        "server=%s port_kb=%ld after_restarts_kb=%ld shmem_after_restarts_kb=%ld fds_after_restarts=%ld\n",
        label.c_str(), with.process.rssKb - before.process.rssKb, last.process.rssKb - before.process.rssKb,
        last.process.rssShmemKb - before.process.rssShmemKb, last.process.fds - with.process.fds);
    std::fflush(stdout);
    MainForm->BitBtn2->click();
    midiOutClose(handle);
    server.reset();
    pulse.reset();
    // The program's own end is not measured; the JACK client stays until the process ends.
    std::_Exit(0);
}

}   // namespace

int main(int argc, char** argv) {
    int restarts = 6;
    if (argc > 2 && std::strcmp(argv[1], "--measure") == 0) return measure(argc, argv, std::atoi(argv[2]));
    if (argc == 3 && std::strcmp(argv[1], "--restarts") == 0) {
        restarts = std::max(0, std::atoi(argv[2]));
    } else if (argc != 1) {
        std::fprintf(stderr, "usage: %s [--restarts N]\n", argv[0]);
        return 2;
    }
    const std::string restartCount = std::to_string(restarts);
    int failed = 0;
    struct Run {
        const char* kind;
        const char* jackdOption;
    };
    for (const Run& run :
         {Run{"jackd", ""}, Run{"jackd", "--no-mlock"}, Run{"jackd", "--unlock"}, Run{"pipewire", ""}}) {
        const char* kind = run.kind;
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::setenv("BEATLOOM_TEST_JACK_SERVER", kind, 1);
            ::setenv("BEATLOOM_BENCH_JACKD_OPTION", run.jackdOption, 1);
            // What pw-jack does.
            if (std::strcmp(kind, "pipewire") == 0)
                ::setenv("LD_LIBRARY_PATH", BEATLOOM_PIPEWIRE_JACK_DIR, 1);
            ::execl("/proc/self/exe", argv[0], "--measure", restartCount.c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        int status = 0;
        if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            ++failed;
    }
    return failed == 0 ? 0 : 1;
}
