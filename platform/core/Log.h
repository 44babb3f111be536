// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Diagnostics of the sound libraries under us (ALSA, JACK, FluidSynth, PulseAudio) and of our
// own device code. Silent in normal use; with the environment variable BEATLOOM_LOG set (to
// anything but "" or "0") every line goes to standard error.
#include <string>

namespace platform {

bool loggingWanted();
// Any thread, but not the 1 ms path.
void logLine(const char* source, const std::string& text);
// Routes the libraries' own printing into logLine; called before they are first used. Each
// library's hook lives with the code that uses it (platform/midi: ALSA, JACK; platform/synth:
// FluidSynth) and is added when that code is loaded; a hook may run more than once.
void quietSoundLibraries();
// For those hooks, from a static object: true.
bool addSoundLibraryHook(void (*hook)());

}   // namespace platform
