// SPDX-License-Identifier: GPL-3.0-or-later
#include "NoteSounds.h"

#include "platform/core/Log.h"
#include "platform/core/Translatable.h"
#include "platform/synth/BuiltinSynth.h"

#include <fluidsynth.h>

#include <algorithm>
#include <stdexcept>

namespace {

// Renders single notes of a SoundFont through FluidSynth and keeps the results for reuse. soundOf
// turns the later events that touch a note into contacts_, counted in blocks, and looks for a
// stored shot that met the same ones; failing that, render plays the note with those contacts and
// the shot is stored. exclusiveClasses and render share one synthesizer, so each needs it silent
// at the start and silences it again, and frames are drawn in whole blocks to keep the next note
// on a boundary.
constexpr int Block = 64;         // FluidSynth's block: where a voice starts and an event applies
constexpr int SpanBlocks = 16;    // rendered per call while nothing happens
constexpr int MaxVoices = 64;     // far more than one note of a SoundFont starts
constexpr int FadeFrames = 441;   // a sound cut at the longest it may ring ends without a click

}   // namespace

const char UnreadableSoundFontText[] = QT_TRANSLATE_NOOP("PlatformText",
                                                         "Die SoundFont %1 konnte nicht gelesen werden.");

// A constructor that throws gets no destructor call, so each failure path frees what exists by
// then, the synthesizer before the settings it was made from. FluidSynth counts channels from 0,
// hence channel - 1.
NoteSounds::NoteSounds(const std::string& soundFont, int sampleRate, int channel) : channel_(channel - 1) {
    platform::quietSoundLibraries();
    settings_ = new_fluid_settings();
    if (settings_) {
        platform::applySynthSoundSettings(settings_, sampleRate);
        synth_ = new_fluid_synth(settings_);
    }
    if (!synth_) {
        if (settings_) delete_fluid_settings(settings_);
        throw std::runtime_error(
            QT_TRANSLATE_NOOP("PlatformText", "Der Synthesizer konnte nicht gestartet werden."));
    }
    if (fluid_synth_sfload(synth_, soundFont.c_str(), 1) == FLUID_FAILED) {
        delete_fluid_synth(synth_);
        delete_fluid_settings(settings_);
        throw std::runtime_error(platform::withValue(UnreadableSoundFontText, soundFont));
    }
}

NoteSounds::~NoteSounds() {
    delete_fluid_synth(synth_);
    delete_fluid_settings(settings_);
}

// Needs a velocity above 0, since a note-on at 0 is a note-off and starts no voice to read.
// Velocities up to 127 stay clear of the note's bits in the key: note 42 at 100 gives 42 * 256 +
// 100 = 10852.
uint32_t NoteSounds::exclusiveClasses(uint8_t note, int16_t velocity) {
    const int key = note << 8 | velocity;
    for (const auto& [k, classes] : classes_)
        if (k == key) return classes;
    // The classes belong to the voices the SoundFont starts for the note: started, read and
    // silenced again before anything is rendered.
    fluid_synth_noteon(synth_, channel_, note, velocity);
    fluid_voice_t* voices[MaxVoices] = {};
    fluid_synth_get_voicelist(synth_, voices, MaxVoices, -1);
    uint32_t classes = 0;
    for (fluid_voice_t* v : voices) {
        if (!v) break;
        const int c = int(fluid_voice_gen_get(v, GEN_EXCLUSIVECLASS));
        // Class 0 means no exclusive class, and shifting a 32-bit value by 32 or more is
        // undefined.
        if (c > 0 && c < 32) classes |= 1u << c;
    }
    fluid_synth_all_sounds_off(synth_, -1);
    classes_.emplace_back(key, classes);
    return classes;
}

const NoteSound& NoteSounds::soundOf(const std::vector<NoteEvent>& events, std::size_t i, int64_t maxFrames) {
    const NoteEvent& self = events[i];
    const uint32_t classes = exclusiveClasses(self.note, self.velocity);
    contacts_.clear();
    // Relies on ascending frames: the first event out of reach ends the search.
    for (std::size_t j = i + 1; j < events.size() && events[j].frame - self.frame < maxFrames; ++j) {
        const NoteEvent& later = events[j];
        // To the nearest block: 31 frames later is block 0, 32 is block 1, 100 is 132 / 64 = 2.
        const int64_t block = (later.frame - self.frame + Block / 2) / Block;
        // Tested before the key, so a repeat of a note that has a class cuts it instead of
        // releasing it.
        if (later.velocity > 0 && (exclusiveClasses(later.note, later.velocity) & classes) != 0)
            contacts_.push_back({block, Touch::Cut});
        else if (later.note == self.note)
            contacts_.push_back({block, Touch::Release});
    }
    for (const Shot& shot : shots_) {
        if (shot.note != self.note || shot.velocity != self.velocity) continue;
        // Contacts from the shot's end on cannot have changed it: a shot of 48 blocks that heard
        // none also serves a note first touched at block 60. maxFrames is not compared, so one
        // object counts on the same value in each call.
        const auto heard = std::find_if(contacts_.begin(), contacts_.end(),
                                        [&](const Contact& c) { return c.block >= shot.blocks; });
        if (std::equal(contacts_.begin(), heard, shot.heard.begin(), shot.heard.end())) return shot.sound;
    }
    shots_.push_back(render(self.note, self.velocity, maxFrames));
    return shots_.back().sound;
}

