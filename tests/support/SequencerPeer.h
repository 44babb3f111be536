// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A program of the test's own on the ALSA sequencer, to play into: a client with a port that
// takes subscriptions, which can quit and start again, lose its port and stop reading.
#include <alsa/asoundlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <poll.h>
#include <unistd.h>

namespace testsupport {

using SteadyClock = std::chrono::steady_clock;

inline bool haveSequencer() { return ::access("/dev/snd/seq", F_OK) == 0; }

// Another program on the sequencer with one port that takes subscriptions, read by a thread of
// its own as a synthesizer reads it, or left unread as by a program that hangs.
class SequencerPeer {
public:
    SequencerPeer(std::string clientName, std::string portName)
        : clientName_(std::move(clientName)), portName_(std::move(portName)) {
        join();
    }
    ~SequencerPeer() { quit(); }
    SequencerPeer(const SequencerPeer&) = delete;
    SequencerPeer& operator=(const SequencerPeer&) = delete;

    bool ok() const { return seq_ && port_ >= 0; }
    std::string portName() const { return clientName_ + ":" + portName_; }
    int client() const { return client_; }
    snd_seq_addr_t address() const { return {uint8_t(client_), uint8_t(port_)}; }

    // As a program that starts: a new client with the same names.
    void join() {
        if (snd_seq_open(&seq_, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) < 0) {
            seq_ = nullptr;
            return;
        }
        snd_seq_set_client_name(seq_, clientName_.c_str());
        client_ = snd_seq_client_id(seq_);
        addPort();
        running_ = true;
        reader_ = std::thread([this] { read(); });
    }
    // As a program that ends.
    void quit() {
        if (!seq_) return;
        running_ = false;
        reader_.join();
        snd_seq_close(seq_);
        seq_ = nullptr;
        port_ = -1;
    }
    void addPort() {
        std::lock_guard lock(mutex_);
        port_ = snd_seq_create_simple_port(seq_, portName_.c_str(),
                                           SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
                                           SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    }
    void removePort() {
        std::lock_guard lock(mutex_);
        snd_seq_delete_simple_port(seq_, port_);
        port_ = -1;
    }
    // Another port of the client, which nobody reads; its full name.
    std::string addOtherPort(const std::string& name) {
        std::lock_guard lock(mutex_);
        snd_seq_create_simple_port(seq_, name.c_str(), SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
                                   SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
        return clientName_ + ":" + name;
    }
    // Returns when the reader has stopped or may go on.
    void setReading(bool reading) {
        reading_ = reading;
        std::lock_guard lock(mutex_);   // a read under way ends first
    }

    // From now on every event is stamped by the kernel as it arrives, on a queue of the peer's own
    // (as a recording program stamps what it hears), so that arrivals are known to the tick of
    // its timer however late the reader wakes. False when that could not be set up.
    bool stampArrivals() {
        std::lock_guard lock(mutex_);
        if (!seq_ || port_ < 0) return false;
        const int queue = snd_seq_alloc_queue(seq_);
        if (queue < 0 || snd_seq_start_queue(seq_, queue, nullptr) < 0 || snd_seq_drain_output(seq_) < 0)
            return false;
        snd_seq_port_info_t* info;
        snd_seq_port_info_alloca(&info);
        if (snd_seq_get_port_info(seq_, port_, info) < 0) return false;
        snd_seq_port_info_set_timestamping(info, 1);
        snd_seq_port_info_set_timestamp_real(info, 1);
        snd_seq_port_info_set_timestamp_queue(info, queue);
        if (snd_seq_set_port_info(seq_, port_, info) < 0) return false;
        // The queue's time against CLOCK_MONOTONIC, read where the two are read closest together.
        snd_seq_queue_status_t* status;
        snd_seq_queue_status_alloca(&status);
        int64_t closest = -1;
        for (int i = 0; i < 20; ++i) {
            const int64_t before = monotonicNs();
            if (snd_seq_get_queue_status(seq_, queue, status) < 0) return false;
            const int64_t after = monotonicNs();
            if (closest >= 0 && after - before >= closest) continue;
            closest = after - before;
            const snd_seq_real_time_t* t = snd_seq_queue_status_get_real_time(status);
            queueMinusMonotonicNs_ = int64_t(t->tv_sec) * 1'000'000'000 + t->tv_nsec - (before + after) / 2;
        }
        stamped_ = true;
        return true;
    }
    // The kernel's moments (CLOCK_MONOTONIC, ns) of the note-ons that arrived since stampArrivals,
    // in order.
    std::vector<int64_t> stampedNoteOns() {
        std::lock_guard lock(mutex_);
        return stampedNs_;
    }
    // Likewise for the MIDI clocks.
    std::vector<int64_t> stampedClocks() {
        std::lock_guard lock(mutex_);
        return stampedClocksNs_;
    }

    static int64_t monotonicNs() {
        timespec t{};
        clock_gettime(CLOCK_MONOTONIC, &t);
        return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
    }

    // The note-ons read so far.
    std::size_t noteCount() {
        std::lock_guard lock(mutex_);
        return notes_.size();
    }

    // The moment the first note-on of `key` (any key: -1) arrived at or after `from`, waited for
    // at most `limit` (0: not waited for; a window's thread has to go on with its events).
    std::optional<SteadyClock::time_point> noteAfter(SteadyClock::time_point from,
                                                     std::chrono::milliseconds limit = {}, int key = -1) {
        std::unique_lock lock(mutex_);
        std::optional<SteadyClock::time_point> found;
        arrived_.wait_for(lock, limit, [&] {
            for (const auto& [k, when] : notes_) {
                if (when < from || (key >= 0 && k != key)) continue;
                found = when;
                break;
            }
            return found.has_value();
        });
        return found;
    }

private:
    void read() {
        std::vector<pollfd> fds(std::size_t(snd_seq_poll_descriptors_count(seq_, POLLIN)));
        snd_seq_poll_descriptors(seq_, fds.data(), unsigned(fds.size()), POLLIN);
        while (running_) {
            if (!reading_) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            if (::poll(fds.data(), fds.size(), 10) <= 0) continue;
            std::lock_guard lock(mutex_);
            if (!reading_) continue;
            snd_seq_event_t* ev = nullptr;
            // A full input queue is told once (-ENOSPC); reading goes on after it.
            while (snd_seq_event_input(seq_, &ev) >= 0 && ev) {
                if (ev->type == SND_SEQ_EVENT_NOTEON)
                    notes_.push_back({ev->data.note.note, SteadyClock::now()});
                if (stamped_ && (ev->type == SND_SEQ_EVENT_NOTEON || ev->type == SND_SEQ_EVENT_CLOCK)) {
                    const int64_t atNs = int64_t(ev->time.time.tv_sec) * 1'000'000'000 +
                                         ev->time.time.tv_nsec - queueMinusMonotonicNs_;
                    (ev->type == SND_SEQ_EVENT_NOTEON ? stampedNs_ : stampedClocksNs_).push_back(atNs);
                }
            }
            arrived_.notify_all();
        }
    }

    const std::string clientName_, portName_;
    snd_seq_t* seq_ = nullptr;
    int client_ = -1;
    int port_ = -1;
    std::thread reader_;
    std::atomic<bool> running_{false};
    std::atomic<bool> reading_{true};
    std::mutex mutex_;   // the handle and notes_
    std::condition_variable arrived_;
    std::vector<std::pair<int, SteadyClock::time_point>> notes_;
    bool stamped_ = false;   // mutex_
    int64_t queueMinusMonotonicNs_ = 0;
    std::vector<int64_t> stampedNs_, stampedClocksNs_;
};

}   // namespace testsupport
