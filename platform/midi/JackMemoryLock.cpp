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

namespace {

// Set on a thread inside a JackLockScope; how often the lock was asked for there.
thread_local int scopeDepth = 0;
thread_local int lockAskedCount = 0;

}   // namespace

namespace platform {
namespace {

struct Mapping {
    MemoryRange range;
    std::string path;
};

// Every mapping of this process, with its file.
std::vector<Mapping> mappings() {
    std::vector<Mapping> result;
    FILE* maps = std::fopen("/proc/self/maps", "re");
    if (!maps) return result;
    char line[4096];
    while (std::fgets(line, sizeof line, maps)) {
        unsigned long begin = 0, end = 0;
        int pathAt = 0;
        // "begin-end perms offset dev inode [path]".
        if (std::sscanf(line, "%lx-%lx %*s %*s %*s %*s %n", &begin, &end, &pathAt) != 2 || pathAt <= 0)
            continue;
        std::string path = line + pathAt;
        while (!path.empty() && (path.back() == '\n' || path.back() == ' ')) path.pop_back();
        result.push_back({{begin, end}, path});
    }
    std::fclose(maps);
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

}   // namespace

bool noteWholeProcessLock() {
    if (scopeDepth == 0) return false;
    ++lockAskedCount;
    return true;
}

JackLockScope::JackLockScope() {
    if (scopeDepth++ == 0) lockAskedCount = 0;
}

JackLockScope::~JackLockScope() { --scopeDepth; }

bool JackLockScope::lockAsked() const { return lockAskedCount > 0; }

void lockRealtimeMemory(jack_client_t* client, const std::vector<MemoryRange>& keep) {
    // The files the process callback runs code of: the JACK library, ours, the C and maths
    // libraries, the C++ runtime and the dynamic loader.
    std::set<std::string> code;
    for (const void* f :
         {reinterpret_cast<const void*>(&jack_midi_event_write),
          reinterpret_cast<const void*>(&lockRealtimeMemory), reinterpret_cast<const void*>(&monotonicNowNs),
          reinterpret_cast<const void*>(&clock_gettime),
          reinterpret_cast<const void*>(static_cast<double (*)(double)>(&::floor)),
          reinterpret_cast<const void*>(&std::terminate)}) {
        const std::string file = fileOf(f);
        if (!file.empty()) code.insert(file);
    }
    for (const MemoryRange& r : keep) lock(r);
    for (const Mapping& m : mappings()) {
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
    logLine("jack", "locked what the MIDI port uses in place of the whole process");
}

}   // namespace platform
