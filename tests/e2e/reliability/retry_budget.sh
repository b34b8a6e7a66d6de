#!/usr/bin/env bash
# The tests' retry helpers (retry_within in tests/e2e/lib/lib.bash and in retries.py) hold to
# their budget: a fake step that fails a given number of times, its figure two lines long, run
# with budgets 1, 2 and 3. A step that always fails gives up having run budget + 1 times and
# reported exactly budget retries, numbered from 2; one that passes on its second try stops
# there, one retry reported. Each report is one line, on stdout and in DEMO_RETRY_LOG. Needs no
# servers; its retries go to a log of its own, never into the run's.
set -u
. "$(dirname "$0")/../lib/lib.bash"
work_folder demo-retry-budget
run_log=${DEMO_RETRY_LOG:-}
run_log_size=$( [ -n "$run_log" ] && stat -c %s "$run_log" 2>/dev/null || echo none)
export DEMO_RETRY_LOG=$work/retries.log
script=$(cd "$(dirname "$0")" && pwd)/$(basename "$0")
fails_forever=1000

# The fake step: fails while it has run no more than `fails` times, with a figure of two lines.
fake_step() {
    tries=$(( tries + 1 ))
    [ "$tries" -gt "$fails" ] && return 0
    figure=$'measured "1"\nthen 2'
    return 1
}

# bash_helper BUDGET FAILS: retry_within with that budget over the fake step; prints tries=N and
# passed=yes|no on fd 3.
bash_helper() {
    local budget=$1
    tries=0
    fails=$2
    if retry_within fake budget always-fails fake_step; then passed=yes; else passed=no; fi
    echo "tries=$tries passed=$passed" >&3
}

# python_helper BUDGET FAILS: the same through retries.py, run as if it were this script.
python_helper() {
    python3 - "$e2e_lib" "$script" "$1" "$2" <<'EOF'
import os, sys
sys.path.insert(0, sys.argv[1])
sys.argv[0] = sys.argv[2]
import retries
budget, fails = int(sys.argv[3]), int(sys.argv[4])
tries = 0
def fake_step(n):
    global tries
    tries += 1
    return None if tries > fails else 'measured "1"\nthen 2'
passed = retries.retry_within("fake", budget, "always-fails", fake_step)
os.write(3, f"tries={tries} passed={'yes' if passed else 'no'}\n".encode())
EOF
}

failures=0
# budget, times the step fails, then what is expected: retries reported, tries, verdict.
while read -r budget fails retries tries passed; do
    for way in bash python; do
        : >"$DEMO_RETRY_LOG"
        "${way}_helper" "$budget" "$fails" >"$work/out" 3>"$work/result"
        expected=""
        for (( n = 2; n <= retries + 1; n++ )); do
            expected+="RETRY test=e2e.reliability.retry_budget where=fake attempt=$n budget=$budget"
            expected+=" cause=always-fails figure=\"measured '1'; then 2\""$'\n'
        done
        got=$(grep '^RETRY' "$work/out")
        logged=$(cat "$DEMO_RETRY_LOG")
        result=$(cat "$work/result")
        echo "$way, budget $budget, step failing $fails times: $result, $(grep -c '^RETRY' "$work/out") retries reported"
        if [ "$got" != "${expected%$'\n'}" ] || [ "$logged" != "$got" ] ||
                [ "$result" != "tries=$tries passed=$passed" ]; then
            echo "FAIL: expected tries=$tries passed=$passed and these $retries lines, on stdout and in the log:"
            printf '%s' "$expected"
            echo "stdout:"
            cat "$work/out"
            echo "log:"
            cat "$DEMO_RETRY_LOG"
            failures=$(( failures + 1 ))
        fi
    done
done <<EOF
1 $fails_forever 1 2 no
2 $fails_forever 2 3 no
3 $fails_forever 3 4 no
2 1 1 2 yes
EOF

if [ -n "$run_log" ]; then
    now=$(stat -c %s "$run_log" 2>/dev/null || echo none)
    [ "$now" = "$run_log_size" ] || fail "the run's retry log $run_log changed ($run_log_size to $now bytes)"
fi
[ "$failures" = 0 ] || fail "$failures cases of the retry helpers broke their budget or their one-line report"
echo "retry helpers: within budget, one line a retry"
