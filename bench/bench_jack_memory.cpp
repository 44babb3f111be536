// SPDX-License-Identifier: GPL-3.0-or-later
// What a JACK MIDI port costs the real program in memory: the program started as ./run starts
// it (windows, the built-in synthesizer as device 0 on a private PulseAudio server), then a JACK
// port of a private server chosen in it and played. Each server in a process of its own, as its libjack needs:
//   jackd      a private jackd with its default realtime settings (-R), as a user's runs; then
//              with --no-mlock and with --unlock
//   pipewire   a private PipeWire daemon, reached through PipeWire's libjack
// One line per server:
//   server=<kind> vmlck_kb=<locked> rss_kb=<resident> with the port open, and the same figures
//   before it was chosen (before_vmlck_kb, before_rss_kb)
#include "engine/MidiDevice.h"
#include "platform/core/Log.h"
#include "platform/devices/MidiOut.h"
#include "ui/Application.h"
#include "ui/Program.h"
#include "ui/los.h"

#include "tests/support/PrivateJack.h"
#include "tests/support/PrivatePulse.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace privatejack;

namespace {

struct Memory {
    long lockedKb = 0;
    long residentKb = 0;
};

Memory memoryNow() {
    Memory m;
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmLck:") status >> m.lockedKb;
        if (key == "VmRSS:") status >> m.residentKb;
        status.ignore(1 << 16, '\n');
    }
    return m;
}

void settle(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The measuring process, on the server that BEATLOOM_TEST_JACK_SERVER names.
int measure(int argc, char** argv) {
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
    if (option && *option) server->setJackdOptions({option});
    if (!server->haveName() || !server->start()) {
        std::fprintf(stderr, "bench_jack_memory: no private %s server: %s\n", kind, server->log().c_str());
        return 1;
    }
    Watchdog watchdog(120s);
    // The synthesizer plays into a PulseAudio server, as on a desktop, not into the JACK server.
    auto pulse = std::make_unique<soundtest::PrivatePulse>();
    if (const std::string error = pulse->start(48000); !error.empty()) {
        std::fprintf(stderr, "bench_jack_memory: no private PulseAudio server: %s\n", error.c_str());
        return 1;
    }
    TApplication app(argc, argv);
    CreateWindows();
    settle(1500);   // the synthesizer loads its SoundFont
    const Memory before = memoryNow();

    // The receiver in a process of its own: a client of this one would lock it again.
    int toPeer[2], fromPeer[2];
    if (::pipe(toPeer) != 0 || ::pipe(fromPeer) != 0) return 1;
    const pid_t peerPid = ::fork();
    if (peerPid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        MidiPeer peer;
        const std::string name = peer.ok() ? peer.portName() + "\n" : "\n";
        if (::write(fromPeer[1], name.data(), name.size()) < 0) ::_exit(2);
        char done;
        ::close(toPeer[1]);
        while (::read(toPeer[0], &done, 1) > 0) {}
        ::_exit(peer.noteOns() >= 16 ? 0 : 1);
    }
    ::close(toPeer[0]);
    char name[256] = {};
    if (peerPid < 0 || ::read(fromPeer[0], name, sizeof name - 1) <= 1) return 1;
    const uint16_t builtIn = midiOutGetNumDevs();
    QElapsedTimer t;
    t.start();
    while (midiOutRescan() <= builtIn && t.elapsed() < 2000) settle(10);
    const uint16_t device = uint16_t(midiOutGetNumDevs() - 1);
    uint8_t caps[MIDIOUTCAPS_SIZE] = {};
    midiOutGetDevCaps(device, caps, sizeof caps);
    HMIDIOUT handle = 0;
    if (midiOutOpen(&handle, device, 0, 0, 0) != MMSYSERR_NOERROR) {
        std::fprintf(stderr, "bench_jack_memory: could not open %s\n",
                     reinterpret_cast<const char*>(caps + MIDIOUTCAPS_NAME_OFFSET));
        return 1;
    }
    midiOutReset(handle);
    for (int i = 0; i < 16; ++i) {
        midiOutShortMsg(handle, 0x90u | (uint32_t(36 + i) << 8) | (100u << 16));
        settle(20);
    }
    settle(500);
    const Memory with = memoryNow();
    ::close(toPeer[1]);
    int peerStatus = 0;
    ::waitpid(peerPid, &peerStatus, 0);
    if (!WIFEXITED(peerStatus) || WEXITSTATUS(peerStatus) != 0)
        std::fprintf(stderr, "bench_jack_memory: the notes did not arrive\n");
    std::printf("server=%s%s%s vmlck_kb=%ld rss_kb=%ld before_vmlck_kb=%ld before_rss_kb=%ld\n", kind,
                option && *option ? " " : "", option ? option : "", with.lockedKb, with.residentKb,
                before.lockedKb, before.residentKb);
    std::fflush(stdout);
    midiOutClose(handle);
    server.reset();
    pulse.reset();
    // The program's own end is not measured; the JACK client stays until the process ends.
    std::_Exit(0);
}

}   // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--measure") == 0) return measure(argc, argv);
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
            ::execl("/proc/self/exe", argv[0], "--measure", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        int status = 0;
        if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            ++failed;
    }
    return failed == 0 ? 0 : 1;
}
