#!/usr/bin/env bash
# End-to-end checks of golden_discover_cases on the tiny suite, in a project of its own built in a
# scratch directory: the tests ctest lists and their properties, -R, --rerun-failed, -j2, a case
# added by a build alone, shard and filter settings that reach neither the listing nor a test, a
# test whose case is gone, the listing at test time, and a generator of several configurations.
# The tiny suite names its settings TINY_..., and tells golden_discover_cases so.
# Usage: discovery_e2e.sh SOURCE_ROOT HARNESS_LIBRARY GENERATOR CXX_COMPILER BUILD_TYPE CXX_FLAGS LINKER_FLAGS
set -uo pipefail
source_root=$1 harness_library=$2 generator=$3 compiler=$4 build_type=$5 cxx_flags=$6 linker_flags=$7
# shellcheck source=SCRIPTDIR/../support/e2e_common.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/e2e_common.sh" || exit 1
build=$scratch/build
working=$scratch/working
mkdir -p "$build" "$working"
touch "$working/working_directory_marker"

run_ctest() { ctest --test-dir "$build" "$@" >"$scratch/ctest.out" 2>&1; }

configure() {  # configure BUILD_DIRECTORY [CMAKE_ARGUMENTS...]
  local directory=$1
  shift
  mkdir -p "$directory"
  touch "$directory/extra_cases.inc"
  give_up_unless "$scratch/configure.out" "the tiny project does not configure in $directory" \
    cmake -S "$source_root/unittests/discovery/tiny_project" -B "$directory" -G "${tiny_generator:-$generator}" \
    "-DCMAKE_CXX_COMPILER=$compiler" "-DCMAKE_BUILD_TYPE=$build_type" "-DCMAKE_CXX_FLAGS=$cxx_flags" \
    "-DCMAKE_EXE_LINKER_FLAGS=$linker_flags" "-DGL_SOURCE_ROOT=$source_root" \
    "-DGL_HARNESS_LIBRARY=$harness_library" "-DTINY_WORKING_DIRECTORY=$working" "$@"
}
build_tiny() {  # build_tiny BUILD_DIRECTORY [BUILD_ARGUMENTS...]
  give_up_unless "$scratch/build.out" "the tiny suite does not build in $1" cmake --build "$@"
}
all_tests=$(lines tiny.alpha_passes tiny.beta_fails_on_request tiny.delta_sees_its_test_properties \
  "tiny.gamma_ignored (Disabled)" tiny.rendezvous_left tiny.rendezvous_right)

configure "$build"

expect "before the build ctest lists one failing placeholder" \
  "$(ctest --test-dir "$build" -N | listed)" "tiny_suite_NOT_BUILT"

# Shard and filter settings in the build's environment must not thin out the listing.
TINY_TOTAL_SHARDS=5 TINY_SHARD_INDEX=4 TEST_TOTAL_SHARDS=3 TEST_SHARD_INDEX=2 TESTBRIDGE_TEST_ONLY=alpha_passes \
  build_tiny "$build"

expect "after the build ctest lists one test per case, in name order" \
  "$(ctest --test-dir "$build" -N | listed)" "$all_tests"

ctest --test-dir "$build" -N --show-only=json-v1 >"$scratch/tests.json"
expect "each test runs its one case by exact name, the ignored one disabled, with the labels" \
  "$(python3 -c '
import json, sys
for test in json.load(open(sys.argv[1]))["tests"]:
    properties = {p["name"]: p["value"] for p in test["properties"]}
    command = [sys.argv[2] if part == sys.argv[3] else part for part in test["command"]]
    print(test["name"], " ".join(command), ",".join(sorted(properties["LABELS"])), properties.get("DISABLED", False))
' "$scratch/tests.json" PROGRAM "$build/tiny_suite")" \
  "$(lines "tiny.alpha_passes PROGRAM --exact alpha_passes discovered,tiny False" \
    "tiny.beta_fails_on_request PROGRAM --exact beta_fails_on_request discovered,tiny False" \
    "tiny.delta_sees_its_test_properties PROGRAM --exact delta_sees_its_test_properties discovered,tiny False" \
    "tiny.gamma_ignored PROGRAM --exact gamma_ignored discovered,tiny True" \
    "tiny.rendezvous_left PROGRAM --exact rendezvous_left discovered,tiny False" \
    "tiny.rendezvous_right PROGRAM --exact rendezvous_right discovered,tiny False")"

run_ctest
expect "a plain run passes (the case that reads its environment and working directory included)" "$?" 0
expect "a plain run runs every case but the disabled one" "$(ran <"$scratch/ctest.out")" \
  "$(lines tiny.alpha_passes tiny.beta_fails_on_request tiny.delta_sees_its_test_properties tiny.gamma_ignored \
    tiny.rendezvous_left tiny.rendezvous_right)"
