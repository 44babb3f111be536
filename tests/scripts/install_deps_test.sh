#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# scripts/install-deps.sh against a stand-in apt: which packages it asks apt to install, and that
# it installs nothing at all when apt's simulation would remove a package.
# Usage: install_deps_test.sh <source folder> <scratch folder>
set -euo pipefail
source_dir=$1
work=$2
rm -rf "$work"
mkdir -p "$work/bin" "$work/tree/scripts"
cp "$source_dir/scripts/install-deps.sh" "$work/tree/scripts/"

# The stand-ins read FAKE_INSTALLED (installed packages), FAKE_REMOVES ("package:victim ...": what
# installing it would remove) and FAKE_UNKNOWN (packages apt does not know), and log to FAKE_LOG.
cat >"$work/bin/dpkg-query" <<'STUB'
#!/usr/bin/env bash
for p in $FAKE_INSTALLED; do [ "$p" = "${!#}" ] && { printf 'install ok installed'; exit 0; }; done
exit 1
STUB
cat >"$work/bin/apt-get" <<'STUB'
#!/usr/bin/env bash
if [ "$1" = "-s" ]; then
    shift 2
    for p in "$@"; do
        [ "$p" = --no-install-recommends ] && continue
        for u in $FAKE_UNKNOWN; do [ "$u" = "$p" ] && { echo "E: Unable to locate package $p"; exit 100; }; done
        for r in $FAKE_REMOVES; do [ "${r%%:*}" = "$p" ] && echo "Remv ${r#*:} [1.0]"; done
        echo "Inst $p (1.0 Debian:12/stable [amd64])"
    done
    exit 0
fi
echo "apt-get $*" >>"$FAKE_LOG"
STUB
printf '#!/bin/sh\necho 0\n' >"$work/bin/id"
chmod +x "$work/bin/"*

failures=0
# check <case> <list text> <installed> <removes> <unknown> <exit code> <apt install line or ""> [message part]
check() {
    local name=$1 list=$2 installed=$3 removes=$4 unknown=$5 want_rc=$6 want_install=$7 want_text=${8:-}
    printf '%s\n' "$list" >"$work/tree/scripts/case-packages.txt"
    : >"$work/log"
    local rc=0
    FAKE_INSTALLED=$installed FAKE_REMOVES=$removes FAKE_UNKNOWN=$unknown FAKE_LOG=$work/log \
        PATH="$work/bin:$PATH" "$work/tree/scripts/install-deps.sh" case >"$work/out" 2>&1 || rc=$?
    local installs
    installs=$(grep '^apt-get install' "$work/log" || true)
    if [ "$rc" != "$want_rc" ]; then
        echo "FAIL $name: exit $rc, not $want_rc"; cat "$work/out"; failures=$((failures + 1)); return
    fi
    if [ -z "$want_install" ] && [ -n "$installs" ]; then
        echo "FAIL $name: installed although it must not: $installs"; failures=$((failures + 1)); return
    fi
    if [ -n "$want_install" ] && [ "$installs" != "apt-get install -y -q --no-install-recommends --no-remove $want_install" ]; then
        echo "FAIL $name: '$installs', not '$want_install'"; failures=$((failures + 1)); return
    fi
    if [ -n "$want_text" ] && ! grep -qF -- "$want_text" "$work/out"; then
        echo "FAIL $name: no '$want_text' in:"; cat "$work/out"; failures=$((failures + 1)); return
    fi
    if [ "$want_rc" = 0 ] && [ -z "$want_install" ] && [ -s "$work/log" ]; then
        echo "FAIL $name: apt was asked: $(cat "$work/log")"; failures=$((failures + 1)); return
    fi
    echo "ok   $name"
}

check "all there: apt is not asked" $'a\n# a comment\nb | c' "a c" "" "" 0 ""
check "missing ones only" $'a\nb' "a" "" "" 0 "b"
check "the first alternative that removes nothing" $'a\nb | c' "" "b:x" "" 0 "a c"
check "an alternative already installed is enough" $'b | c' "c" "b:x" "" 0 ""
check "one removal: nothing installed" $'a\nb' "" "b:pipewire-audio" "" 1 "" \
      "b would remove pipewire-audio"
check "no alternative without removal" $'b | c\nd' "" "b:x c:y" "" 1 "" "b or c"
check "unknown package: nothing installed" $'a\nzz' "" "" "zz" 1 "" "Unable to locate package zz"

if [ "$failures" -gt 0 ]; then
    echo "$failures failed"
    exit 1
fi
