// SPDX-License-Identifier: GPL-3.0-or-later
// FluidSynth's own printing, routed into the log (platform/core/Log.h).
#include "platform/core/Log.h"

#include <fluidsynth.h>

#include <mutex>

namespace platform {
namespace {

void fluidMessage(int, const char* message, void*) { logLine("fluidsynth", message); }

void quietFluidSynth() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
            fluid_set_log_function(level, &fluidMessage, nullptr);
    });
}

[[maybe_unused]] const bool added = addSoundLibraryHook(&quietFluidSynth);

}   // namespace
}   // namespace platform
