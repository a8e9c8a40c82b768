#!/usr/bin/env bash
# cram's own example files as Debian's python3-cram installs them, and a few files written here,
# converted at test time by `golden_cli import-cram` into a scratch directory and run with
# golden_cli: each file gives the same verdict as under cram3 (passed, failed, or skipped/empty,
# which golden_cli reports as ignored). Skipped (77) when cram3 or the examples are missing.
# Usage: import_cram_e2e.sh GOLDEN_CLI
set -uo pipefail
golden_cli=$1
# shellcheck source=SCRIPTDIR/../support/e2e_common.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/e2e_common.sh" || exit 1

examples=/usr/share/doc/python3-cram/examples
command -v cram3 >/dev/null || { echo "skipped: cram3 is not on PATH (Debian's python3-cram)"; exit 77; }
compgen -G "$examples/*.t" >/dev/null || { echo "skipped: no .t files in $examples"; exit 77; }

cram=$scratch/cram
mkdir -p "$cram"
cp "$examples"/*.t "$cram"/
# State of the one session carried by replay, quoting, heredocs, globs, escapes and exit codes.
cat >"$cram/session.t" <<'END'
A function, a variable and a directory carry over:

  $ mkdir sub
  $ cd sub
  $ greet() {
  >   printf '%s, %s\n' "$1" "$NAME"
  > }
  $ NAME="it's me"
  $ greet hello
  hello, it's me
  $ pwd
  */sub (glob)
  $ cat <<EOF
  > a 'quoted' line
  > EOF
  a 'quoted' line
  $ printf 'x1y\n' | grep -c x
  1
  $ printf 'a?b\n'
  a?? (glob)
  $ printf '\033[1m\n'
  \x1b[1m (esc)
  $ printf 'tab\there'
  tab\there (no-eol) (esc)
  $ sh -c 'exit 3'
  [3]
  $ echo "$TESTFILE"
  session.t
  $ test -d "$TESTDIR" && echo yes
  yes
  $ X=1 sh -c 'echo "$X"'
  1
  $ echo "[$X]"
  []
  $ echo "$LANG $TZ $COLUMNS [$CDPATH]"
  C GMT 80 []
END
# The same session where the output differs: each line alone would pass without the state.
cat >"$cram/session_fails.t" <<'END'
  $ cd /
  $ pwd
  /tmp
END

cases=$scratch/cases
"$golden_cli" import-cram "$cram"/*.t --to "$cases" >"$scratch/import.out" 2>&1
status=$?
cat "$scratch/import.out"
expect "import-cram ends with 0 or 1 (what it did not convert is named above)" "$((status <= 1))" 1
# cram's TESTDIR is the directory of the .t files; the converted suite's is the case directory.
expect "session.t has no line that was not converted" "$(grep -c '/session.t:' "$scratch/import.out")" 0

verdict_of_cram() {  # verdict_of_cram FILE.t
  case $(cd "$scratch" && cram3 -q -v "$1" 2>&1 | sed -nE 's/^.*: (passed|failed|skipped|empty)$/\1/p') in
    passed) echo ok ;;
    failed) echo FAILED ;;
    skipped | empty) echo ignored ;;
    *) echo unknown ;;
  esac
}
"$golden_cli" --cases "$cases" >"$scratch/run.out" 2>&1
for file in "$cram"/*.t; do
  name=$(basename "$file" .t)
  golden=$(sed -nE "s/^test $name \\.\\.\\. (ok|FAILED|ignored).*$/\\1/p" "$scratch/run.out")
  expect "$name.t: golden_cli's verdict is cram3's" "${golden:-missing}" "$(verdict_of_cram "$file")"
done
expect "session.t passes (the check above would not see both runs fail the same way)" \
  "$(grep -c '^test session \.\.\. ok$' "$scratch/run.out")" 1
finish
