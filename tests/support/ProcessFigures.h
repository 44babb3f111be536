// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What this process holds, read from /proc/self: threads, open file descriptors, resident memory
// and the shared memory it has mapped (POSIX shm under /dev/shm, System V segments, memfds), the
// figures a leak shows in.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace testsupport {

struct ProcessFigures {
    long threads = 0;
    long fds = 0;
    long rssKb = 0;
    long rssShmemKb = 0;   // resident shared memory (RssShmem)
    long shmMaps = 0;      // mappings of /dev/shm files, System V segments and memfds
    long shmKb = 0;        // their size

    std::string text() const {
        char line[200];
        std::snprintf(line, sizeof line,
                      "threads=%ld fds=%ld rss_kb=%ld rss_shmem_kb=%ld shm_maps=%ld shm_kb=%ld", threads, fds,
                      rssKb, rssShmemKb, shmMaps, shmKb);
        return line;
    }
};

inline long entriesIn(const char* folder) {
    long n = 0;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(folder, ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        ++n;
    return n;
}

inline ProcessFigures readProcessFigures() {
    ProcessFigures f;
    f.threads = entriesIn("/proc/self/task");
    f.fds = entriesIn("/proc/self/fd") - 1;   // the folder's own, open while it is read
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        std::istringstream fields(line);
        std::string key;
        long kb = 0;
        fields >> key >> kb;
        if (key == "VmRSS:") f.rssKb = kb;
        if (key == "RssShmem:") f.rssShmemKb = kb;
    }
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        const auto slash = line.find('/');
        if (slash == std::string::npos) continue;
        const std::string path = line.substr(slash);
        if (path.rfind("/dev/shm/", 0) != 0 && path.rfind("/SYSV", 0) != 0 && path.rfind("/memfd:", 0) != 0)
            continue;
        unsigned long from = 0, to = 0;
        if (std::sscanf(line.c_str(), "%lx-%lx", &from, &to) != 2) continue;
        ++f.shmMaps;
        f.shmKb += long((to - from) / 1024);
    }
    return f;
}

}   // namespace testsupport
