# shellcheck shell=bash
# Sourced by ./run and the test scripts that run several checks: each check runs in turn, all run
# even when one fails, and the summary tells which failed.
#
#   suite NAME COMMAND...   runs one check and counts it
#   summary                 the count; fails when a check failed

suite_passed=0 suite_failed=0 suite_failed_names=()

suite() {
    local name=$1 started=$SECONDS; shift
    echo "=== $name"
    if "$@"; then
        suite_passed=$((suite_passed + 1))
    else
        suite_failed=$((suite_failed + 1))
        suite_failed_names+=("$name")
    fi
    echo "=== $name: $((SECONDS - started)) s"
}

summary() {
    echo
    [ "$suite_failed" -eq 0 ] || printf 'failed: %s\n' "${suite_failed_names[@]}"
    echo "suites: $suite_passed passed, $suite_failed failed"
    [ "$suite_failed" -eq 0 ]
}
