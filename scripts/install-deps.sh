#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests and the benchmarks need, only those
# that are missing. Needs root (or sudo) only when something is missing.
set -euo pipefail
packages=(
    cmake ninja-build g++ clang pkg-config
    qt6-base-dev qt6-qpa-plugins qt6-translations-l10n libqt6svg6 fonts-dejavu-core
    libfluidsynth-dev fluid-soundfont-gm libasound2-dev libpulse-dev
    libgtest-dev libgmock-dev libbenchmark-dev libclang-rt-14-dev
    python3 python3-mido
    fluidsynth pulseaudio pulseaudio-utils jackd1
)
missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
