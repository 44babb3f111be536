// SPDX-License-Identifier: GPL-3.0-or-later
// The program's own mlockall (JackMemoryLock.h). Built into every executable that links the
// MIDI ports, and exported there: an executable's definition comes before any library's, the C
// library's and a sanitizer's included, for every caller.
#include "platform/midi/JackMemoryLock.h"

#include <atomic>
#include <cerrno>

#include <dlfcn.h>

extern "C" int mlockall(int flags) {
    if (platform::noteWholeProcessLock()) return 0;
    using Fn = int (*)(int);
    static std::atomic<Fn> next{nullptr};
    Fn fn = next.load(std::memory_order_acquire);
    if (!fn) {
        fn = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "mlockall"));
        next.store(fn, std::memory_order_release);
    }
    if (!fn) {
        errno = ENOSYS;
        return -1;
    }
    return fn(flags);
}
