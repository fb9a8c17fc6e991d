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
#   arm64     the Qt 5 tree cross-built for 64-bit ARM (a Raspberry Pi) into
#             build-arm64/ with tools/toolchain-arm64.cmake, its Debian
#             package checked by lintian, and, under qemu-user, the tests
#             that start no other program and a smoke run of every program
#             (tools/smoke.sh)
#
#   tools/check.sh [--build] [qt6|sanitize|fuzz|static|arm64]...   (default: all five)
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
[ ${#steps[@]} -eq 0 ] && steps=(qt6 sanitize fuzz static arm64)

clang_tree=$top/build-clang
arm64_tree=$top/build-arm64

as_root() { # COMMAND...: with sudo unless root already
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_packages() {
    local missing=()
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return
    as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q </dev/null
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
        "${missing[@]}" </dev/null
}

build_clang_tree() {
    bash "$top/tools/setup.sh" install
    install_packages clang-14 libclang-rt-14-dev
    CC=clang-14 CXX=clang++-14 cmake -S "$top" -B "$clang_tree" -DCMAKE_BUILD_TYPE=Debug \
        -DORVA_SANITIZE=ON -DORVA_FUZZ=ON -DORVA_WERROR=ON -DORVA_BUILD_BENCHMARKS=OFF
    cmake --build "$clang_tree" -j"$(nproc)"
}

# The cross compiler, qemu-user, and Debian's arm64 libraries and headers
# of what the tree links, installed beside the machine's own (multiarch).
# The machine's own Qt tools, mosquitto and lintian come with the README's
# set. The arm64 libraries must be the same version as the machine's, so
# this may upgrade those (libc6 among them).
build_arm64_tree() {
    bash "$top/tools/setup.sh" install
    dpkg --print-foreign-architectures | grep -qx arm64 || as_root dpkg --add-architecture arm64
    install_packages crossbuild-essential-arm64 qemu-user-static \
        qtbase5-dev:arm64 libqt5serialport5-dev:arm64 qttools5-dev:arm64 \
        libmosquitto-dev:arm64 libsystemd-dev:arm64 libssl-dev:arm64 pkgconf:arm64
    cmake -S "$top" -B "$arm64_tree" --toolchain "$top/tools/toolchain-arm64.cmake" \
        -DORVA_WERROR=ON -DORVA_BUILD_BENCHMARKS=OFF
    cmake --build "$arm64_tree" -j"$(nproc)"
}

# qemu-user 7.2 does not emulate clone() with CLONE_PIDFD, which Qt 5.15
# starts a program with: the start seems to succeed, the child's process id
# stays -1, and killing that child is kill(-1, SIGKILL), every process the
# user may signal, all of them for root. What runs emulated and might start
# a program therefore runs in a PID namespace of its own, where -1 reaches
# only that namespace; the namespace ends with its first process.
# (tools/smoke.sh puts itself into one.)
isolated() { # COMMAND...
    if [ "$(id -u)" -eq 0 ]; then
        unshare --pid --fork --mount-proc --kill-child "$@"
    else
        unshare --user --map-root-user --pid --fork --mount-proc --kill-child "$@"
    fi
}

arm64_checks() {
    local from=$SECONDS version deb status=0
    version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$arm64_tree/CMakeCache.txt")
    deb=$arm64_tree/orva-setup_${version}_arm64.deb
    rm -f "$deb"
    (cd "$arm64_tree" && cpack -G DEB) >"$arm64_tree/cpack.log" 2>&1 || status=$?
    if [ "$status" -ne 0 ] || [ ! -f "$deb" ]; then
        cat "$arm64_tree/cpack.log" >&2
        echo "arm64: cpack made no $deb" >&2
        return 1
    fi
    if [ "$(dpkg-deb -f "$deb" Architecture)" != arm64 ]; then
        echo "arm64: $deb says it is for $(dpkg-deb -f "$deb" Architecture)" >&2
        return 1
    fi
    echo "arm64: $deb"
    if ! lintian --fail-on error,warning "$deb"; then
        echo "arm64: lintian found errors or warnings in $deb" >&2
        return 1
    fi
    echo "arm64: package and lintian took $((SECONDS - from)) s"

    # The in-process tests need no other program (tests/CMakeLists.txt);
    # CTest starts each through the toolchain's emulator.
    from=$SECONDS
    if ! isolated ctest --test-dir "$arm64_tree" --output-on-failure -j"$(nproc)" \
            -L '^inprocess$' --no-tests=error; then
        echo "arm64: tests under qemu failed" >&2
        return 1
    fi
    echo "arm64: tests under qemu took $((SECONDS - from)) s"

    from=$SECONDS
    if ! bash "$top/tools/smoke.sh" "$arm64_tree/bin" qemu-aarch64-static; then
        echo "arm64: the programs' smoke run under qemu failed" >&2
        return 1
    fi
    echo "arm64: smoke run under qemu took $((SECONDS - from)) s"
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

# A step that fails says so last, below what failed in it.
trap 'status=$?; [ "$status" -eq 0 ] || echo "check.sh: ${step:-} failed (status $status)" >&2' EXIT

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
    arm64)
        from=$SECONDS
        build_arm64_tree
        echo "arm64: installing and building took $((SECONDS - from)) s"
        [ -n "$build_only" ] && continue
        arm64_checks
        ;;
    *)
        echo "usage: $0 [--build] [qt6|sanitize|fuzz|static|arm64]..." >&2
        exit 2
        ;;
    esac
done
