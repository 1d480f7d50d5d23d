# shellcheck shell=bash
# Sourced by ./run and the test scripts that run several checks: each check runs in turn, all run
# even when one fails, and the summary tells which failed.
#
#   suite NAME COMMAND...   runs one check and counts it
#   summary                 the count; fails when a check failed
#
# A script whose checks run inside one of ./run test's suites sets suite_mark=--- and
# suite_unit=checks first, so that its lines are not taken for the suites'.

: "${suite_mark:====}" "${suite_unit:=suites}"
suite_passed=0 suite_failed=0 suite_failed_names=()

suite() {
    local name=$1 started=$SECONDS; shift
    echo "$suite_mark $name"
    if "$@"; then
        suite_passed=$((suite_passed + 1))
    else
        suite_failed=$((suite_failed + 1))
        suite_failed_names+=("$name")
    fi
    echo "$suite_mark $name: $((SECONDS - started)) s"
}

summary() {
    echo
    [ "$suite_failed" -eq 0 ] || printf 'failed: %s\n' "${suite_failed_names[@]}"
    echo "$suite_unit: $suite_passed passed, $suite_failed failed"
    [ "$suite_failed" -eq 0 ]
}
