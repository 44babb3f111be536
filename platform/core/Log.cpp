// SPDX-License-Identifier: GPL-3.0-or-later
#include "Log.h"

#include <alsa/asoundlib.h>
#include <fluidsynth.h>
#include <jack/jack.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace platform {

bool loggingWanted() {
    static const bool wanted = [] {
        const char* v = std::getenv("BEATLOOM_LOG");
        return v != nullptr && *v != '\0' && std::strcmp(v, "0") != 0;
    }();
    return wanted;
}

void logLine(const char* source, const std::string& text) {
    if (!loggingWanted()) return;
    std::string line = std::string("beatloom: ") + source + ": " + text;
    while (!line.empty() && line.back() == '\n') line.pop_back();
    line += '\n';
    std::fputs(line.c_str(), stderr);
}

namespace {

void alsaError(const char* file, int line, const char* function, int err, const char* fmt, ...) {
    if (!loggingWanted()) return;
    char text[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    std::string where = std::string(file) + ":" + std::to_string(line) + " " + function;
    if (err != 0) where += std::string(" (") + snd_strerror(err) + ")";
    logLine("alsa", where + ": " + text);
}

void jackError(const char* text) { logLine("jack", text); }

void fluidMessage(int, const char* message, void*) { logLine("fluidsynth", message); }

}   // namespace

void quietSoundLibraries() {
    static std::once_flag once;
    std::call_once(once, [] {
        snd_lib_error_set_handler(&alsaError);
        jack_set_error_function(&jackError);
        jack_set_info_function(&jackError);
        for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
            fluid_set_log_function(level, &fluidMessage, nullptr);
    });
}

}   // namespace platform
