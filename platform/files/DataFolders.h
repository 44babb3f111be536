// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the program's installed data lies: share/beatloom in the user's data folder and in
// every data folder of the system (XDG_DATA_HOME, XDG_DATA_DIRS), then in the installation the
// running program belongs to (<prefix>/share/beatloom beside <prefix>/bin), in this order.
#include <string>
#include <vector>

namespace platform {

std::vector<std::string> installedDataFolders();

}   // namespace platform
