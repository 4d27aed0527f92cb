#!/usr/bin/env bash
# Runs the CTest suite of one build tree. Widget tests use the offscreen
# platform; tests that need a real X server start their own Xvfb.
# Tests against real servers (label "peer") get one more try when they fail:
# on a loaded machine a server can miss a deadline. The failed try's output
# stays in the log above the retry.
set -euo pipefail
tree=${1:?usage: run-tests.sh BUILD_DIR [ctest args...]}
shift
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$(cd "$(dirname "$0")" && pwd)/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
status=0
ctest --test-dir "$tree" --output-on-failure -j "$(nproc)" -LE peer "$@" || status=$?
ctest --test-dir "$tree" --output-on-failure -j "$(nproc)" -L peer --repeat until-pass:2 "$@" || status=$?
exit $status
