#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
# SPDX-License-Identifier: GPL-3.0-or-later
# Takes the README's screenshots: the window connected to the virtual device,
# in English and in German, and at 96, 144 and 192 dpi, on a virtual display.
# Needs Xvfb, xdotool and ImageMagick's import.
#   tools/screenshots.sh BUILD_DIR [OUTPUT_DIR]
set -euo pipefail

bin=$(cd "${1:-build}/bin" && pwd)
out=${2:-$(cd "$(dirname "$0")/.." && pwd)/docs}
mkdir -p "$out"

link=/tmp/ttyORVA0
"$bin/orva-sim" --link "$link" --config 0b000000c80c0118 </dev/null >/dev/null &
sim=$!
xvfb=
trap 'kill $sim $xvfb 2>/dev/null' EXIT

display() { # dpi
    [ -n "$xvfb" ] && kill $xvfb && wait $xvfb 2>/dev/null
    Xvfb :93 -noreset -nolisten tcp -dpi "$1" -screen 0 1600x1200x24 &>/dev/null &
    xvfb=$!
    export DISPLAY=:93
    for _ in $(seq 50); do [ -e "$link" ] && xdpyinfo &>/dev/null && break; sleep 0.1; done
}

shoot() { # locale file
    LANG=$1 LC_ALL= ORVA_EXTRA_PORTS=$link "$bin/orva-setup" &
    local app=$!
    local window
    window=$(xdotool search --sync --onlyvisible --name '^ORVA-Setup$' | head -n1)
    xdotool windowfocus --sync "$window"
    # Choose the virtual device (its path sorts first), tab to the connect
    # button and press it.
    xdotool key --delay 50 Home Tab Tab space
    sleep 0.6
    import -window "$window" "$out/$2"
    kill $app
    wait $app 2>/dev/null || true
}

display 96
shoot en_US.UTF-8 orva-setup.png
shoot de_DE.UTF-8 orva-setup-de.png
for dpi in 96 144 192; do
    display $dpi
    shoot en_US.UTF-8 orva-setup-${dpi}dpi.png
done
echo "screenshots in $out"
