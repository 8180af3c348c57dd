#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors and runs every test:
# once as built, once under AddressSanitizer and UndefinedBehaviorSanitizer,
# then every fuzz target for a few seconds.
#
# The sanitizer and fuzz build folders are removed once their tests ran (the
# compiler cache keeps their objects); ZOVA_KEEP_BUILDS=1 keeps them.
set -euo pipefail
cd "$(dirname "$0")"
tools/deps.sh
jobs=$(nproc)
status=0

run_suite() { # build-dir, then cmake options
  local dir=$1; shift
  echo "=== $dir"
  cmake -S . -B "$dir" -G Ninja -DZOVA_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 600 || status=1
}

# Frees the disk a suite took before the next one builds.
drop_suite() { # build-dir
  [[ ${ZOVA_KEEP_BUILDS:-0} == 1 ]] || rm -rf "$1"
}

# Every option is given, so that what run.sh or a hand build cached cannot
# switch tests off.
run_suite build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZOVA_TESTS=ON -DZOVA_BENCH=ON -DZOVA_SANITIZE=OFF -DZOVA_FUZZ=OFF
# Line tables are all a sanitizer report needs.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_suite build-asan -DCMAKE_BUILD_TYPE=Debug -DZOVA_TESTS=ON -DZOVA_BENCH=OFF -DZOVA_SANITIZE=ON -DZOVA_FUZZ=OFF \
  -DCMAKE_CXX_FLAGS_DEBUG=-g1
drop_suite build-asan
CC=clang CXX=clang++ run_suite build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZOVA_FUZZ=ON -DZOVA_SANITIZE=OFF \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
drop_suite build-fuzz

[ $status -eq 0 ] && echo "all suites passed" || echo "some suite failed"
exit $status
