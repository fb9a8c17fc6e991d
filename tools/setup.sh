#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
# SPDX-License-Identifier: GPL-3.0-or-later
# Set up ORVA-Setup on a fresh Debian 12 machine: install what the build
# needs, build, then either start the program beside a virtual ORVA device
# (`start`) or run every test (`test`). `install` and `build` stop after
# installing, or after building for the tests; CI builds its trees first and
# then runs their suites side by side.
# With ORVA_QT_MAJOR=6 it builds against Qt 6 instead of Qt 5, into build-qt6/.
# Arguments after the mode go to cmake, e.g. -DCMAKE_CXX_FLAGS=-funsigned-char.
#   tools/setup.sh [start|test|install|build] [CMAKE_OPTION...]
set -euo pipefail

mode=${1:-start}
[ $# -gt 0 ] && shift
cmake_options=("$@")
top=$(cd "$(dirname "$0")/.." && pwd)
qt=${ORVA_QT_MAJOR:-5}

case "$qt" in
5)
    build=${ORVA_BUILD_DIR:-$top/build}
    # The ICO reader the window needs comes with the Qt GUI library itself.
    packages=(qtbase5-dev libqt5serialport5-dev qttools5-dev qttools5-dev-tools)
    ;;
6)
    build=${ORVA_BUILD_DIR:-$top/build-qt6}
    packages=(qt6-base-dev qt6-serialport-dev qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools)
    ;;
*)
    echo "ORVA_QT_MAJOR must be 5 or 6" >&2
    exit 2
    ;;
esac
# orva-mqtt's MQTT client, its systemd notifications and OpenSSL's default
# certificate paths; its tests run a real broker.
packages+=(cmake g++ make pkg-config libmosquitto-dev libsystemd-dev libssl-dev)
[ "$mode" != start ] && packages+=(xvfb xauth xdotool procps x11-utils strace imagemagick
                                     dpkg-dev desktop-file-utils appstream man-db lintian
                                     mosquitto mosquitto-clients bash-completion)

install_packages() {
    local missing=()
    for p in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q </dev/null
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
        "${missing[@]}" </dev/null
}

build() {
    cmake -S "$top" -B "$build" -DORVA_QT_MAJOR="$qt" -DORVA_WERROR=ON "$@" \
          ${cmake_options[@]+"${cmake_options[@]}"}
    cmake --build "$build" -j"$(nproc)"
}

# The tests mostly wait on devices, brokers and displays, not on the
# processor: twice as many at once as there are cores, the longest first.
run_tests() {
    local jobs=$((2 * $(nproc)))
    ctest --test-dir "$build" --output-on-failure -j"$((jobs < 4 ? 4 : jobs))" -LE long
}

case "$mode" in
start)
    install_packages
    build -DORVA_BUILD_TESTS=OFF -DORVA_BUILD_BENCHMARKS=OFF
    # The virtual device on a pseudo-terminal, listed beside the real ports.
    link=${XDG_RUNTIME_DIR:-/tmp}/ttyORVA0
    "$build/bin/orva-sim" --link "$link" </dev/null >/dev/null &
    sim=$!
    trap 'kill $sim 2>/dev/null' EXIT
    for _ in $(seq 50); do [ -e "$link" ] && break; sleep 0.1; done
    ORVA_EXTRA_PORTS="$link${ORVA_EXTRA_PORTS:+:$ORVA_EXTRA_PORTS}" "$build/bin/orva-setup"
    ;;
install)
    install_packages
    ;;
build|test)
    install_packages
    # The compile commands are for clang-tidy, which reads the Qt 5 tree.
    build -DORVA_BUILD_TESTS=ON -DORVA_BUILD_BENCHMARKS=ON -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
    if [ "$mode" = test ]; then
        run_tests
    fi
    ;;
*)
    echo "usage: $0 [start|test|install|build] [CMAKE_OPTION...]" >&2
    exit 2
    ;;
esac
