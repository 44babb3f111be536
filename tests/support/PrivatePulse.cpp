// SPDX-License-Identifier: GPL-3.0-or-later
#include "PrivatePulse.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace soundtest {

// What rtkit does for a desktop's sound server: real-time scheduling for its threads, so that a
// busy machine does not starve the sink. Best effort; without the right to it nothing changes.
void grantRealtime(int pid) {
    std::error_code ec;
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        sched_param param{};
        param.sched_priority = 70;
        sched_setscheduler(std::atoi(task.path().filename().c_str()), SCHED_FIFO, &param);
    }
}

bool pulseServerAnswers() { return std::system("pactl info >/dev/null 2>&1") == 0; }

namespace {

bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    }
    return false;
}

// Ends a process of ours: SIGTERM (after SIGCONT, should it be frozen), SIGKILL after a second.
void stopProcess(int pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGCONT);
    ::kill(pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 50 && waitpid(pid, &status, WNOHANG) == 0; ++i) usleep(20000);
    if (waitpid(pid, &status, WNOHANG) == 0) {
        ::kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
}

bool waitUntil(const std::function<bool()>& ready, int pid) {
    for (int i = 0; i < 100; ++i) {
        if (ready()) return true;
        int status = 0;
        if (pid > 0 && waitpid(pid, &status, WNOHANG) == pid) return false;
        usleep(50000);
    }
    return false;
}

void writeFile(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << text;
}

}   // namespace

PrivatePulse::~PrivatePulse() {
    stopProcess(pid_);
    for (auto helper = helpers_.rbegin(); helper != helpers_.rend(); ++helper) stopProcess(*helper);
    if (!dir_.empty() && !keep_) {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
}

void PrivatePulse::kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

void PrivatePulse::freeze() {
    if (pid_ > 0) ::kill(pid_, SIGSTOP);
}

void PrivatePulse::thaw() {
    if (pid_ > 0) ::kill(pid_, SIGCONT);
}

// Every server process of ours sees only the private folder: runtime, state, configuration
// and session bus, so none of them reaches the user's servers or reads the user's settings.
int PrivatePulse::spawn(const std::vector<std::string>& command) const {
    const int pid = fork();
    if (pid != 0) return pid;
    // A test killed by its time limit runs no destructor: its servers end with it all the same.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
    setenv("PULSE_RUNTIME_PATH", dir_.c_str(), 1);
    setenv("PULSE_STATE_PATH", dir_.c_str(), 1);
    setenv("PIPEWIRE_RUNTIME_DIR", dir_.c_str(), 1);
    setenv("HOME", dir_.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir_ + "/config").c_str(), 1);
    setenv("XDG_STATE_HOME", (dir_ + "/state").c_str(), 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + dir_ + "/bus").c_str(), 1);
    unsetenv("PULSE_SERVER");
    unsetenv("PIPEWIRE_REMOTE");
    const int devnull = open("/dev/null", O_RDWR);
    const int log = open(log_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    dup2(devnull, 0);
    dup2(pipewire_ && log >= 0 ? log : devnull, 1);
    dup2(pipewire_ && log >= 0 ? log : devnull, 2);
    std::vector<char*> argv;
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
}

