// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A real full disk: a 64 KiB file system of this process's own, and a filler that takes its last
// byte; and a file that cannot be replaced. Only root may mount them; elsewhere tinyFileSystem is
// "" and the tests that need them skip.
#include "Files.h"

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace testsupport {

// Set up before main(), as a new mount namespace needs a single thread. Unmounted when the
// program ends, before its temporary folder goes.
inline std::string mountTinyFileSystem() {
    if (::geteuid() != 0 || ::unshare(CLONE_NEWNS) != 0) return {};
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return {};
    std::string folder = makeScratchFolder();
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k,mode=1777") != 0) return {};
    static std::string mounted;
    mounted = folder;
    std::atexit([] { ::umount(mounted.c_str()); });
    return folder;
}
inline const std::string tinyFileSystem = mountTinyFileSystem();

// Fills the tiny file system up to the last byte; removed again by its destructor.
class DiskFiller {
public:
    explicit DiskFiller(const std::string& folder) : path_(folder + "/filler") {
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

// A file the system refuses to replace while it lives: bound onto itself it is a mount point,
// which a rename may not move or cover (EBUSY), while it reads and writes as before. In this
// process's own mount namespace (the tiny file system's), so that nothing outlives the test.
class UnreplaceableFile {
public:
    explicit UnreplaceableFile(const std::string& path) : path_(path) {
        held_ = !tinyFileSystem.empty() &&
                ::mount(path.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) == 0;
    }
    ~UnreplaceableFile() {
        if (held_) ::umount(path_.c_str());
    }
    UnreplaceableFile(const UnreplaceableFile&) = delete;
    UnreplaceableFile& operator=(const UnreplaceableFile&) = delete;
    bool held() const { return held_; }

private:
    std::string path_;
    bool held_ = false;
};

}   // namespace testsupport