// From a silent synthesizer whose next block starts at the note, until nothing sounds any more.
NoteSounds::Shot NoteSounds::render(uint8_t note, int16_t velocity, int64_t maxFrames) {
    Shot shot{note, velocity, 0, {}, {}};
    // Rounded up: 1000 frames take 16 blocks, 1024 frames. The surplus goes when a sound is cut at
    // maxFrames below.
    const int64_t maxBlocks = (maxFrames + Block - 1) / Block;
    NoteSound& sound = shot.sound;
    fluid_synth_noteon(synth_, channel_, note, velocity);
    std::size_t next = 0;
    bool cut = false;
    bool silentSpan = false;
    while (shot.blocks < maxBlocks && !silentSpan) {
        for (; next < contacts_.size() && contacts_[next].block <= shot.blocks; ++next) {
            const Contact& c = contacts_[next];
            shot.heard.push_back(c);
            if (c.touch == Touch::Cut && !cut) {
                // As FluidSynth cuts a voice of the same exclusive class: a fast release.
                fluid_voice_t* voices[MaxVoices] = {};
                fluid_synth_get_voicelist(synth_, voices, MaxVoices, -1);
                for (fluid_voice_t* v : voices) {
                    if (!v) break;
                    // Set before the note-off below, which then releases at this speed. The unit
                    // is timecents: -200 is 2^(-200/1200), about 0.89 s.
                    fluid_voice_gen_set(v, GEN_VOLENVRELEASE, -200);
                    fluid_voice_update_param(v, GEN_VOLENVRELEASE);
                    fluid_voice_gen_set(v, GEN_MODENVRELEASE, -200);
                    fluid_voice_update_param(v, GEN_MODENVRELEASE);
                }
                cut = true;
            }
            fluid_synth_noteoff(synth_, channel_, note);
        }
        int64_t blocks = std::min<int64_t>(SpanBlocks, maxBlocks - shot.blocks);
        // Ends the span where the next contact applies: at block 16 with a contact at 20, only 4
        // blocks are rendered. Contacts already due were taken above, so at least 1 block remains
        // and the loop advances.
        if (next < contacts_.size()) blocks = std::min(blocks, contacts_[next].block - shot.blocks);
        const std::size_t at = sound.left.size();
        const auto frames = std::size_t(blocks * Block);
        // fluid_synth_process adds to what the buffers hold, so the new frames have to be zero, as
        // resize makes them.
        sound.left.resize(at + frames);
        sound.right.resize(at + frames);
        // Taken after the resizes, which may move the samples.
        float* out[2] = {sound.left.data() + at, sound.right.data() + at};
        fluid_synth_process(synth_, int(frames), 0, nullptr, 2, out);
        shot.blocks += blocks;
        // Ended once no voice is left and what rings after them (reverb, chorus) has died away.
        silentSpan = fluid_synth_get_active_voice_count(synth_) == 0 &&
                     std::all_of(out[0], out[0] + frames, [](float v) { return v == 0.0f; }) &&
                     std::all_of(out[1], out[1] + frames, [](float v) { return v == 0.0f; });
    }
    if (!silentSpan) {
        // Voices may still sound here, and the next note must not pick them up.
        fluid_synth_all_sounds_off(synth_, -1);
        sound.left.resize(std::size_t(maxFrames));
        sound.right.resize(std::size_t(maxFrames));
        const int64_t fade = std::min<int64_t>(FadeFrames, maxFrames);
        for (int64_t k = 0; k < fade; ++k) {
            // Counted back from the end: with a fade of 441 the last frame gets 0 and the one 440
            // before it 440 / 441.
            const float gain = float(k) / float(fade);
            sound.left[std::size_t(maxFrames - 1 - k)] *= gain;
            sound.right[std::size_t(maxFrames - 1 - k)] *= gain;
        }
    }
    // Both channels are trimmed to one length, up to the last frame where either sounds; a silent
    // note ends up empty.
    std::size_t end = sound.left.size();
    while (end > 0 && sound.left[end - 1] == 0.0f && sound.right[end - 1] == 0.0f) --end;
    sound.left.resize(end);
    sound.right.resize(end);
    // Shots are kept as long as the object lives, and resize alone would keep the trimmed capacity
    // with them.
    sound.left.shrink_to_fit();
    sound.right.shrink_to_fit();
    return shot;
}
