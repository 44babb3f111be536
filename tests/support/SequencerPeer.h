// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A program of the test's own on the ALSA sequencer, to play into: a client with a port that
// takes subscriptions, which can quit and start again, lose its port and stop reading.
#include <alsa/asoundlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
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
};

}   // namespace testsupport
