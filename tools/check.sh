#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
# SPDX-License-Identifier: GPL-3.0-or-later
# The checks CI runs beyond the test suite: the whole suite built against
# Qt 6, the tests again under AddressSanitizer, UndefinedBehaviorSanitizer and
# LeakSanitizer, the tests again with an unsigned char as on ARM (the
# Raspberry Pi the bridge often runs on), a short fuzzing run, and the static
# checks (clang-tidy, cppcheck, clang-format, reuse).
#   tools/check.sh [qt6|sanitize|unsigned-char|fuzz|static]...   (default: all five)
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
steps=("$@")
[ ${#steps[@]} -eq 0 ] && steps=(qt6 sanitize unsigned-char fuzz static)

packages=(cmake g++ make clang-14 libclang-rt-14-dev clang-tidy clang-format cppcheck reuse
          qtbase5-dev libqt5serialport5-dev qttools5-dev qttools5-dev-tools xvfb xauth xdotool)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q </dev/null
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
        "${missing[@]}" </dev/null
fi

sources() { # the project's own C++ sources, not generated ones
    git -C "$top" ls-files '*.cpp' '*.h' | sed "s|^|$top/|"
}

for step in "${steps[@]}"; do
    case "$step" in
    qt6)
        # The same build and tests as `tools/setup.sh test`, against Qt 6.
        ORVA_QT_MAJOR=6 bash "$top/tools/setup.sh" test
        ;;
    sanitize)
        build=$top/build-sanitize
        cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DORVA_SANITIZE=ON -DORVA_WERROR=ON \
              -DORVA_BUILD_BENCHMARKS=OFF
        cmake --build "$build" -j"$(nproc)"
        ctest --test-dir "$build" --output-on-failure -j"$(nproc)" -LE long
        ;;
    unsigned-char)
        # A byte kept in a plain char is negative above 0x7F on amd64 and
        # positive on ARM; this build finds code that depends on either.
        build=$top/build-unsigned-char
        cmake -S "$top" -B "$build" -DCMAKE_CXX_FLAGS=-funsigned-char -DORVA_WERROR=ON \
              -DORVA_BUILD_BENCHMARKS=OFF
        cmake --build "$build" -j"$(nproc)"
        ctest --test-dir "$build" --output-on-failure -j"$(nproc)" -LE long
        ;;
    fuzz)
        build=$top/build-fuzz
        CC=clang-14 CXX=clang++-14 cmake -S "$top" -B "$build" -DORVA_FUZZ=ON -DORVA_WERROR=ON \
              -DORVA_BUILD_TESTS=OFF -DORVA_BUILD_BENCHMARKS=OFF
        cmake --build "$build" -j"$(nproc)"
        bash "$top/fuzz/run.sh" "$build" 15
        ;;
    static)
        build=$top/build-static
        cmake -S "$top" -B "$build" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
        # clang-tidy needs the generated form header and moc files.
        cmake --build "$build" -j"$(nproc)" >/dev/null
        # The fuzz targets build only with clang's fuzzer flags; cppcheck still reads them.
        mapfile -t files < <(sources | grep '\.cpp$')
        mapfile -t tidy_files < <(printf '%s\n' "${files[@]}" | grep -v '/fuzz/')
        echo "clang-tidy: ${#tidy_files[@]} files"
        printf '%s\n' "${tidy_files[@]}" | xargs -P"$(nproc)" -n4 clang-tidy -p "$build" --quiet 2>/dev/null
        echo "cppcheck"
        cppcheck --quiet --enable=warning,performance,portability --std=c++17 --library=qt \
                 --inline-suppr --error-exitcode=1 "${files[@]}"
        echo "clang-format"
        sources | xargs clang-format --dry-run -Werror
        echo "reuse lint"
        reuse --root "$top" lint --quiet || reuse --root "$top" lint
        ;;
    *)
        echo "usage: $0 [qt6|sanitize|unsigned-char|fuzz|static]..." >&2
        exit 2
        ;;
    esac
done
