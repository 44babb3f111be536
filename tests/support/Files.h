// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Files of a test program: a temporary folder of its own, removed when the program ends; scratch
// folders below it, each removed with its owner (also when a test fails); private user folders,
// so that no test reads or writes the settings and files of whoever runs it; bytes in and out;
// pattern library files; and file access checked as an ordinary user's.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/fsuid.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

namespace detail {

inline std::string& programFolderPath() {
    static std::string path;
    return path;
}

// Removes a tree that tests may have left without the rights to enter or empty its folders, and
// with a file system mounted in it.
inline void forceRemove(const std::filesystem::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return;
    if (S_ISDIR(st.st_mode)) {
        ::chmod(path.c_str(), 0700);
        std::error_code ec;
        std::vector<std::filesystem::path> entries;
        for (const auto& entry : std::filesystem::directory_iterator(path, ec))
            entries.push_back(entry.path());
        for (const auto& entry : entries) forceRemove(entry);
        if (::rmdir(path.c_str()) != 0 && errno == EBUSY && ::umount2(path.c_str(), MNT_DETACH) == 0)
            ::rmdir(path.c_str());
        return;
    }
    ::unlink(path.c_str());
}

}   // namespace detail

// Removes this program's temporary folder: when the program ends, or before a time limit ends it.
inline void removeProgramFolder() {
    std::string& path = detail::programFolderPath();
    if (path.empty()) return;
    detail::forceRemove(path);
    path.clear();
}

// This test program's own temporary folder, made on first use.
inline const std::string& programFolder() {
    static const std::string folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "beatloom-test-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        // Open to pass through: tests that act as an ordinary user reach their files below it.
        ::chmod(pattern.c_str(), 0755);
        detail::programFolderPath() = pattern;
        std::atexit(removeProgramFolder);
        return pattern;
    }();
    return folder;
}

inline std::string makeScratchFolder() {
    std::string pattern = programFolder() + "/scratch-XXXXXX";
    if (!::mkdtemp(pattern.data())) std::abort();
    return pattern;
}

// A folder for one test (or one fixture), open to everyone, removed with its contents when it
// goes out of scope.
struct ScratchFolder {
    std::string path = makeScratchFolder();
    ScratchFolder() { std::filesystem::permissions(path, std::filesystem::perms::all); }
    ~ScratchFolder() { detail::forceRemove(path); }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    std::string file(const std::string& name) const { return path + "/" + name; }
};

// The program's settings, data and documents folders (XDG_CONFIG_HOME, XDG_DATA_HOME and the
// documents folder that user-dirs.dirs names), inside its temporary folder. Call before the first
// QSettings or QStandardPaths use.
struct PrivateUserFolders {
    std::string config, data, documents;
};

inline const PrivateUserFolders& usePrivateUserFolders() {
    static const PrivateUserFolders folders = [] {
        const std::string root = programFolder() + "/user";
        PrivateUserFolders f{root + "/config", root + "/data", root + "/Dokumente"};
        for (const std::string* folder : {&f.config, &f.data, &f.documents})
            std::filesystem::create_directories(*folder);
        std::ofstream(f.config + "/user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"" << f.documents << "\"\n";
        ::setenv("XDG_CONFIG_HOME", f.config.c_str(), 1);
        ::setenv("XDG_DATA_HOME", f.data.c_str(), 1);
        return f;
    }();
    return folders;
}

inline std::vector<std::uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The names in `folder`: leftovers of a failed write show up here.
inline std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

// A pattern library file: each step mask as two bytes, low byte first.
inline std::vector<std::uint8_t> libraryBytes(const std::vector<std::uint16_t>& masks) {
    std::vector<std::uint8_t> bytes;
    for (std::uint16_t mask : masks) {
        bytes.push_back(std::uint8_t(mask & 0xFF));
        bytes.push_back(std::uint8_t(mask >> 8));
    }
    return bytes;
}

// Record k of a numbered library: a mask no other record of it has.
inline std::uint16_t numberedMask(int k) { return std::uint16_t(0x8000 | k); }

inline std::vector<std::uint8_t> numberedLibrary(int records) {
    std::vector<std::uint16_t> masks;
    for (int k = 0; k < records; ++k) masks.push_back(numberedMask(k));
    return libraryBytes(masks);
}

// While alive, this thread's file accesses are checked as an ordinary user's, so that a test run
// as root still sees "access denied". Does nothing when not root.
class AsUnprivileged {
public:
    AsUnprivileged() : active_(::geteuid() == 0) {
        if (active_) ::setfsuid(65534);
    }
    ~AsUnprivileged() {
        if (active_) ::setfsuid(0);
    }
    AsUnprivileged(const AsUnprivileged&) = delete;
    AsUnprivileged& operator=(const AsUnprivileged&) = delete;

private:
    bool active_;
};

}   // namespace testsupport
