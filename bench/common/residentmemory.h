// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef RESIDENTMEMORY_H
#define RESIDENTMEMORY_H

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/types.h>

// The resident memory (VmRSS) of the process `pid` in KiB, from the
// kernel's own account; of this process when `pid` is 0. -1 when /proc does
// not tell. The benchmarks and the tests that bound memory share it.
inline long residentKiB(pid_t pid = 0)
{
    std::ifstream status(pid == 0 ? std::string("/proc/self/status")
                                  : "/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, 6, "VmRSS:") == 0)
            return std::atol(line.c_str() + 6);
    }
    return -1;
}

#endif // RESIDENTMEMORY_H
