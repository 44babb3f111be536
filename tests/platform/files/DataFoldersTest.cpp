// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/files/DataFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

// The user's data folder, then the system's in their order, then the installation this program
// runs from (here the test program's own folder's parent): each with the program's folder.
TEST(DataFolders, XdgFoldersFirstThenTheInstallationOfTheProgram) {
    ::setenv("XDG_DATA_HOME", "/nowhere/home", 1);
    ::setenv("XDG_DATA_DIRS", "/nowhere/local:/nowhere/system", 1);
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe");
    const std::vector<std::string> expected = {
        "/nowhere/home/beatloom", "/nowhere/local/beatloom", "/nowhere/system/beatloom",
        (program.parent_path().parent_path() / "share" / "beatloom").string()};
    EXPECT_EQ(platform::installedDataFolders(), expected);
}
