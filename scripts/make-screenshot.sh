#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes ui/desktop/screenshot-main-window.png anew from the real main window, drawn offscreen,
# for the README and the AppStream metainfo. Run it after ./test has built the tree, whenever
# the window's look changes (the test ui_screenshot_current says when its size has).
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)
cmake --build build --target main_window_screenshot beatloom_data

# The built-in synthesizer needs a sound server to open, or the status line shows its error:
# without one, a private PulseAudio with a silent sink, ended when the picture is taken.
if ! pactl info >/dev/null 2>&1 && command -v pulseaudio >/dev/null; then
    runtime=$(mktemp -d)
    XDG_RUNTIME_DIR=$runtime HOME=$runtime pulseaudio -n --daemonize=no --exit-idle-time=-1 \
        --use-pid-file=no -L "module-native-protocol-unix socket=$runtime/native auth-anonymous=1" \
        -L module-null-sink >/dev/null 2>&1 &
    server=$!
    trap 'kill "$server"; wait "$server" || true; rm -rf "$runtime"' EXIT
    export PULSE_SERVER=unix:$runtime/native
    for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
fi
cd build/data
QT_QPA_PLATFORM=offscreen ../tests/ui/main_window_screenshot "$top/ui/desktop/screenshot-main-window.png"
echo "Written: ui/desktop/screenshot-main-window.png"