std::string PrivatePulse::startPipeWireGraph(int sampleRate) {
    for (const char* program : {"pipewire", "pipewire-pulse", "wireplumber", "dbus-daemon", "pactl"}) {
        if (!onPath(program))
            return std::string("neither pulseaudio nor ") + program +
                   " is installed for a private sound server";
    }
    // pipewire-pulse plays into the pipe sink; it loads it again each time it starts.
    writeFile(dir_ + "/config/pipewire/pipewire-pulse.conf.d/beatloom-test.conf",
              "pulse.cmd = [\n  { cmd = \"load-module\" args = \"module-pipe-sink file=" + fifo_ +
                  " sink_name=bench format=s16le rate=" + std::to_string(sampleRate) +
                  " channels=2\" flags = [ ] }\n]\n");
    // Monitors off: the private session manager must leave the machine's devices alone.
    writeFile(
        dir_ + "/config/wireplumber/main.lua.d/60-beatloom-test.lua",
        "alsa_monitor.enabled = false\nv4l2_monitor.enabled = false\nlibcamera_monitor.enabled = false\n");
    writeFile(dir_ + "/config/wireplumber/bluetooth.lua.d/60-beatloom-test.lua",
              "bluez_monitor.enabled = false\n");
    const std::string bus = dir_ + "/bus";
    helpers_.push_back(
        spawn({"dbus-daemon", "--session", "--address=unix:path=" + bus, "--nofork", "--nopidfile"}));
    if (!waitUntil([&] { return std::filesystem::exists(bus); }, helpers_.back()))
        return "the private session bus did not start";
    helpers_.push_back(spawn({"pipewire"}));
    const int daemon = helpers_.back();
    if (!waitUntil([&] { return std::filesystem::exists(dir_ + "/pipewire-0"); }, daemon))
        return "the private pipewire did not start; see " + log_;
    grantRealtime(daemon);
    helpers_.push_back(spawn({"wireplumber"}));
    return "";
}

std::string PrivatePulse::start(int sampleRate) {
    if (pid_ > 0) return "already running";
    if (dir_.empty()) {
        // TMPDIR may name a place that takes FIFOs where /tmp does not (a VM's shared folder).
        std::string tmpl = (std::filesystem::temp_directory_path() / "beatloom-pulse-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) return std::string("mkdtemp: ") + std::strerror(errno);
        dir_ = tmpl;
        fifo_ = dir_ + "/sink.fifo";
        log_ = dir_ + "/server.log";
        if (mkfifo(fifo_.c_str(), 0600) != 0) return std::string("mkfifo: ") + std::strerror(errno);
        pipewire_ = !onPath("pulseaudio");
    }
    const std::string server = pipewire_ ? "pipewire-pulse" : "pulseaudio";
    // Both servers take PULSE_RUNTIME_PATH for their socket's folder.
    const std::string socket = dir_ + "/native";
    // A killed server leaves its socket (and pipewire-pulse its lock file) behind.
    unlink(socket.c_str());
    unlink((socket + ".lock").c_str());
    if (pipewire_) {
        if (helpers_.empty()) {
            if (std::string error = startPipeWireGraph(sampleRate); !error.empty()) return error;
        }
        pid_ = spawn({"pipewire-pulse"});
    } else {
        writeFile(dir_ + "/server.pa",
                  "load-module module-native-protocol-unix socket=" + socket +
                      " auth-anonymous=1\n"
                      "load-module module-pipe-sink file=" +
                      fifo_ + " sink_name=bench format=s16le rate=" + std::to_string(sampleRate) +
                      " channels=2 use_system_clock_for_timing=yes\n"
                      "set-default-sink bench\n");
        pid_ = spawn({"pulseaudio", "-n", "-F", dir_ + "/server.pa", "--daemonize=no", "--exit-idle-time=-1",
                      "--use-pid-file=no", "--realtime=yes", "--high-priority=yes", "-vvvv",
                      "--log-target=file:" + log_});
    }
    if (pid_ < 0) return std::string("fork: ") + std::strerror(errno);
    setenv("PULSE_SERVER", ("unix:" + socket).c_str(), 1);
    // Ready once it answers with its sink (on PipeWire the sink comes a little after the socket).
    const bool ready = waitUntil(
        [&] {
            return std::filesystem::exists(socket) &&
                   std::system("pactl list short sinks 2>/dev/null | grep -q bench") == 0;
        },
        pid_);
    if (ready) {
        grantRealtime(pid_);
        return "";
    }
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return server + " ended at once; see " + log_;
    }
    return server + " did not answer within 5 s";
}

long PrivatePulse::logSize() const {
    struct stat st {};
    return stat(log_.c_str(), &st) == 0 ? long(st.st_size) : 0;
}

// PulseAudio logs the end of every underrun of a stream it plays (the gap is then in the sink).
int PrivatePulse::underrunsLogged(long from, long to) const {
    return pipewire_ ? -1 : linesLogged(from, to, "end of underrun");
}

