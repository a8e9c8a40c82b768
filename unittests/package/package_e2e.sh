#!/usr/bin/env bash
# End-to-end checks of the installed harness package: `cmake --install` of this build into a
# scratch prefix, then a project of its own (consumer/) that finds it by version, builds with a
# compiler that may differ from the library's, runs a failing check, and registers its cases with
# the package's golden_discover_cases.
# Usage: package_e2e.sh BUILD_DIRECTORY CONSUMER_SOURCE GENERATOR CXX_COMPILER BUILD_TYPE CXX_FLAGS LINKER_FLAGS
set -uo pipefail
build_directory=$1 consumer_source=$2 generator=$3 compiler=$4 build_type=$5 cxx_flags=$6 linker_flags=$7
# shellcheck source=SCRIPTDIR/../support/e2e_common.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/e2e_common.sh" || exit 1
prefix=$scratch/prefix
consumer=$scratch/consumer

configure() {  # configure BUILD_DIRECTORY [CMAKE_ARGUMENTS...]; its output in $scratch/configure.out
  local directory=$1
  shift
  cmake -S "$consumer_source" -B "$directory" -G "$generator" "-DCMAKE_CXX_COMPILER=$compiler" \
    "-DCMAKE_BUILD_TYPE=$build_type" "-DCMAKE_CXX_FLAGS=$cxx_flags" "-DCMAKE_EXE_LINKER_FLAGS=$linker_flags" \
    "-DCMAKE_PREFIX_PATH=$prefix" "$@" >"$scratch/configure.out" 2>&1
}

echo "the library's build: $build_directory; the suite's compiler: $compiler"
give_up_unless "$scratch/install.out" "the harness does not install" \
  cmake --install "$build_directory" --prefix "$prefix"

# The package's version is 1.x; a request for another major version is refused.
version_rows=("1.0 0" "1 0" "2.0 1")
for row in "${version_rows[@]}"; do
  read -r wanted refused <<<"$row"
  configure "$scratch/version_$wanted" "-DCONSUMER_HARNESS_VERSION=$wanted"
  status=$?
  expect "find_package(golden_harness $wanted) is $( ((refused)) && echo refused || echo found)" \
    "$((status != 0))" "$refused"
done

configure "$consumer" -DCONSUMER_HARNESS_VERSION=1.0
expect "the suite configures against the package" "$?" 0
cmake --build "$consumer" >"$scratch/build.out" 2>&1
status=$?
expect "the suite builds and links with $compiler, asking for no C++ standard of its own" "$status" 0
((status == 0)) || cat "$scratch/build.out"

# -rdynamic is the harness's own executables' business; a suite's link exports nothing.
exported=$(nm -D --defined-only "$consumer/consumer_suite" 2>&1 | grep -c 'run_harness\|nm:')
expect "the suite exports none of its symbols" "$exported" 0

failing_line=$(grep -n '// failing line' "$consumer_source/consumer_suite.cpp" | cut -d: -f1)
CONSUMER_FAIL=1 "$consumer/consumer_suite" >"$scratch/run.out" 2>&1
expect "the failing case fails the run" "$?" 101
expect "the failure names the line of the check" \
  "$(grep -Eo "consumer_suite\.cpp:[0-9]+:[0-9]+" "$scratch/run.out" | cut -d: -f2 | sort -u)" "$failing_line"

# golden_discover_cases comes with the package and learns the suite's settings prefix from it.
expect "find_package makes golden_discover_cases available: one test per case" \
  "$(ctest --test-dir "$consumer" -N | listed)" \
  "$(lines consumer.fails_on_request consumer.passes)"
CONSUMER_TOTAL_SHARDS=2 CONSUMER_SHARD_INDEX=1 CONSUMER_FAIL=1 \
  ctest --test-dir "$consumer" >"$scratch/ctest.out" 2>&1
expect "under the suite's shard settings each test still runs its case" "$(failed_tests "$scratch/ctest.out")" \
  "consumer.fails_on_request (Failed)"

finish
