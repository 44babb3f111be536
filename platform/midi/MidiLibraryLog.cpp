// SPDX-License-Identifier: GPL-3.0-or-later
// ALSA's and JACK's own printing, routed into the log (platform/core/Log.h).
#include "platform/core/Log.h"

#include <alsa/asoundlib.h>
#include <jack/jack.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

namespace platform {
namespace {

void alsaError(const char* file, int line, const char* function, int err, const char* fmt, ...) {
    // Leaves before any formatting, so a message nobody wants costs next to nothing.
    if (!loggingWanted()) return;
    char text[512];
    va_list args;
    va_start(args, fmt);
    // Cuts a longer message at 511 characters and still terminates it.
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    std::string where = std::string(file) + ":" + std::to_string(line) + " " + function;
    // An err of 0 carries no system error, so the text gets no reason in brackets.
    if (err != 0) where += std::string(" (") + snd_strerror(err) + ")";
    logLine("alsa", where + ": " + text);
}

void jackError(const char* text) { logLine("jack", text); }

void quietMidiLibraries() {
    static std::once_flag once;
    std::call_once(once, [] {
        snd_lib_error_set_handler(&alsaError);
        jack_set_error_function(&jackError);
        // Information goes through the same function as errors, so both stand under "jack" in the
        // log.
        jack_set_info_function(&jackError);
    });
}

// The constant exists for its initializer, which registers the hook during static initialization.
[[maybe_unused]] const bool added = addSoundLibraryHook(&quietMidiLibraries);

}   // namespace
}   // namespace platform
