#!/bin/sh
# A tool under test for the end-to-end tests: `live list` with no other argument waits until the
# file GATED_KRO_RELEASE exists; every invocation then runs the stand-in GATED_KRO_TOOL. When the
# file has not appeared after about a minute it gives up and fails, so that a reader that never
# released it sees a failed case instead of waiting forever.
if [ "$#" -eq 2 ] && [ "$1" = live ] && [ "$2" = list ]; then
  tries=0
  while [ ! -e "$GATED_KRO_RELEASE" ]; do
    tries=$((tries + 1))
    if [ "$tries" -gt 600 ]; then
      echo "gated_kro: never released" >&2
      exit 97
    fi
    sleep 0.1
  done
fi
exec "$GATED_KRO_TOOL" "$@"
