// SPDX-License-Identifier: GPL-3.0-or-later
#include "Log.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace platform {

bool loggingWanted() {
    // Evaluated once, at the first call; changing the variable later has no effect.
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
    // Exactly one newline ends the line, however many the text brought along.
    line += '\n';
    std::fputs(line.c_str(), stderr);
}

namespace {

struct LibraryHooks {
    std::mutex mutex;
    std::vector<void (*)()> hooks;
};
LibraryHooks& libraryHooks() {
    // Made on first use, so a hook can be added whatever the order of static initialisation, and
    // never deleted, so it outlasts static objects at exit.
    static auto* h = new LibraryHooks;   // registered from other libraries' static objects
    return *h;
}

}   // namespace

bool addSoundLibraryHook(void (*hook)()) {
    LibraryHooks& h = libraryHooks();
    std::lock_guard lock(h.mutex);
    h.hooks.push_back(hook);
    return true;
}

void quietSoundLibraries() {
    LibraryHooks& h = libraryHooks();
    // Held while the hooks run, so a hook must not call addSoundLibraryHook or this function.
    std::lock_guard lock(h.mutex);
    for (void (*hook)() : h.hooks) hook();
}

}   // namespace platform
