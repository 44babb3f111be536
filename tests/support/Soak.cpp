// SPDX-License-Identifier: GPL-3.0-or-later
#include "Soak.h"

#include "platform/midi/AlsaMidiPorts.h"
#include "platform/midi/JackMidiPorts.h"
#include "platform/synth/BuiltinSynth.h"

#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace soak {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// makeDevice() joins this name with ":in" to find the receivers' ports in both the JACK and the
// ALSA list, so the JACK receiver's program has to open its client under the same name.
constexpr const char* kPeerClient = "beatloom-soak-peer";
// The private PulseAudio is started at this rate and SinkListener::run() sizes its blocks by it;
// if the two differed, a block would no longer last 10 ms.
constexpr int kSampleRate = 44100;
// How long each server stays away, how long the notes may take to be heard again, and how far
// apart a part's events are unless told.
constexpr auto kAway = 500ms;
constexpr auto kBackLimit = 10s;
// Indexed by Part, in seconds; runEvents() falls back on these when it is given no length.
constexpr std::array<double, kParts> kSpacingS{3.0, 5.0, 2.5};

double msSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// The event loop runs until `done` or `limitMs` has passed; whether it was done.
bool spinUntil(const std::function<bool()>& done, int limitMs) {
    // The deadline is looked at only on the timer's ticks, so the wait can overrun by a tick or
    // more when the event loop is busy.
    const auto deadline = Clock::now() + std::chrono::milliseconds(limitMs);
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done() || Clock::now() >= deadline) loop.quit();
    });
    poll.start(20);
    // Asked before the loop starts, so a condition that already holds costs no tick.
    if (!done()) loop.exec();
    // Asked once more because the loop also quits at the deadline; a condition that came true just
    // then still counts.
    return done();
}

// For threads without an event loop: it blocks the caller and asks every 10 ms. The condition
// comes before the deadline in each round, so it is asked at least once even with a limit of zero.
bool waitOnThread(const std::function<bool()>& done, Clock::duration limit) {
    const auto deadline = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// One device of the window that sends to several: the program's own devices of each part.
class FanOutDevice : public platform::MidiOutputPort {
public:
    explicit FanOutDevice(std::vector<std::unique_ptr<platform::MidiOutputPort>> parts)
        : parts_(std::move(parts)) {}
    std::string name() const override { return "Soak: all receivers"; }
    // One part that opens is enough: results of error, ok, ok give MMSYSERR_NOERROR. Only when no
    // part opens does the caller get the first error.
    MMRESULT open() override {
        MMRESULT first = MMSYSERR_NOERROR;
        bool any = false;
        for (auto& p : parts_) {
            const MMRESULT r = p->open();
            any = any || r == MMSYSERR_NOERROR;
            if (first == MMSYSERR_NOERROR) first = r;
        }
        return any ? MMRESULT(MMSYSERR_NOERROR) : first;
    }
    MMRESULT send(uint32_t message) override {
        return each([&](platform::MidiOutputPort& p) { return p.send(message); });
    }
    MMRESULT sendStamped(uint32_t message, uint64_t stampNs) override {
        return each([&](platform::MidiOutputPort& p) { return p.sendStamped(message, stampNs); });
    }
    MMRESULT reset() override {
        return each([](platform::MidiOutputPort& p) { return p.reset(); });
    }
    void close() override {
        for (auto& p : parts_) p->close();
    }
    void refresh() override {
        for (auto& p : parts_) p->refresh();
    }
    void setStatusReporter(StatusReporter reporter) override {
        for (auto& p : parts_) p->setStatusReporter(reporter);
    }

private:
    // The first part's error, after every part had its turn.
    template <typename F>
    MMRESULT each(F f) {
        // Unlike open(), one failing part makes the whole call return its error, though the other
        // parts still got the message.
        MMRESULT first = MMSYSERR_NOERROR;
        for (auto& p : parts_) {
            const MMRESULT r = f(*p);
            if (first == MMSYSERR_NOERROR) first = r;
        }
        return first;
    }
    std::vector<std::unique_ptr<platform::MidiOutputPort>> parts_;
};

}   // namespace

bool Heard::allPlay() const {
    // Only 0 counts as silent. A part that is off holds -1 and does not spoil the result: {12, -1,
    // 7} plays, {12, -1, 0} does not.
    return std::all_of(notes.begin(), notes.end(), [](long n) { return n != 0; });
}

std::string Heard::text() const {
    std::string t;
    for (int p = 0; p < kParts; ++p)
        t += std::string(p ? " " : "") + kPartNames[p] + "=" +
             (notes[p] < 0 ? "off" : std::to_string(notes[p]));
    return t;
}