int PrivatePulse::linesLogged(long from, long to, const std::string& text) const {
    std::ifstream in(log_);
    in.seekg(from);
    std::string line;
    int n = 0;
    while (in.tellg() >= 0 && in.tellg() < to && std::getline(in, line)) {
        if (line.find(text) != std::string::npos) ++n;
    }
    return n;
}

SinkRecorder::~SinkRecorder() { stop(); }

bool SinkRecorder::start(const std::string& fifoPath) {
    fd_ = open(fifoPath.c_str(), O_RDONLY);
    if (fd_ < 0) return false;
    thread_ = std::thread([this] { run(); });
    return true;
}

bool SinkRecorder::startCommand(const std::string& shellCommand) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return false;
    childPid_ = fork();
    if (childPid_ == 0) {
        dup2(pipeFds[1], 1);
        close(pipeFds[0]);
        execl("/bin/sh", "sh", "-c", shellCommand.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeFds[1]);
    fd_ = pipeFds[0];
    thread_ = std::thread([this] { run(); });
    return childPid_ > 0;
}

void SinkRecorder::stop() {
    stop_ = true;
    if (childPid_ > 0) {
        kill(childPid_, SIGTERM);
        waitpid(childPid_, nullptr, 0);
        childPid_ = -1;
    }
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

void SinkRecorder::run() {
    // A reader that falls behind makes the sink drop audio: the recording would have gaps.
    sched_param param{};
    param.sched_priority = 65;
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
    std::vector<int16_t> buf(16384 * 2);
    std::size_t carry = 0;   // bytes of an incomplete frame
    while (!stop_) {
        // PipeWire's pipe sink writes nothing while no stream plays: wait in slices, so that
        // stop() is not held up by a read that never returns.
        pollfd ready{fd_, POLLIN, 0};
        const int polled = poll(&ready, 1, 100);
        if (polled == 0 || (polled < 0 && errno == EINTR)) continue;
        if (polled < 0) break;
        const ssize_t n = read(fd_, reinterpret_cast<char*>(buf.data()) + carry, buf.size() * 2 - carry);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            break;
        }
        const double arrived = double(nowNs());
        const int64_t before = int64_t(left_.size());
        const std::size_t bytes = carry + std::size_t(n);
        const std::size_t whole = bytes / 4;
        {
            std::lock_guard lock(mutex_);
            for (std::size_t i = 0; i < whole; ++i) left_.push_back(buf[2 * i]);
            // The first frame of what arrived left the sink at the latest then.
            lowestOffsetNs_ = std::min(lowestOffsetNs_, arrived - double(before) * 1e9 / sampleRate_);
        }
        frames_ = int64_t(left_.size());
        carry = bytes - whole * 4;
        if (carry) std::memmove(buf.data(), reinterpret_cast<char*>(buf.data()) + whole * 4, carry);
    }
}

std::vector<int64_t> findOnsets(const std::vector<int16_t>& s, int64_t base, double sampleRate) {
    int peak = 0;
    for (int16_t v : s) peak = std::max(peak, std::abs(int(v)));
    const int threshold = std::max(200, peak / 10);
    const auto silence = int64_t(sampleRate * 0.150);
    std::vector<int64_t> onsets;
    int64_t quiet = silence;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (std::abs(int(s[i])) > threshold) {
            if (quiet >= silence) onsets.push_back(base + int64_t(i));
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    return onsets;
}

std::vector<int16_t> SinkRecorder::samples(int64_t from, int64_t to) const {
    std::lock_guard lock(mutex_);
    to = std::min<int64_t>(to, int64_t(left_.size()));
    if (from >= to) return {};
    return std::vector<int16_t>(left_.begin() + from, left_.begin() + to);
}

double SinkRecorder::frameTimeNs(int64_t frame) const {
    std::lock_guard lock(mutex_);
    return lowestOffsetNs_ + double(frame) * 1e9 / sampleRate_;
}

}   // namespace soundtest
