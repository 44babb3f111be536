// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Gives the test program user folders of its own (settings, data, documents), so that no test
// reads or writes the settings and files of whoever runs it. Call before the first QSettings or
// QStandardPaths use; the folders go when the program ends.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace testsupport {

struct PrivateUserFolders {
    std::string root, config, data, documents;
};

inline const PrivateUserFolders& usePrivateUserFolders()
{
    static const PrivateUserFolders folders = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "beatloom-user-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        PrivateUserFolders f{pattern, pattern + "/config", pattern + "/data",
                             pattern + "/Dokumente"};
        for (const std::string* folder : {&f.config, &f.data, &f.documents})
            std::filesystem::create_directories(*folder);
        std::ofstream(f.config + "/user-dirs.dirs")
            << "XDG_DOCUMENTS_DIR=\"" << f.documents << "\"\n";
        ::setenv("XDG_CONFIG_HOME", f.config.c_str(), 1);
        ::setenv("XDG_DATA_HOME", f.data.c_str(), 1);
        static const std::string root = f.root;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(root, ignored);
        });
        return f;
    }();
    return folders;
}

}  // namespace testsupport
