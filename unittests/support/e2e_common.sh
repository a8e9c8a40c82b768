# shellcheck shell=bash
# What the end-to-end scripts share: a scratch directory removed on every exit, checks that are
# counted and keep going after a failure, helpers that read ctest's output, and the summary line.
# A script sets `set -uo pipefail` (no -e: a failing command is what many checks look at), then
#   source "$(dirname "${BASH_SOURCE[0]}")/../support/e2e_common.sh" || exit 1
# and ends with `finish`.

failures=0
checks=0
scratch=$(mktemp -d) || exit 1
trap 'rm -rf "$scratch"' EXIT

expect() {  # expect DESCRIPTION ACTUAL EXPECTED
  checks=$((checks + 1))
  if [[ "$2" != "$3" ]]; then
    printf 'FAILED: %s\n  actual:   %q\n  expected: %q\n' "$1" "$2" "$3"
    failures=$((failures + 1))
  else
    printf 'ok: %s\n' "$1"
  fi
}

# Runs a command that the rest of the script needs, its output in OUTPUT_FILE; when it fails, shows
# that output and ends the script with "FAILED: MESSAGE".
give_up_unless() {  # give_up_unless OUTPUT_FILE MESSAGE COMMAND [ARGUMENTS...]
  local output=$1 message=$2
  shift 2
  if ! "$@" >"$output" 2>&1; then
    cat "$output"
    echo "FAILED: $message"
    exit 1
  fi
}

# The arguments, one a line.
lines() { printf '%s\n' "$@"; }
# The names of the tests that ctest -N lists (its output on standard input), in its order, disabled
# ones marked "(Disabled)".
listed() { sed -nE 's/^ *Test +#[0-9]+: (.+)$/\1/p'; }
# The names of the tests that a ctest run (its output on standard input) ran, sorted, one a line.
ran() { sed -nE 's/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: ([^ ]+) .*/\1/p' | sort; }
# The tests that a ctest run (its output in FILE) names as failed at its end, as "NAME (Failed)".
failed_tests() { sed -n '/The following tests FAILED:/,$p' "$1" | grep -o '[^ ]* (Failed)'; }

# The summary line, and the script's exit status: 1 when a check failed.
finish() {
  echo "$((checks - failures)) passed, $failures failed"
  exit $((failures > 0))
}
