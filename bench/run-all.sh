#!/bin/sh
# SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the benchmarks of a build and prints their figures.
#   bench/run-all.sh BUILD_DIR [--quick]
# --quick: fewer runs, exchanges and appends, a shorter idle stream and soak, for a
# fast look.
set -u
if [ $# -lt 1 ] || [ ! -d "$1/bin" ]; then
    echo "usage: $0 BUILD_DIR [--quick]" >&2
    exit 2
fi
bin=$1/bin
runs=20 count=1000 appends=20 fleetRuns=5 idleSeconds=60 mqttCount=200 soakMinutes=10
if [ "${2:-}" = "--quick" ]; then
    runs=5 count=100 appends=5 fleetRuns=1 idleSeconds=10 mqttCount=50 soakMinutes=1
fi

status=0
echo "== start-up =="
"$bin/orva-bench-startup" --runs "$runs" || status=1
echo
echo "== exchange =="
"$bin/orva-bench-exchange" --count "$count" || status=1
# The same exchange by a plain client, on the same machine in the same run.
python3 "$(dirname "$0")/exchange/reference.py" "$1" "$count" || status=1
echo
echo "== log growth =="
"$bin/orva-bench-loggrowth" --appends "$appends" || status=1
echo
echo "== many controllers =="
"$bin/orva-bench-fleet" --runs "$fleetRuns" || status=1
echo
echo "== idle stream =="
"$bin/orva-bench-idlestream" --seconds "$idleSeconds" || status=1
echo
echo "== MQTT bridge =="
"$bin/orva-bench-mqtt" --count "$mqttCount" --idle-seconds "$idleSeconds" || status=1
echo
echo "== MQTT bridge soak =="
"$bin/orva-bench-mqtt-soak" --minutes "$soakMinutes" || status=1
exit $status