std::string Figures::text() const {
    std::string t = process.text() + " heard_last_5s: " + last5s.text() + " events:";
    for (int p = 0; p < kParts; ++p) {
        // snprintf cuts a part's text at 95 characters rather than writing past the array. A part
        // reads like " jack=9/10 back_max_ms=840": survived, then events.
        char part[96];
        std::snprintf(part, sizeof part, " %s=%d/%d back_max_ms=%.0f", kPartNames[p], survived[p], events[p],
                      slowestBackMs[p]);
        t += part;
    }
    return t + (last5s.allPlay() ? " plays=yes" : " plays=NO");
}

// ---- the sink --------------------------------------------------------------------------------

SinkListener::~SinkListener() {
    // The order matters: the thread sees the flag within about 100 ms, the length of its poll, and
    // the descriptor is closed only after the thread that reads it has ended. Without a successful
    // start() there is nothing to join.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
}

bool SinkListener::start(const std::string& fifoPath) {
    // Open for writing too: a server that dies does not end the stream, the next one writes on.
    fd_ = ::open(fifoPath.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return false;
    // fd_ is set before the thread exists, so run() can read it without a lock.
    thread_ = std::thread([this] { run(); });
    return true;
}

// An onset: a 10 ms block clearly louder than the 30 ms before it.
void SinkListener::run() {
    // A reader that falls behind holds up the pipe sink.
    sched_param param{};
    param.sched_priority = 65;
    // The result is not looked at: without the right to real-time scheduling the thread goes on
    // with its ordinary priority.
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
    constexpr int kBlock = kSampleRate / 100;
    // Room for 8192 stereo frames of 16-bit samples, 4 bytes a frame.
    std::vector<int16_t> buf(8192 * 2);
    // Bytes of a frame that a read cut in two, kept at the front of the buffer for the next read.
    // A read of 4098 bytes gives 1024 frames and a carry of 2.
    std::size_t carry = 0;
    int frameInBlock = 0, peak = 0;
    std::array<int, 3> before{};
    while (!stop_) {
        pollfd ready{fd_, POLLIN, 0};
        // The time limit lets the loop look at stop_ even when no sound comes.
        if (::poll(&ready, 1, 100) <= 0) continue;
        const ssize_t n = ::read(fd_, reinterpret_cast<char*>(buf.data()) + carry, buf.size() * 2 - carry);
        if (n <= 0) continue;
        const std::size_t bytes = carry + std::size_t(n), frames = bytes / 4;
        for (std::size_t i = 0; i < frames; ++i) {
            // Samples are interleaved, and only the first channel of each frame is measured.
            peak = std::max(peak, std::abs(int(buf[2 * i])));
            if (++frameInBlock < kBlock) continue;
            const int loudestBefore = *std::max_element(before.begin(), before.end());
            // With {200, 300, 250} before it, a block of 1200 counts, being over 1000 and over
            // 600. A following block of 1300 does not, as it would have to exceed 2400; so a note
            // that sounds on is not counted again.
            if (peak > 1000 && peak > 2 * loudestBefore) onsets_.fetch_add(1);
            // The oldest of the three peaks moves to the end, where the new one overwrites it.
            std::rotate(before.begin(), before.begin() + 1, before.end());
            before.back() = peak;
            frameInBlock = 0;
            peak = 0;
        }
        carry = bytes - frames * 4;
        if (carry) std::memmove(buf.data(), reinterpret_cast<char*>(buf.data()) + frames * 4, carry);
    }
}

// ---- the run ---------------------------------------------------------------------------------

Worker::Worker()
    : thread_([this] {
          // thread_ is the last member declared in Worker, so the mutex, the queue and quit_ exist
          // before this loop touches them.
          for (;;) {
              std::function<void()> task;
              {
                  std::unique_lock lock(mutex_);
                  cv_.wait(lock, [this] { return quit_ || !tasks_.empty(); });
                  // The wait ended with nothing queued, so quit_ is set. Tasks queued before the
                  // end are still run first.
                  if (tasks_.empty()) return;
                  task = std::move(tasks_.front());
                  tasks_.pop_front();
              }
              // Run without the lock, so post() does not wait for a task that may take as long as
              // a whole track().
              task();
          }
      }) {}

Worker::~Worker() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock, so the worker cannot miss the notification between checking its
        // condition and going to sleep.
        quit_ = true;
    }
    cv_.notify_all();
    thread_.join();
}

void Worker::post(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    cv_.notify_all();
}

SoakRun::SoakRun(std::string jackPeerProgram) : jackPeer_(std::move(jackPeerProgram)) {
    for (auto& w : workers_) w = std::make_unique<Worker>();
}

