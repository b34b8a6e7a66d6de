"""Retries in the Python end-to-end tests, reported as lib.bash's retry_or_fail reports them: one
line a retry taken, on stdout and, where the test command names one, in DEMO_RETRY_LOG (it sums
them up):
  RETRY test=e2e.web.engine_webkit where=window attempt=2 budget=2 cause=kicks-off-beat figure="..."
Imported by tests/e2e/web/*.py; retry_within is the one shape of a retry loop, as in lib.bash."""
import os
import sys


def test_name():
    """e2e.<folder>.<name> of the running test script, as tests/CMakeLists.txt names it."""
    script = os.path.abspath(sys.argv[0])
    name = os.path.splitext(os.path.basename(script))[0]
    if name.startswith("test_"):
        name = name[len("test_"):]
    return f"e2e.{os.path.basename(os.path.dirname(script))}.{name}"


def retry_or_fail(where, attempt, budget, cause, figure):
    """After try `attempt` (1, 2, ...) of one step (`where`) failed: True while `budget` retries
    allow another, which is reported; False once the budget is spent (the caller fails then).
    `cause` is one word, `figure` what was measured."""
    if attempt > budget:
        return False
    figure = str(figure).replace('"', "'").replace("\n", "; ")
    line = (f"RETRY test={test_name()} where={where} attempt={attempt + 1} budget={budget} "
            f'cause={cause} figure="{figure}"')
    print(line, flush=True)
    log = os.environ.get("DEMO_RETRY_LOG")
    if log:
        with open(log, "a") as f:
            f.write(line + "\n")
    return True


def retry_within(where, budget, cause, attempt):
    """Runs attempt(n) for n = 1, 2, ... until it succeeds, at most 1 + `budget` times, each
    retry reported by retry_or_fail. `attempt` returns None on success, else the figure it
    measured. True once an attempt succeeded; False once the budget is spent (the caller fails
    then)."""
    for n in range(1, budget + 2):
        figure = attempt(n)
        if figure is None:
            return True
        if not retry_or_fail(where, n, budget, cause, figure):
            return False
    return False
