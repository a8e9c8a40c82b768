#!/usr/bin/env bash
# The console blocks of real Markdown documentation of a command-line tool installed from Debian,
# copied at test time into a scratch case directory: Node.js's command-line options (api/cli.md),
# its REPL (api/repl.md) and its benchmark guide (contributing/writing-and-running-benchmarks.md),
# from /usr/share/doc/nodejs. Bless writes what each block's commands print now; a second run then
# passes every case that bless ran, and bless changed no byte outside the blocks' bodies. Blocks
# that golden_cli cannot run (shell syntax such as pipes or redirections, programs not installed)
# fail both runs and are only counted. Skipped (77) when the documentation or node is missing.
# Usage: debian_docs_e2e.sh GOLDEN_CLI
set -uo pipefail
golden_cli=$1
# shellcheck source=SCRIPTDIR/../support/e2e_common.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/e2e_common.sh" || exit 1

docs=/usr/share/doc/nodejs
files=(api/cli.md api/repl.md contributing/writing-and-running-benchmarks.md)
for file in "${files[@]}"; do
  [[ -f $docs/$file ]] || { echo "skipped: $docs/$file is not installed"; exit 77; }
done
command -v node >/dev/null || { echo "skipped: node is not on PATH"; exit 77; }

cases=$scratch/cases
mkdir -p "$cases"
for file in "${files[@]}"; do cp "$docs/$file" "$cases/$(basename "$file")"; done
cp -R "$cases" "$scratch/original"

# The cases of a run (its output in FILE) that passed, sorted.
passed() { sed -nE 's/^test (\S+) \.\.\. ok$/\1/p' "$1" | sort; }
run() {  # run OUTPUT_FILE [SETTING=value...]
  local output=$1
  shift
  env -u GOLDEN_CLI_BLESS -u GOLDEN_CLI_CASES GOLDEN_CLI_CONSOLE_BLOCKS=1 GOLDEN_CLI_TIMEOUT=20 LC_ALL=C TZ=UTC \
    "$@" "$golden_cli" --cases "$cases" --test-threads 4 --skip "$time_dependent" >"$output" 2>&1
}
# node -pe "new Date().toString()" prints the time of the run.
time_dependent=cli/13

run "$scratch/bless.out" GOLDEN_CLI_BLESS=1
run "$scratch/second.out"
blessed=$(passed "$scratch/bless.out")
echo "cases that ran and were blessed: $(wc -l <<<"$blessed")"
expect "every case that bless ran passes on a second run" "$(passed "$scratch/second.out")" "$blessed"
for file in "${files[@]}"; do
  name=$(basename "$file" .md)
  count=$(grep -c "^$name/" <<<"$blessed")
  checks=$((checks + 1))
  if ((count == 0)); then
    echo "FAILED: no console block of $file ran"
    failures=$((failures + 1))
  else
    echo "ok: $count console blocks of $file ran and passed after bless"
  fi
done

# Only lines inside fenced blocks changed: every removed or added line of the diff lies between a
# fence line and its closing one in both files (a plain scan suffices for these files, whose
# fences all start their lines).
outside=$(python3 - "$scratch/original" "$cases" "${files[@]}" <<'PY'
import difflib, re, sys
original, blessed, files = sys.argv[1], sys.argv[2], sys.argv[3:]
fence = re.compile(r"^(`{3,}|~{3,})")
def inside(lines):
    marks, open_fence = [], None
    for line in lines:
        match = fence.match(line)
        if open_fence is None and match:
            open_fence = match.group(1); marks.append(False)
        elif open_fence is not None and match and match.group(1)[0] == open_fence[0] and len(match.group(1)) >= len(open_fence) and line.strip() == match.group(1):
            open_fence = None; marks.append(False)
        else:
            marks.append(open_fence is not None)
    return marks
for name in files:
    name = name.split("/")[-1]
    a = open(f"{original}/{name}", encoding="utf-8", errors="surrogateescape").read().split("\n")
    b = open(f"{blessed}/{name}", encoding="utf-8", errors="surrogateescape").read().split("\n")
    in_a, in_b = inside(a), inside(b)
    for tag, i1, i2, j1, j2 in difflib.SequenceMatcher(None, a, b, autojunk=False).get_opcodes():
        if tag == "equal":
            continue
        if not all(in_a[i1:i2]) or not all(in_b[j1:j2]):
            print(f"{name}: lines {i1 + 1}-{i2} changed outside a block")
PY
)
expect "bless changed nothing outside the blocks" "$outside" ""
finish