expect "the ignored case is reported as disabled, not run" \
  "$(grep -c 'tiny.gamma_ignored .*Not Run (Disabled)' "$scratch/ctest.out")" 1

run_ctest -R rendezvous
expect "-R selects by name" "$(ran <"$scratch/ctest.out")" "$(lines tiny.rendezvous_left tiny.rendezvous_right)"

TINY_SUITE_FAIL=1 run_ctest
expect "a run with a failing case fails" "$?" 8
expect "the failing case is named among the failures" "$(failed_tests "$scratch/ctest.out")" \
  "tiny.beta_fails_on_request (Failed)"
run_ctest --rerun-failed
expect "--rerun-failed passes once the case passes" "$?" 0
expect "--rerun-failed runs only the failed case" "$(ran <"$scratch/ctest.out")" "tiny.beta_fails_on_request"

# The two rendezvous cases pass only when both run at the same time; one after the other, the
# first gives up after two seconds.
TINY_SUITE_RENDEZVOUS=$scratch/meeting_parallel run_ctest -j2 -R rendezvous
expect "-j2 runs the cases side by side" "$?" 0
TINY_SUITE_RENDEZVOUS=$scratch/meeting_serial TINY_SUITE_RENDEZVOUS_SECONDS=2 run_ctest -j1 -R rendezvous
expect "one at a time, the rendezvous fails (the check above can fail)" "$?" 8

# Whatever shard or filter settings the caller has, each test runs its own case: the four that
# pass pass, and the one asked to fail fails. The status file of a runner is not touched.
status_file=$scratch/shard_status
caller_settings=(
  "TINY_TOTAL_SHARDS=3 TINY_SHARD_INDEX=1"
  "TEST_TOTAL_SHARDS=3 TEST_SHARD_INDEX=2 TEST_SHARD_STATUS_FILE=$status_file"
  "TESTBRIDGE_TEST_ONLY=no_such_case"
)
for settings in "${caller_settings[@]}"; do
  # shellcheck disable=SC2086  # the row is a list of NAME=value words
  env $settings TINY_SUITE_FAIL=1 ctest --test-dir "$build" -V >"$scratch/ctest.out" 2>&1
  expect "with $settings the run fails" "$?" 8
  expect "with $settings the four other cases pass, each by itself" \
    "$(grep -c 'test result: ok. 1 passed' "$scratch/ctest.out")" 4
  expect "with $settings the failing case is the one failure" "$(failed_tests "$scratch/ctest.out")" \
    "tiny.beta_fails_on_request (Failed)"
done
expect "a runner's shard status file is left alone" "$(ls "$status_file" 2>/dev/null)" ""

# A test whose run selects no case (here, the case is gone from the program) fails.
TINY_SUITE_DROP=alpha_passes run_ctest -R alpha
expect "a test whose case is gone fails" "$?" 8

# A case added to the source appears after a build, without CMake running again.
echo 'harness::integration_test("zeta_added_later", source, 7, passes),' >"$build/extra_cases.inc"
cmake --build "$build" >"$scratch/rebuild.out" 2>&1
expect "the rebuild succeeds" "$?" 0
expect "the rebuild does not run CMake again" "$(grep -c 'Re-running CMake' "$scratch/rebuild.out")" 0
expect "the new case is a test after the build" "$(ctest --test-dir "$build" -N | listed | tail -n 1)" \
  "tiny.zeta_added_later"
run_ctest -R zeta
expect "the new test runs" "$?" 0

# Listing when ctest reads the tests instead of after the build, as cross builds do by default:
# the first ctest lists, a newer program is listed again.
pre_test=$scratch/pre_test
configure "$pre_test" -DTINY_DISCOVERY_MODE=PRE_TEST
build_tiny "$pre_test"
expect "PRE_TEST: the build lists nothing" "$(ls "$pre_test"/tiny_suite_cases*.cmake 2>/dev/null)" ""
expect "PRE_TEST: ctest lists one test per case" "$(ctest --test-dir "$pre_test" -N | listed)" "$all_tests"
echo 'harness::integration_test("zeta_added_later", source, 7, passes),' >"$pre_test/extra_cases.inc"
build_tiny "$pre_test"
expect "PRE_TEST: a rebuilt program is listed again" \
  "$(ctest --test-dir "$pre_test" -N | listed | tail -n 1)" "tiny.zeta_added_later"

# A generator of several configurations keeps one listing per configuration.
if [[ $generator == Ninja ]]; then
  multi=$scratch/multi_config
  tiny_generator="Ninja Multi-Config" configure "$multi"
  build_tiny "$multi" --config Debug
  expect "several configurations: the built one has its tests" \
    "$(ctest --test-dir "$multi" -C Debug -N | listed)" "$all_tests"
  expect "several configurations: one not built has the placeholder" \
    "$(ctest --test-dir "$multi" -C Release -N | listed)" "tiny_suite_NOT_BUILT"
fi

finish
