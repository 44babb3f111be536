// SPDX-License-Identifier: GPL-3.0-or-later
#include "DataFolders.h"

#include <QFile>
#include <QStandardPaths>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace platform {

namespace {
// Collects the candidate folders without checking that they exist; empty and repeated names are
// dropped, and a repeated one keeps its first place.
constexpr const char* ProgramFolder = "beatloom";
}

std::vector<std::string> installedDataFolders() {
    std::vector<std::string> folders;
    auto add = [&folders](std::string folder) {
        if (!folder.empty() && std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(std::move(folder));
    };
    for (const QString& base : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        add(QFile::encodeName(base).toStdString() + "/" + ProgramFolder);
    std::error_code failed;
    // The link names the running binary: /opt/x/bin/app gives /opt/x/share/beatloom. When it can't
    // be read, only this last entry is left out.
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", failed);
    if (!failed && program.has_parent_path())
        add((program.parent_path().parent_path() / "share" / ProgramFolder).string());
    return folders;
}

}   // namespace platform
