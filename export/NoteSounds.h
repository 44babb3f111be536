// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The sound of each note of an export, rendered on its own and then laid into the file at its
// exact frame. FluidSynth starts a voice only at the boundary of its 64-frame blocks, however
// its calls are split, so one synthesizer playing the whole export would put most notes up to
// 63 frames late. A note rendered alone starts on a block of its own, at frame 0.
//
// What one note does to another in the synthesizer is played along: a later strike of the same
// key releases it, one of the same exclusive class (closed and open hi-hat) cuts it, both at the
// block nearest to that moment as the live synthesizer has it. The synthesizer is linear beyond
// that, so the sum of the notes sounds as the notes played together.
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

typedef struct _fluid_synth_t fluid_synth_t;
typedef struct _fluid_hashtable_t fluid_settings_t;

struct NoteEvent {
    int64_t frame;   // where the note starts in the file, maybe past its end or before its start
    uint8_t note;
    int16_t velocity;   // 1..127; 0 only releases the key
};

// One note's sound in stereo, from its start on.
struct NoteSound {
    std::vector<float> left, right;
    int64_t frames() const { return int64_t(left.size()); }
};

// Why NoteSounds could not start, with the SoundFont's file at its "%1".
extern const char UnreadableSoundFontText[];

class NoteSounds {
public:
    // Throws std::runtime_error with a German text when the synthesizer cannot start or the
    // SoundFont cannot be read.
    NoteSounds(const std::string& soundFont, int sampleRate, int channel);
    ~NoteSounds();
    NoteSounds(const NoteSounds&) = delete;
    NoteSounds& operator=(const NoteSounds&) = delete;

    // The sound of events[i] followed by every later event in `events` (in playing order, the
    // ones that start at the same frame after it included), at most maxFrames long. The same
    // note in the same surroundings comes from the cache. The sound stays valid while this lives.
    const NoteSound& soundOf(const std::vector<NoteEvent>& events, std::size_t i, int64_t maxFrames);

    std::size_t rendered() const { return shots_.size(); }

private:
    enum class Touch : uint8_t { Release, Cut };
    struct Contact {
        int64_t block;   // the later note's start, in blocks after this one's
        Touch touch;
        bool operator==(const Contact&) const = default;
    };
    struct Shot {
        uint8_t note;
        int16_t velocity;
        int64_t blocks;               // rendered until the sound had ended
        std::vector<Contact> heard;   // the contacts in those blocks
        NoteSound sound;
    };

    uint32_t exclusiveClasses(uint8_t note, int16_t velocity);   // a bit for each class 1..31
    Shot render(uint8_t note, int16_t velocity, int64_t maxFrames);

    fluid_settings_t* settings_ = nullptr;
    fluid_synth_t* synth_ = nullptr;
    int channel_;              // 0-based
    std::deque<Shot> shots_;   // grows at the end only: a sound handed out stays where it is
    std::vector<std::pair<int, uint32_t>> classes_;   // (note << 8 | velocity, classes)
    std::vector<Contact> contacts_;
};
