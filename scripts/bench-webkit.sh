#!/usr/bin/env bash
# WebKit's lost blocks: runs bench/webkit_blocks.py (N live playbacks of the page in WebKitGTK,
# each recorded twice, tabulated) with the test command's servers, optionally beside a CPU load
# of stress-ng --cpu 2. Prints the machine's load (uptime) before and after; never fails on a
# figure. The recordings stay in KEEP.
# Usage: scripts/bench-webkit.sh [--stress] N KEEP [BUILD [WEB_BUILD]]
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
. scripts/lib.sh
stress_wanted=""
[ "${1:-}" = --stress ] && { stress_wanted=1; shift; }
count=${1:?usage: scripts/bench-webkit.sh [--stress] N KEEP [BUILD [WEB_BUILD]]}
keep=${2:?usage: scripts/bench-webkit.sh [--stress] N KEEP [BUILD [WEB_BUILD]]}
build=${3:-$root/build}
web=${4:-$root/build-web}
work=$(mktemp -d /tmp/demo-bench-webkit.XXXXXX)
stress=""
cleanup() {
    [ -n "$stress" ] && kill "$stress" 2>/dev/null && wait "$stress" 2>/dev/null
    stop_servers
    rm -rf "$work"
}
trap cleanup EXIT
start_servers "$work"
if [ -n "$stress_wanted" ]; then
    stress-ng --cpu 2 --quiet &
    stress=$!
    sleep 5
fi
echo "load before: $(uptime)${stress_wanted:+ (with stress-ng --cpu 2)}"
PYTHONPATH=tests/e2e/lib:tests/e2e/web /usr/bin/python3 bench/webkit_blocks.py "$build" "$web" "$count" "$keep"
echo "load after: $(uptime)"
