#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs each program of a build once as a user would, through an emulator for
# a build of another architecture, whose test programs cannot start the
# programs themselves:
#  - orva-sim on a pseudo-terminal, read with `orva-cli get --json` and
#    changed with `orva-cli set`;
#  - orva-mqtt between a mosquitto of its own on a free loopback port and that
#    device: a light command must reach the device, as its frame and as the
#    record orva-cli reads back once the bridge has stopped;
#  - the window, started offscreen beside the device and closed.
#
#   tools/smoke.sh BIN_DIR [EMULATOR...]
#
# qemu-user 7.2 cannot start a child the way Qt 5.15 does (clone with
# CLONE_PIDFD): the child's process id stays -1, and killing it kills every
# process the user may signal. So the script runs in a PID namespace of its
# own, as its first process, and so does everything it starts: nothing
# outside can be signalled from in there, and what is still running there
# ends with the script.
set -euo pipefail

if [ $# -lt 1 ] || [ ! -x "$1/orva-sim" ]; then
    echo "usage: $0 BIN_DIR [EMULATOR...]" >&2
    exit 2
fi
if [ $$ -ne 1 ]; then
    namespace=(unshare --pid --fork --mount-proc --kill-child)
    # Without root, in a user namespace of its own, where the user is root.
    [ "$(id -u)" -ne 0 ] && namespace=(unshare --user --map-root-user --pid --fork --mount-proc --kill-child)
    exec "${namespace[@]}" bash "$0" "$@"
fi

bin=$(cd "$1" && pwd)
shift
# A prefix for every program of the build; env runs it as it is. The
# process started is the program, so that signals reach it.
emulator=("$@")
[ ${#emulator[@]} -eq 0 ] && emulator=(env)
tmp=$(mktemp -d "${TMPDIR:-/tmp}/orva-smoke.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
logs=()

fail() { # WHAT: says what failed, shows the logs so far and ends the script
    local log
    echo "smoke: FAILED: $*" >&2
    for log in "${logs[@]}"; do
        echo "----- $(basename "$log")" >&2
        cat "$log" >&2
    done
    exit 1
}
wait_until() { # SECONDS WHAT COMMAND...: until the command succeeds
    local seconds=$1 what=$2 until=$((SECONDS + $1))
    shift 2
    until "$@"; do
        [ "$SECONDS" -lt "$until" ] || fail "$what: not within $seconds s"
        sleep 0.2
    done
}
running() { # NAME PID: fails the script when the program has ended
    kill -0 "$2" 2>/dev/null || fail "$1 ended early"
}
stop() { # NAME PID: ends it with SIGTERM, which it must answer with status 0
    local status=0
    kill -TERM "$2"
    wait "$2" || status=$?
    [ "$status" -eq 0 ] || fail "$1 ended with status $status on SIGTERM"
}
# Emulated programs start in seconds, not milliseconds.
patience=60

# ---------------------------------------------------------------- orva-sim, orva-cli

# Bytes above 0x7F in the record, where a char's signedness would show.
link=$tmp/ttyORVA0
logs+=("$tmp/orva-sim.log")
"${emulator[@]}" "$bin/orva-sim" --link "$link" --config 05102030800A023C </dev/null >"$tmp/orva-sim.log" 2>&1 &
sim=$!
sim_link() { running orva-sim "$sim" && test -e "$link"; }
wait_until "$patience" "orva-sim made its link $link" sim_link

# Only the default rate, 500000 baud: 250000 is no rate of the POSIX termios
# calls and needs the kernel's TCGETS2 and TCSETS2, which qemu-user 7.2 does
# not emulate (a real Raspberry Pi has them).
expect_json() { # JSON: what `orva-cli get --json` must print
    local got
    got=$("${emulator[@]}" "$bin/orva-cli" --port "$link" get --json 2>"$tmp/orva-cli.err") \
        || fail "orva-cli get --json: $(cat "$tmp/orva-cli.err")"
    [ "$got" = "$1" ] || fail "orva-cli get --json printed
  $got
instead of
  $1"
}
expect_json '{"brightness":128,"color":"#102030","colorOrder":2,"colorOrderName":"RBG","leds":60,"port":"'"$link"'","program":5,"programName":"red wave","speed":10,"status":0}'
echo "smoke: orva-cli get --json read orva-sim"

"${emulator[@]}" "$bin/orva-cli" --port "$link" set program=fire color=#C08040 brightness=200 leds=250 2>"$tmp/orva-cli.err" \
    || fail "orva-cli set: $(cat "$tmp/orva-cli.err")"
expect_json '{"brightness":200,"color":"#C08040","colorOrder":2,"colorOrderName":"RBG","leds":250,"port":"'"$link"'","program":11,"programName":"fire","speed":10,"status":0}'
echo "smoke: orva-cli set changed orva-sim"

# ------------------------------------------------------------------- orva-mqtt

# A port that nothing listens on, from a range the system does not hand out
# to outgoing connections; mosquitto says "running" once it listens, and
# ends when the port is taken.
logs+=("$tmp/mosquitto.log")
broker_port=
for _ in $(seq 20); do
    port=$((20000 + RANDOM % 12000))
    # Its log file is written line by line, its standard output is not.
    printf 'listener %d 127.0.0.1\nuser root\nallow_anonymous true\npersistence false\nlog_dest file %s\n' \
        "$port" "$tmp/mosquitto.log" >"$tmp/mosquitto.conf"
    : >"$tmp/mosquitto.log"
    /usr/sbin/mosquitto -c "$tmp/mosquitto.conf" >/dev/null 2>&1 &
    broker=$!
    while kill -0 "$broker" 2>/dev/null && ! grep -q ' running$' "$tmp/mosquitto.log"; do
        sleep 0.1
    done
    if grep -q ' running$' "$tmp/mosquitto.log"; then
        broker_port=$port
        break
    fi
    wait "$broker" || true
    grep -q 'Address already in use' "$tmp/mosquitto.log" || fail "mosquitto did not start"
done
[ -n "$broker_port" ] || fail "mosquitto found no free loopback port in 20 tries"

logs+=("$tmp/orva-mqtt.log")
"${emulator[@]}" "$bin/orva-mqtt" --broker "mqtt://127.0.0.1:$broker_port" --client-id orva-smoke --port "smoke=$link" \
    >"$tmp/orva-mqtt.log" 2>&1 &
bridge=$!
# The controller's availability is retained: offline until the bridge has
# read the device, then online.
online() {
    running orva-mqtt "$bridge"
    [ "$(mosquitto_sub -h 127.0.0.1 -p "$broker_port" -t orva/smoke/availability -C 1 -W 5 2>&1)" = online ]
}
wait_until "$patience" "orva-mqtt saying the controller is online" online
echo "smoke: orva-mqtt serves orva-sim through mosquitto"

# A colour without an effect is the "fixed color" program (1); the device
# logs the frame: the record is program, red, green, blue, brightness,
# speed, colour order, LEDs.
mosquitto_pub -h 127.0.0.1 -p "$broker_port" -t orva/smoke/set \
    -m '{"brightness":77,"color":{"r":170,"g":187,"b":204}}' || fail "mosquitto_pub"
frame_seen() { running orva-mqtt "$bridge" && grep -q '^> A5 5A FF C0 01 AA BB CC 4D 0A 02 FA$' "$tmp/orva-sim.log"; }
wait_until "$patience" "the light command's frame at orva-sim" frame_seen
stop orva-mqtt "$bridge"
expect_json '{"brightness":77,"color":"#AABBCC","colorOrder":2,"colorOrderName":"RBG","leds":250,"port":"'"$link"'","program":1,"programName":"fixed color","speed":10,"status":0}'
echo "smoke: a light command through orva-mqtt reached orva-sim"

# ------------------------------------------------------------------- the window

# Offscreen nobody can press Escape: once the window waits in its event loop
# (its processor time stands still), SIGTERM closes it, and it must end by
# that signal and nothing else (a crash, a missing plugin or library, an
# early exit for want of a port).
logs+=("$tmp/orva-setup.log")
QT_QPA_PLATFORM=offscreen ORVA_EXTRA_PORTS=$link "${emulator[@]}" "$bin/orva-setup" >"$tmp/orva-setup.log" 2>&1 &
window=$!
cpu_time() { # PID: its user and system time, in clock ticks
    awk '{ print $14 + $15 }' "/proc/$1/stat"
}
idle() { # the window is running and used no processor time for a second
    local before
    before=$(cpu_time "$window") || fail "orva-setup ended at start"
    sleep 1
    [ "$(cpu_time "$window" 2>/dev/null)" = "$before" ]
}
wait_until "$patience" "orva-setup waiting in its event loop" idle
kill -TERM "$window"
status=0
wait "$window" || status=$?
[ "$status" -eq $((128 + 15)) ] || fail "orva-setup ended with status $status, not by SIGTERM"
echo "smoke: orva-setup started offscreen and closed"

stop orva-sim "$sim"
stop mosquitto "$broker"
echo "smoke: passed"