SoakRun::~SoakRun() {
    jack_.reset();   // the receiver ends with its server
    jackPeer_.stop();
    pulse_.kill();
    {
        std::lock_guard lock(alsaMutex_);
        alsaPeer_.reset();
    }
    for (auto& w : workers_) w.reset();
}

std::string SoakRun::prepare(std::array<bool, kParts> parts) {
    if (parts[Pulse]) {
        // The font found is kept, and makeDevice() gives it to the synthesizer as its only place
        // to look.
        soundFont_ = platform::findSoundFont(platform::BuiltinSynthOptions::systemDefaults().soundFontPlaces);
        if (soundFont_.empty()) {
            skipped_.push_back("pulse: skipped, no General MIDI SoundFont installed");
        } else {
            if (std::string error = pulse_.start(kSampleRate); !error.empty()) return "PulseAudio: " + error;
            if (pulse_.onPipeWire())
                return "PulseAudio: only PipeWire's is installed, whose sink is not read here";
            if (!sink_.start(pulse_.fifoPath())) return "the pipe sink's FIFO cannot be read";
            // Set only when the whole part is up, as for the other two parts; the remaining
            // methods go by runs_ alone. An early return leaves the later parts unstarted.
            runs_[Pulse] = true;
        }
    }
    if (parts[Jack]) {
        if (const std::string why = privatejack::whyNoServer(); !why.empty()) {
            skipped_.push_back("jack: skipped, " + why);
        } else {
            jack_.emplace();
            if (!jack_->haveName()) return "JACK: every private server name is in use";
            // The receiver tells when the server is ready: the program's JACK client is to be
            // the only one of this process.
            if (!jack_->launch() || !jackPeer_.start())
                return "JACK: the server did not start: " + jack_->log();
            runs_[Jack] = true;
        }
    }
    if (parts[Alsa]) {
        if (!testsupport::haveSequencer()) {
            skipped_.push_back(
                "alsa: skipped, no ALSA sequencer on this machine (/dev/snd/seq); "
                "run it in /work/shared/tools/seqvm");
        } else {
            alsaPeer_ = std::make_unique<testsupport::SequencerPeer>(kPeerClient, "in");
            if (!alsaPeer_->ok()) return "ALSA: the receiver could not join the sequencer";
            runs_[Alsa] = true;
        }
    }
    return "";
}

// Call it after prepare(), which fills runs_ and soundFont_. The caller owns the device.
std::unique_ptr<platform::MidiOutputPort> SoakRun::makeDevice() {
    std::vector<std::unique_ptr<platform::MidiOutputPort>> parts;
    if (runs_[Pulse]) {
        platform::BuiltinSynthOptions options = platform::BuiltinSynthOptions::systemDefaults();
        options.soundFontPlaces = {soundFont_};
        options.audioDrivers = {"pulseaudio"};   // never the user's own sound through ALSA
        parts.push_back(std::make_unique<platform::BuiltinSynthOutput>(options));
    }
    const std::string port = std::string(kPeerClient) + ":in";
    // As the device menu does before a port is chosen: the port listed, which connects the
    // program's client (in the background when that takes longer than a call may wait).
    auto listed = [&port](const platform::MidiApi& api) {
        return waitOnThread(
            [&] {
                // An exception while listing counts as "not listed yet", and the wait goes on.
                try {
                    const auto names = api.outputPortNames();
                    return std::find(names.begin(), names.end(), port) != names.end();
                } catch (...) {
                    return false;
                }
            },
            5s);
    };
    for (const auto& [part, api] :
         {std::pair{Jack, platform::jackMidiApi()}, std::pair{Alsa, platform::alsaMidiApi()}}) {
        if (!runs_[part]) continue;
        // A port that is still missing after 5 s is only reported; its device is made all the
        // same.
        if (!listed(api)) std::fprintf(stderr, "soak: %s does not list %s\n", kPartNames[part], port.c_str());
        parts.push_back(api.makePort(port));
    }
    return std::make_unique<FanOutDevice>(std::move(parts));
}

long SoakRun::heard(Part part) {
    if (!runs_[part]) return -1;
    switch (part) {
    case Pulse:
        return sink_.onsets();
    case Jack:
        return jackPeer_.heard();
    case Alsa: {
        // The event loop's thread reads here while a worker may be replacing the receiver in
        // cycle().
        std::lock_guard lock(alsaMutex_);
        // The total goes on across restarts: 40 notes of receivers that quit and 3 of the present
        // one make 43. While there is none, the old sum stands.
        return alsaHeardBefore_ + (alsaPeer_ ? long(alsaPeer_->noteCount()) : 0);
    }
    }
    return -1;
}

