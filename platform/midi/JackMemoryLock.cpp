// SPDX-License-Identifier: GPL-3.0-or-later
#include "JackMemoryLock.h"

#include "platform/core/Log.h"
#include "platform/core/MonotonicClock.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <set>
#include <string>

#include <dlfcn.h>
#include <pthread.h>
#include <stdlib.h>
#include <sys/mman.h>

namespace platform {
namespace {

struct Mapping {
    MemoryRange range;
    std::string path;
    bool locked = false;
};

// Every mapping of this process, with its file and whether it is locked.
std::vector<Mapping> mappings() {
    std::vector<Mapping> result;
    FILE* smaps = std::fopen("/proc/self/smaps", "re");
    if (!smaps) return result;
    char line[4096];
    while (std::fgets(line, sizeof line, smaps)) {
        unsigned long begin = 0, end = 0;
        int pathAt = 0;
        // A mapping's first line: "begin-end perms offset dev inode [path]".
        if (std::sscanf(line, "%lx-%lx %*s %*s %*s %*s %n", &begin, &end, &pathAt) == 2 && pathAt > 0) {
            std::string path = line + pathAt;
            while (!path.empty() && (path.back() == '\n' || path.back() == ' ')) path.pop_back();
            result.push_back({{begin, end}, path, false});
        } else if (std::strncmp(line, "VmFlags:", 8) == 0 && !result.empty()) {
            result.back().locked = std::strstr(line, " lo") != nullptr;
        }
    }
    std::fclose(smaps);
    return result;
}

// The file as /proc/self/maps names it: the loader's name may go through a symbolic link.
std::string fileOf(const void* code) {
    Dl_info info{};
    if (dladdr(code, &info) == 0 || !info.dli_fname) return "";
    char real[PATH_MAX];
    return realpath(info.dli_fname, real) ? real : info.dli_fname;
}

void lock(const MemoryRange& r) {
    if (r.end > r.begin) mlock(reinterpret_cast<const void*>(r.begin), r.end - r.begin);
}

// A page of our own that only a lock of the whole process locks. The objects the caller keeps
// locked cannot tell that: after the first activation they are locked before the next one.
uintptr_t probePage() {
    static const uintptr_t page = [] {
        void* p = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) return uintptr_t(0);
        *static_cast<volatile char*>(p) = 1;
        return reinterpret_cast<uintptr_t>(p);
    }();
    return page;
}

}   // namespace

std::vector<MemoryRange> lockedMappings() {
    probePage();   // made while nothing locks the whole process
    std::vector<MemoryRange> result;
    for (const Mapping& m : mappings())
        if (m.locked) result.push_back(m.range);
    return result;
}

bool keepOnlyRealtimeMemoryLocked(const std::vector<MemoryRange>& lockedBefore, jack_client_t* client,
                                  const std::vector<MemoryRange>& keep) {
    const std::vector<Mapping> now = mappings();
    const uintptr_t probe = probePage();
    bool wholeProcess = false;
    for (const Mapping& m : now)
        if (m.locked && probe != 0 && probe >= m.range.begin && probe < m.range.end) wholeProcess = true;
    if (!wholeProcess) return false;

    // The files the process callback runs code of: the JACK library, ours, the C and maths
    // libraries, the C++ runtime and the dynamic loader.
    std::set<std::string> code;
    for (const void* f :
         {reinterpret_cast<const void*>(&jack_midi_event_write),
          reinterpret_cast<const void*>(&keepOnlyRealtimeMemoryLocked),
          reinterpret_cast<const void*>(&monotonicNowNs), reinterpret_cast<const void*>(&clock_gettime),
          reinterpret_cast<const void*>(static_cast<double (*)(double)>(&::floor)),
          reinterpret_cast<const void*>(&std::terminate)}) {
        const std::string file = fileOf(f);
        if (!file.empty()) code.insert(file);
    }
    munlockall();
    for (const MemoryRange& r : lockedBefore) lock(r);
    for (const MemoryRange& r : keep) lock(r);
    for (const Mapping& m : now) {
        const bool jackShm = m.path.rfind("/dev/shm/jack", 0) == 0;
        const bool loader = m.path.find("/ld-linux") != std::string::npos;
        if (jackShm || loader || code.count(m.path) > 0) lock(m.range);
    }
    // The stack of the thread that runs the process callback.
    pthread_attr_t attr;
    if (pthread_getattr_np(jack_client_thread_id(client), &attr) == 0) {
        void* stack = nullptr;
        std::size_t size = 0;
        if (pthread_attr_getstack(&attr, &stack, &size) == 0)
            lock({reinterpret_cast<uintptr_t>(stack), reinterpret_cast<uintptr_t>(stack) + size});
        pthread_attr_destroy(&attr);
    }
    logLine("jack", "the JACK library locked the whole process; kept locked only what the MIDI port uses");
    return true;
}

}   // namespace platform
