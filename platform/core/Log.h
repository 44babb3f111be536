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
// Routes the libraries' own printing into logLine; called once before they are first used.
void quietSoundLibraries();

}   // namespace platform
