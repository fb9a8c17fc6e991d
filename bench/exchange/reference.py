#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
# SPDX-License-Identifier: GPL-3.0-or-later
"""The GET_CFG exchange done by a plain client, as a yardstick for the
exchange benchmark: raw line, one write, wait up to 1 s for the first reply
bytes, then read until the line is quiet for 100 ms. Starts its own virtual
device.

    bench/exchange/reference.py BUILD_DIR [COUNT]
"""
import os
import select
import subprocess
import sys
import termios
import time
import tty

FRAME = bytes.fromhex("a55affc1")
QUIET = 0.1


def exchange(fd):
    termios.tcflush(fd, termios.TCIFLUSH)
    os.write(fd, FRAME)
    termios.tcdrain(fd)
    if not select.select([fd], [], [], 1.0)[0]:
        return None
    reply = os.read(fd, 4096)
    while select.select([fd], [], [], QUIET)[0]:
        reply += os.read(fd, 4096)
    return reply


def main():
    build = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
    sim = subprocess.Popen([os.path.join(build, "bin", "orva-sim")], stdin=subprocess.DEVNULL,
                           stdout=subprocess.PIPE, text=True)
    path = sim.stdout.readline().strip()
    # The device prints a line per frame; drop them so its pipe never fills.
    drain = subprocess.Popen(["cat"], stdin=sim.stdout, stdout=subprocess.DEVNULL)
    fd = os.open(path, os.O_RDWR | os.O_NOCTTY)
    tty.setraw(fd)
    overheads, stalls = [], 0
    try:
        for _ in range(count):
            start = time.perf_counter()
            reply = exchange(fd)
            elapsed = time.perf_counter() - start
            if reply is None or len(reply) != 9:
                stalls += 1
            else:
                overheads.append((elapsed - QUIET) * 1000)
    finally:
        os.close(fd)
        sim.terminate()
        drain.wait()
    overheads.sort()
    n = len(overheads)
    print("%-34s %6d %9.3f %9.3f %9.3f %9d %7d" % (
        "plain client (python, select)", count, overheads[n // 2],
        overheads[min(n - 1, int(0.99 * (n - 1) + 0.5))], overheads[-1],
        sum(1 for o in overheads if o > 5), stalls))


if __name__ == "__main__":
    main()
