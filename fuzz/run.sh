#!/bin/bash
# SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs every fuzz target for a bounded time on a copy of the seed corpus and
# prints, per target, how many inputs it executed and what it found.
#
#   fuzz/run.sh BUILD_DIR [SECONDS_PER_TARGET [LIBFUZZER_OPTION...]]
#
# BUILD_DIR is a build configured with clang and -DORVA_FUZZ=ON, e.g.
#   CC=clang-14 CXX=clang++-14 cmake -S . -B /tmp/fuzzbuild -DORVA_FUZZ=ON \
#       -DORVA_BUILD_TESTS=OFF -DORVA_BUILD_BENCHMARKS=OFF
#   cmake --build /tmp/fuzzbuild --target fuzz_reply fuzz_frames fuzz_hex fuzz_stream
# Each target runs 15 s by default, one minute for all four.
#
# Longer runs: give more seconds, e.g. an hour per target, four jobs each:
#   fuzz/run.sh /tmp/fuzzbuild 3600 -jobs=4 -workers=4
# or run one target by hand, keeping what it learns in a corpus of your own
# (new inputs go to the first directory; the repository's seeds stay as they are):
#   mkdir -p ~/orva-corpus/fuzz_stream
#   /tmp/fuzzbuild/bin/fuzz_stream -max_total_time=3600 ~/orva-corpus/fuzz_stream fuzz/corpus/fuzz_stream
#
# Nothing is written into the repository. The exit status is non-zero when any
# target crashed, failed a check, timed out or ran out of memory; the inputs
# that did are kept in the printed directory.

set -u

if [ $# -lt 1 ]; then
    echo "usage: $0 BUILD_DIR [SECONDS_PER_TARGET [LIBFUZZER_OPTION...]]" >&2
    exit 2
fi
build_dir=$1
seconds=${2:-15}
shift
[ $# -gt 0 ] && shift
case $seconds in
    ''|*[!0-9]*) echo "$0: SECONDS_PER_TARGET must be a whole number, not '$seconds'" >&2; exit 2 ;;
esac

if [ ! -d "$build_dir" ]; then
    echo "$0: no build directory $build_dir" >&2
    exit 2
fi
build_dir=$(cd "$build_dir" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
targets="fuzz_reply fuzz_frames fuzz_hex fuzz_stream"

work=$(mktemp -d "${TMPDIR:-/tmp}/orva-fuzz.XXXXXX") || exit 2
failed=0

find_target() {
    local candidate
    for candidate in "$build_dir/bin/$1" "$build_dir/fuzz/$1" "$build_dir/$1"; do
        if [ -x "$candidate" ]; then
            echo "$candidate"
            return 0
        fi
    done
    return 1
}

stat_of() { # stat_of NAME LOG
    sed -n "s/^stat::$1: *\([0-9]*\).*/\1/p" "$2" | tail -n 1
}

printf '%-12s %12s %10s  %s\n' target executions new result
for target in $targets; do
    if ! binary=$(find_target "$target"); then
        printf '%-12s %12s %10s  %s\n' "$target" - - "NOT BUILT (looked in $build_dir/bin and $build_dir/fuzz)"
        failed=1
        continue
    fi
    corpus=$work/corpus/$target
    findings=$work/findings/$target
    log=$work/$target.log
    mkdir -p "$corpus" "$findings"
    if [ -d "$here/corpus/$target" ]; then
        cp -- "$here/corpus/$target"/* "$corpus"/ 2>/dev/null
    fi

    # The outer timeout only guards against a hang libFuzzer does not end itself.
    (cd "$work" && timeout --kill-after=10 $((seconds + 120)) "$binary" \
        -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
        -artifact_prefix="$findings/" "$@" "$corpus") >"$log" 2>&1
    status=$?

    executions=$(stat_of number_of_executed_units "$log")
    added=$(stat_of new_units_added "$log")
    found=$(find "$findings" -type f | wc -l)
    if [ "$status" -eq 0 ] && [ "$found" -eq 0 ] && [ -n "$executions" ]; then
        result="ok, no findings"
    else
        failed=1
        result="FAILED (exit $status, $found finding(s)); log: $log"
        for file in "$findings"/*; do
            [ -f "$file" ] && result="$result
             finding: $file"
        done
        reason=$(grep -m 1 -E 'check failed|ERROR: |runtime error|ASSERT' "$log")
        [ -n "$reason" ] && result="$result
             $reason"
    fi
    printf '%-12s %12s %10s  %s\n' "$target" "${executions:-?}" "${added:-?}" "$result"
done

if [ "$failed" -ne 0 ]; then
    echo "Logs and findings kept in $work"
    exit 1
fi
rm -rf -- "$work"
exit 0