bool SoakRun::waitUntilAllPlay(int limitMs) {
    std::array<long, kParts> from{};
    for (int p = 0; p < kParts; ++p) from[p] = heard(Part(p));
    // Each running part needs two notes more than it had at the call. Parts that are off are
    // passed over, since their count stays at -1.
    return spinUntil(
        [&] {
            for (int p = 0; p < kParts; ++p)
                if (runs_[p] && heard(Part(p)) < from[p] + 2) return false;
            return true;
        },
        limitMs);
}

double SoakRun::cycle(Part part) {
    Clock::time_point back;
    switch (part) {
    case Pulse:
        pulse_.kill();
        std::this_thread::sleep_for(kAway);
        if (std::string error = pulse_.start(kSampleRate); !error.empty()) {
            std::fprintf(stderr, "soak: PulseAudio did not start again: %s\n", error.c_str());
            return -1;
        }
        break;
    case Jack:
        // The receiver is stopped only after its server was killed, and started again only once
        // the new server is launched.
        jack_->stop(SIGKILL);
        jackPeer_.stop();
        std::this_thread::sleep_for(kAway);
        if (!jack_->launch() || !jackPeer_.start()) {
            std::fprintf(stderr, "soak: JACK did not start again: %s\n", jack_->log().c_str());
            return -1;
        }
        break;
    case Alsa: {
        {
            std::lock_guard lock(alsaMutex_);
            // Adding the count and dropping the receiver under one lock keeps heard() from
            // counting its notes twice or seeing the total fall.
            alsaHeardBefore_ += long(alsaPeer_->noteCount());
            alsaPeer_.reset();
        }
        std::this_thread::sleep_for(kAway);
        // Made before the lock is taken, so heard() is not held up while the receiver joins the
        // sequencer.
        auto peer = std::make_unique<testsupport::SequencerPeer>(kPeerClient, "in");
        std::lock_guard lock(alsaMutex_);
        alsaPeer_ = std::move(peer);
        break;
    }
    }
    // The clock starts once the server or receiver is back, so neither kAway nor the start itself
    // is in the figure.
    back = Clock::now();
    const long from = heard(part);
    if (!waitOnThread([&] { return heard(part) > from; }, kBackLimit)) return -1;
    return msSince(back);
}

void SoakRun::track(Part part, int count, double spacingS) {
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i) {
        // Times are reckoned from the start, not from the last event: a spacing of 3 s aims at 3,
        // 6 and 9 s. An event that overruns shortens the next wait, or removes it.
        std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(
                                                  std::chrono::duration<double>(spacingS * (i + 1))));
        const double ms = cycle(part);
        events_[part] += 1;
        // An event whose notes did not come back counts in events_ but not in survived_, and
        // leaves the slowest time alone.
        if (ms < 0) continue;
        survived_[part] += 1;
        // Load and store can be separate steps because one worker alone writes a part's entry;
        // figures() only reads it.
        if (ms > slowestBackMs_[part].load()) slowestBackMs_[part] = ms;
    }
}

void SoakRun::runEvents(Counts counts, double seconds) {
    // Shared with the tasks, so the counter outlives this call should the wait below reach its
    // limit first.
    auto running = std::make_shared<std::atomic<int>>(0);
    for (int p = 0; p < kParts; ++p) {
        if (!runs_[p] || counts[p] <= 0) continue;
        // Counted before the task is posted, so a quick task cannot lower the counter first.
        ++*running;
        // 600 s with 120 events gives 5 s between them, the last one due at 600 s.
        const double spacingS = seconds > 0 ? seconds / counts[p] : kSpacingS[p];
        workers_[p]->post([this, p, count = counts[p], spacingS, running] {
            track(Part(p), count, spacingS);
            --*running;
        });
    }
    spinUntil([&] { return running->load() == 0; }, 24 * 3600 * 1000);
}

Figures SoakRun::figures() {
    Figures f;
    std::array<long, kParts> from{};
    for (int p = 0; p < kParts; ++p) from[p] = heard(Part(p));
    // The condition never holds, so the event loop runs for the full 5 s and the window keeps
    // playing.
    spinUntil([] { return false; }, 5000);
    for (int p = 0; p < kParts; ++p) {
        const long now = heard(Part(p));
        // A part that is off must stay at -1: the plain difference would be 0, which allPlay()
        // takes for silence.
        f.last5s.notes[p] = now < 0 ? -1 : now - from[p];
        f.events[p] = events_[p];
        f.survived[p] = survived_[p];
        f.slowestBackMs[p] = slowestBackMs_[p];
    }
    f.process = testsupport::readProcessFigures();
    return f;
}

}   // namespace soak
