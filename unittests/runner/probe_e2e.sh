#!/usr/bin/env bash
# End-to-end checks of the harness as a program, on the probe suite: exit statuses, error lines,
# a closed standard output, and the captured output before a failure that ends the process.
# Usage: probe_e2e.sh PATH_TO_PROBE_SUITE
set -uo pipefail
probe=$1
# shellcheck source=SCRIPTDIR/../support/e2e_common.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/e2e_common.sh" || exit 1

PROBE_SUITE=passing "$probe" >"$scratch/out" 2>"$scratch/err"
expect "a passing run ends with 0" "$?" 0
expect "a passing run writes no error" "$(cat "$scratch/err")" ""

PROBE_SUITE=failing "$probe" >"$scratch/out" 2>"$scratch/err"
expect "a failing run ends with 101" "$?" 101

"$probe" --frobnicate >"$scratch/out" 2>"$scratch/err"
expect "a bad command line ends with 101" "$?" 101
expect "a bad command line writes nothing on standard output" "$(cat "$scratch/out")" ""
expect "a bad command line writes one error line" "$(cat "$scratch/err")" "error: Unrecognized option: 'frobnicate'"

"$probe" --help >"$scratch/out" 2>"$scratch/err"
expect "help ends with 0" "$?" 0
expect "help begins with the usage line" "$(head -n 1 "$scratch/out")" "Usage: $probe [OPTIONS] [FILTERS...]"

# A closed standard output is an I/O error of the report, never a silent death by signal. The
# pipe's reading end is closed before the probe starts, so that every write meets it closed.
status=$(PROBE_SUITE=passing python3 -c '
import os, subprocess, sys
read_end, write_end = os.pipe()
os.close(read_end)
with open(sys.argv[1], "w") as errors:
    sys.exit(subprocess.run(sys.argv[2:], stdout=write_end, stderr=errors).returncode)
' "$scratch/closed.err" "$probe" --list; echo $?)
expect "a listing into a closed pipe ends with 101" "$status" 101
expect "a listing into a closed pipe says why" "$(cat "$scratch/closed.err")" \
  'error: io error when listing tests: OsError { code: 32, kind: BrokenPipe, message: "Broken pipe" }'

# Before a failure that ends the process at once, the failing case's captured output is shown.
PROBE_SUITE=terminating "$probe" >"$scratch/out" 2>"$scratch/err"
status=$?
expect "a terminating case ends the process abnormally" "$((status != 0 && status != 101))" 1
if grep -q '^printed before terminate$' "$scratch/out"; then
  expect "the captured output reaches standard output before the process ends" yes yes
else
  expect "the captured output reaches standard output before the process ends" "$(cat "$scratch/out")" \
    "printed before terminate"
fi

finish
