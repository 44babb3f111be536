#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages of the given lists that this system lacks:
#   scripts/install-deps.sh run        what building and running the program needs
#   scripts/install-deps.sh run test   that and what the tests and benchmarks need
# Each list is scripts/<name>-packages.txt. It never removes or replaces an installed package:
# apt-get simulates the install first, and when anything would be removed it installs nothing
# and says what is missing and why. Needs root (or sudo) only when something is missing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

# The requirements not met yet: the alternatives of each, space-separated, and its list's name.
wanted=()
wanted_for=()
for list in "$@"; do
    file=$here/$list-packages.txt
    [ -f "$file" ] || { echo "install-deps.sh: no package list $file" >&2; exit 2; }
    while IFS= read -r line || [ -n "$line" ]; do
        line=${line%%#*}
        read -r -a alternatives <<<"${line//|/ }"
        [ ${#alternatives[@]} -gt 0 ] || continue
        met=false
        for p in "${alternatives[@]}"; do
            if installed "$p"; then met=true; break; fi
        done
        $met || { wanted+=("${alternatives[*]}"); wanted_for+=("$list"); }
    done <"$file"
done
[ ${#wanted[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
        echo "BeatLoom needs these Debian packages, and installing them needs root: ${wanted[*]}" >&2
        exit 1
    fi
    sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q

# What installing the given packages would remove ("" when nothing), or why it cannot be done.
# Sets sim_removes and sim_error.
simulate() {
    local out
    sim_removes=""
    sim_error=""
    if ! out=$(LC_ALL=C apt-get -s install --no-install-recommends "$@" 2>&1); then
        sim_error=$(grep -m1 '^E:' <<<"$out" || echo "apt-get could not plan the install")
        return
    fi
    sim_removes=$(awk '$1 == "Remv" { printf "%s%s", sep, $2; sep = " " }' <<<"$out")
}

# For each requirement the first alternative that installs, together with those chosen before
# it, without removing anything.
chosen=()
refused=()
for i in "${!wanted[@]}"; do
    read -r -a alternatives <<<"${wanted[$i]}"
    pick=""
    why=""
    for p in "${alternatives[@]}"; do
        simulate "${chosen[@]}" "$p"
        if [ -z "$sim_error" ] && [ -z "$sim_removes" ]; then pick=$p; break; fi
        [ -n "$why" ] && why+="; "
        if [ -n "$sim_error" ]; then why+="$p: $sim_error"; else why+="$p would remove $sim_removes"; fi
    done
    if [ -n "$pick" ]; then
        chosen+=("$pick")
    else
        refused+=("${wanted[$i]// / or } (for ${wanted_for[$i]}: $why)")
    fi
done
if [ ${#refused[@]} -gt 0 ]; then
    echo "Nothing was installed. Missing: ${refused[*]}. BeatLoom's scripts never remove or" \
         "replace an installed package; install what is missing yourself if you accept that." >&2
    exit 1
fi

echo "Installing: ${chosen[*]}"
# --no-remove: should the real install plan differ from the simulation, apt stops instead.
$sudo apt-get install -y -q --no-install-recommends --no-remove "${chosen[@]}"
