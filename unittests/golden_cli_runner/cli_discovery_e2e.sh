#!/usr/bin/env bash
# golden_discover_cases in EVERY_TEST mode with ARGS, on golden_cli in a project of its own: ctest
# lists the transcripts each time it reads its tests, so a transcript added, marked ignored, broken
# or removed shows at the next ctest with no build and no CMake; each test runs its one case with
# golden_cli's own options before the harness's; a listing that fails is one failing test that
# says why, and the project's other tests stay.
# Usage: cli_discovery_e2e.sh SOURCE_ROOT GOLDEN_CLI KRO GENERATOR
set -uo pipefail
source_root=$1 golden_cli=$2 kro=$3 generator=$4
# shellcheck source=SCRIPTDIR/../support/e2e_common.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/e2e_common.sh" || exit 1
build=$scratch/build
cases=$scratch/cases
mkdir -p "$build" "$cases/kro"

# The tests that ctest lists for the transcripts (or for a failed listing of them), in its order.
transcript_tests() { ctest --test-dir "$build" -N 2>/dev/null | listed | grep -E '^(cli\.|golden_cli_)'; }
help_transcript() {
  printf '%s\n' '$ kro --help' '> Usage: kro <COMMAND>' '>' '> Commands:' '>   live  Work with live agents'
}

help_transcript >"$cases/kro/help.transcript"
give_up_unless "$scratch/configure.out" "the project does not configure" \
  cmake -S "$source_root/unittests/golden_cli_runner/discovery_project" -B "$build" -G "$generator" \
  "-DGL_SOURCE_ROOT=$source_root" "-DGL_GOLDEN_CLI=$golden_cli" "-DCLI_CASES=$cases" "-DCLI_PROGRAM=$kro"
configured=$(stat -c %Y "$build/CMakeCache.txt")

expect "ctest lists the one transcript" "$(transcript_tests)" "cli.kro/help"

help_transcript >"$cases/kro/added.transcript"
printf '%s\n' '%ignore not yet' '$ kro' >"$cases/later.transcript"
expect "a new transcript and an ignored one show at the next ctest" "$(transcript_tests)" \
  "$(lines cli.kro/added cli.kro/help "cli.later (Disabled)")"

ctest --test-dir "$build" -N --show-only=json-v1 >"$scratch/tests.json"
expect "each test runs golden_cli with its own options, then its one case" \
  "$(python3 -c '
import json, sys
for test in json.load(open(sys.argv[1]))["tests"]:
    if test["name"].startswith("cli."):
        print(test["name"], " ".join(test["command"]))
' "$scratch/tests.json")" \
  "$(lines "cli.kro/added $golden_cli --cases $cases --program $kro --exact kro/added" \
    "cli.kro/help $golden_cli --cases $cases --program $kro --exact kro/help" \
    "cli.later $golden_cli --cases $cases --program $kro --exact later")"

ctest --test-dir "$build" >"$scratch/ctest.out" 2>&1
expect "the run passes" "$?" 0
expect "the run runs every transcript" "$(ran <"$scratch/ctest.out")" \
  "$(lines cli.kro/added cli.kro/help cli.later other)"
expect "the ignored one is not run" "$(grep -c 'cli.later .*Not Run (Disabled)' "$scratch/ctest.out")" 1

# A transcript that does not parse is a test that fails; the others still pass.
printf '%s\n' '$ kro' '?? 2' >"$cases/broken.transcript"
ctest --test-dir "$build" >"$scratch/ctest.out" 2>&1
expect "a broken transcript fails the run" "$?" 8
expect "the broken transcript is the one failure" "$(failed_tests "$scratch/ctest.out")" "cli.broken (Failed)"

rm "$cases/broken.transcript" "$cases/kro/added.transcript"
expect "removed transcripts are no tests at the next ctest" "$(transcript_tests)" \
  "$(lines cli.kro/help "cli.later (Disabled)")"
# Without its case directory the listing fails: one failing test in place of the transcripts, which
# runs the listing and so names the directory; the project's other test stays.
mv "$cases" "$scratch/cases_away"
expect "a failed listing is one test" "$(transcript_tests)" "golden_cli_LISTING_FAILED"
ctest --test-dir "$build" --output-on-failure >"$scratch/ctest.out" 2>&1
expect "a failed listing fails the run" "$?" 8
expect "the project's other test still runs" "$(ran <"$scratch/ctest.out")" "$(lines golden_cli_LISTING_FAILED other)"
# (ctest's own warning while reading the tests may say it too; the test's output must.)
expect "the failing test says why" \
  "$(sed -n '/Test #[0-9]*: golden_cli_LISTING_FAILED/,$p' "$scratch/ctest.out" | grep -c "^error: the case directory .* is not a directory")" 1
mv "$scratch/cases_away" "$cases"
expect "with the directory back, the transcripts are tests again" "$(transcript_tests)" \
  "$(lines cli.kro/help "cli.later (Disabled)")"

expect "CMake never ran again" "$(stat -c %Y "$build/CMakeCache.txt")" "$configured"

finish
