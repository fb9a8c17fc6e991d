#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
# SPDX-License-Identifier: GPL-3.0-or-later
# The checks CI runs beside the README's test command (the Qt 5 suite), each
# a step that also runs alone:
#   qt6       the whole suite built against Qt 6 with an unsigned char, as on
#             ARM (the Raspberry Pi the bridge often runs on); the Qt 5 tree
#             and the sanitizer tree keep the signed char of amd64
#   sanitize  the whole suite built with clang under AddressSanitizer,
#             UndefinedBehaviorSanitizer and LeakSanitizer
#   fuzz      each fuzz target for 15 s, built in the same clang tree
#   static    clang-tidy and cppcheck on the Qt 5 tree, clang-format, reuse
#
#   tools/check.sh [--build] [qt6|sanitize|fuzz|static]...   (default: all four)
#
# With --build a step installs and builds what it needs and runs nothing, so
# that .ci/run can build every tree first and then run the steps side by side.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
build_only=
if [ "${1:-}" = --build ]; then
    build_only=1
    shift
fi
steps=("$@")
[ ${#steps[@]} -eq 0 ] && steps=(qt6 sanitize fuzz static)

clang_tree=$top/build-clang

install_packages() {
    local missing=()
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q </dev/null
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
        "${missing[@]}" </dev/null
}

build_clang_tree() {
    bash "$top/tools/setup.sh" install
    install_packages clang-14 libclang-rt-14-dev
    CC=clang-14 CXX=clang++-14 cmake -S "$top" -B "$clang_tree" -DCMAKE_BUILD_TYPE=Debug \
        -DORVA_SANITIZE=ON -DORVA_FUZZ=ON -DORVA_WERROR=ON -DORVA_BUILD_BENCHMARKS=OFF
    cmake --build "$clang_tree" -j"$(nproc)"
}

sources() { # the project's own C++ sources, not generated ones
    git -C "$top" ls-files '*.cpp' '*.h' | sed "s|^|$top/|"
}

static_checks() {
    local build=$top/build files tidy_files
    # The fuzz targets are built only in the clang tree; cppcheck still reads them.
    mapfile -t files < <(sources | grep '\.cpp$')
    mapfile -t tidy_files < <(printf '%s\n' "${files[@]}" | grep -v '/fuzz/')
    echo "clang-tidy: ${#tidy_files[@]} files"
    printf '%s\n' "${tidy_files[@]}" | xargs -P"$(nproc)" -n4 clang-tidy -p "$build" --quiet 2>/dev/null
    echo "cppcheck"
    cppcheck --quiet --enable=warning,performance,portability --std=c++17 --library=qt \
             --inline-suppr --error-exitcode=1 -j"$(nproc)" "${files[@]}"
    echo "clang-format"
    sources | xargs clang-format --dry-run -Werror
    echo "reuse lint"
    reuse --root "$top" lint --quiet || reuse --root "$top" lint
}

for step in "${steps[@]}"; do
    case "$step" in
    qt6)
        # The same build and tests as `tools/setup.sh test`, against Qt 6.
        # A byte kept in a plain char is negative above 0x7F on amd64 and
        # positive on ARM; this tree finds code that depends on either.
        ORVA_QT_MAJOR=6 bash "$top/tools/setup.sh" "$([ -n "$build_only" ] && echo build || echo test)" \
            -DCMAKE_CXX_FLAGS=-funsigned-char
        ;;
    sanitize)
        build_clang_tree
        [ -n "$build_only" ] && continue
        # As many tests at once as tools/setup.sh runs.
        jobs=$((2 * $(nproc)))
        ctest --test-dir "$clang_tree" --output-on-failure -j"$((jobs < 4 ? 4 : jobs))" -LE long
        ;;
    fuzz)
        build_clang_tree
        [ -n "$build_only" ] && continue
        bash "$top/fuzz/run.sh" "$clang_tree" 15
        ;;
    static)
        # clang-tidy reads the Qt 5 tree's compile commands and needs its
        # generated form header and moc files. A tree that has them is used
        # as it is: CI builds it first and runs its suite beside this step.
        if [ -n "$build_only" ] || [ ! -f "$top/build/compile_commands.json" ]; then
            bash "$top/tools/setup.sh" build
        fi
        install_packages clang-tidy clang-format cppcheck reuse
        [ -n "$build_only" ] && continue
        static_checks
        ;;
    *)
        echo "usage: $0 [--build] [qt6|sanitize|fuzz|static]..." >&2
        exit 2
        ;;
    esac
done
