#!/usr/bin/env bash
# Every area's test executable run as someone used to GoogleTest runs it: whole, by hand, from a
# fresh empty folder, with no artifact folder set. Each must exit 0 (its picture tests each in a
# process of its own), leave no file in the folder it was run from, and leave no temporary
# folder of its tests' files behind (a passing test's is removed). Two areas at a time.
set -u
. "$(dirname "$0")/../lib/lib.bash"
build=$1
work_folder executables_whole
areas=$(cd "$src/tests" && for d in */; do
    d=${d%/}
    case $d in support|e2e|tools) ;; *) ls "$d"/*.cpp >/dev/null 2>&1 && echo "$d" ;; esac
done)
[ -n "$areas" ] || fail "no test area found under $src/tests"

# run_area AREA: the area's executable whole from $work/AREA/run, its temporary files in
# $work/AREA/tmp, its output in $work/AREA/log; prints one line and the log's end on failure.
run_area() {
    local area=$1 dir=$work/$1 start rc left left_tmp
    mkdir -p "$dir/run" "$dir/tmp"
    start=$(now_ms)
    (cd "$dir/run" && env -u DEMO_TEST_ARTIFACTS -u DEMO_GL -u GTEST_FILTER TMPDIR="$dir/tmp" \
        "$build/tests/${area}_tests" >"$dir/log" 2>&1)
    rc=$?
    left=$(cd "$dir/run" && find . -mindepth 1 | head -5 | tr '\n' ' ')
    left_tmp=$(cd "$dir/tmp" && find . -maxdepth 1 -name 'demo-test-*' | head -5 | tr '\n' ' ')
    echo "${area}_tests: exit $rc, $(( ($(now_ms) - start) / 1000 )) s, left in its folder: ${left:-nothing}," \
        "temporary folders left: ${left_tmp:-none}"
    if [ "$rc" != 0 ] || [ -n "$left" ] || [ -n "$left_tmp" ]; then
        grep -E "FAILED|Failure|signal" "$dir/log" | head -20
        echo "BAD $area"
    fi
}
export -f run_area now_ms
export build work

start=$(now_ms)
results=$(printf '%s\n' $areas | xargs -P 2 -I{} bash -c 'run_area {}')
echo "$results" | grep -v '^BAD '
echo "all $(echo $areas | wc -w) areas whole in $(( ($(now_ms) - start) / 1000 )) s"
bad=$(echo "$results" | sed -n 's/^BAD //p' | tr '\n' ' ')
[ -z "$bad" ] || fail "run whole from a fresh folder, these areas failed or left files: $bad"
