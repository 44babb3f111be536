// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// File helpers for tests: scratch folders, a folder on a file system that is nearly full, and
// running file operations without root's right to override permissions.
#include "AsUnprivileged.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <unistd.h>
#include <vector>

namespace testsupport {

// Ends the test program with a failure when the work in its scope has not finished in time: a
// test of something that could hang fails instead.
class TimeLimit {
public:
    TimeLimit(std::chrono::milliseconds limit, std::string what)
        : watcher_([this, limit, what = std::move(what)] {
              std::unique_lock lock(mutex_);
              if (!done_cv_.wait_for(lock, limit, [this] { return done_; })) {
                  std::fprintf(stderr, "time limit of %lld ms passed: %s\n",
                               static_cast<long long>(limit.count()), what.c_str());
                  std::_Exit(3);
              }
          })
    {
    }
    ~TimeLimit()
    {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        done_cv_.notify_all();
        watcher_.join();
    }
    TimeLimit(const TimeLimit&) = delete;
    TimeLimit& operator=(const TimeLimit&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable done_cv_;
    bool done_ = false;
    std::thread watcher_;
};

inline std::string makeScratchFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "beatloom-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    return pattern;
}

inline std::vector<std::uint8_t> readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Files in `folder` other than the ones named: leftovers of a failed write show up here.
inline std::vector<std::string> filesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

struct ScratchFolder {
    std::string path = makeScratchFolder();
    ScratchFolder() { std::filesystem::permissions(path, std::filesystem::perms::all); }
    ~ScratchFolder()
    {
        std::error_code ignored;
        std::filesystem::permissions(path, std::filesystem::perms::all, ignored);
        std::filesystem::remove_all(path, ignored);
    }
    std::string file(const std::string& name) const { return path + "/" + name; }
};

// A folder on a 64 KiB file system of this process's own, or "" when none can be had (only root
// may mount one). Set up before main(), as a new mount namespace needs a single thread.
inline std::string mountTinyFileSystem()
{
    if (::geteuid() != 0 || ::unshare(CLONE_NEWNS) != 0)
        return {};
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return {};
    std::string folder = makeScratchFolder();
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k,mode=1777") != 0)
        return {};
    static std::string mounted;
    mounted = folder;
    std::atexit([] {
        ::umount(mounted.c_str());
        ::rmdir(mounted.c_str());
    });
    return folder;
}
inline const std::string tinyFileSystem = mountTinyFileSystem();

// Fills the tiny file system up to the last byte; removed again by its destructor.
class DiskFiller {
public:
    explicit DiskFiller(const std::string& folder) : path_(folder + "/filler")
    {
        std::ofstream out(path_, std::ios::binary);
        const std::vector<char> block(4096, 'x');
        while (out.write(block.data(), std::streamsize(block.size())) && out.flush()) {}
        out.clear();
        for (int i = 0; i < 4096 && out.put('x') && out.flush(); ++i) {}
    }
    ~DiskFiller() { std::filesystem::remove(path_); }

private:
    std::string path_;
};

}  // namespace testsupport
