#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes ui/desktop/screenshot-main-window.png anew from the real main window, drawn offscreen,
# for the README and the AppStream metainfo. Run it after ./test has built the tree, whenever
# the window's look changes (the test ui_screenshot_current says when its size has).
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)
cmake --build build --target main_window_screenshot beatloom_data
cd build/data
QT_QPA_PLATFORM=offscreen ../tests/ui/main_window_screenshot "$top/ui/desktop/screenshot-main-window.png"
echo "Written: ui/desktop/screenshot-main-window.png"
