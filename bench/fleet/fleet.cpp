// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

// orva-bench-fleet: `orva-cli set brightness=N` on 1, 8, 32 and 64 virtual
// devices, once as one call with a --port for each device and once as a loop
// of single-port calls, one after the other. Prints the wall time and the
// peak resident memory of orva-cli (the largest of the loop's calls) for
// each count, the medians of several runs. Then one call on 31 devices
// against one call on one, taking turns so that both see the same load.
//
//   orva-bench-fleet [--runs N]

#include "simprocess.h"
#include "stats.h"

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <linux/magic.h>
#include <sys/resource.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

const int counts[] = { 1, 8, 32, 64 };
// A count whose calls are set against those on one device, turn by turn.
const int compared = 31;

struct Call
{
    double wallMs = 0;
    double peakMiB = 0;
    bool ok = false;
};

// Runs orva-cli with `arguments` to its end; its output goes nowhere.
Call runCli(const std::string &program, const std::vector<std::string> &arguments)
{
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(program.c_str()));
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);

    Call call;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid < 0) {
        perror("fork");
        return call;
    }
    if (pid == 0) {
        const int devNull = ::open("/dev/null", O_RDWR);
        ::dup2(devNull, STDIN_FILENO);
        ::dup2(devNull, STDOUT_FILENO);
        ::dup2(devNull, STDERR_FILENO);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage = {};
    while (::wait4(pid, &status, 0, &usage) < 0) { }
    const auto end = std::chrono::steady_clock::now();
    call.wallMs = std::chrono::duration<double, std::milli>(end - start).count();
    call.peakMiB = double(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
    call.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return call;
}

std::vector<std::string> setArguments(const std::vector<std::unique_ptr<SimProcess>> &devices,
                                      int count, int run)
{
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i) {
        arguments.push_back("--port");
        arguments.push_back(devices[size_t(i)]->portPath());
    }
    arguments.push_back("set");
    arguments.push_back("brightness=" + std::to_string(run));
    return arguments;
}

struct Figures
{
    std::vector<double> wallMs;
    std::vector<double> peakMiB;
    int failures = 0;
};

void add(Figures *figures, const Call &call)
{
    figures->wallMs.push_back(call.wallMs);
    figures->peakMiB.push_back(call.peakMiB);
    if (!call.ok)
        ++figures->failures;
}

// Opening a port makes a lock file in /var/lock and syncs it to disk: free
// on a tmpfs, as Debian mounts /run/lock, and a millisecond or more a port
// where it is on disk. The figures depend on it, so they say which.
const char *lockDirectoryKind()
{
    struct statfs info = {};
    if (::statfs("/var/lock", &info) != 0)
        return "not found";
    return info.f_type == TMPFS_MAGIC ? "on a tmpfs" : "on disk, synced at each open";
}

} // namespace

int main(int argc, char *argv[])
{
    int runs = 5;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc && std::atoi(argv[i + 1]) > 0) {
            runs = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: %s [--runs N]  (N > 0)\n", argv[0]);
            return 2;
        }
    }

    const std::string directory = programDirectory();
    const std::string cli = directory + "/orva-cli";
    const int most = counts[std::size(counts) - 1];
    std::vector<std::unique_ptr<SimProcess>> devices;
    for (int i = 0; i < most; ++i) {
        devices.push_back(std::make_unique<SimProcess>());
        if (!devices.back()->start(directory + "/orva-sim"))
            return 1;
    }

    std::printf("orva-cli set brightness=N, median of %d runs; lock files %s\n\n", runs,
                lockDirectoryKind());
    std::printf("%11s | %-26s | %s\n", "", "one call with every port", "loop of single-port calls");
    std::printf("%11s | %12s %13s | %12s %13s\n", "controllers", "wall time", "peak RSS",
                "wall time", "peak RSS");
    double oneWall = 0, onePeak = 0, lastWall = 0, lastPeak = 0;
    int failures = 0;
    for (const int count : counts) {
        Figures together, loop;
        for (int run = 0; run < runs; ++run) {
            const std::string value = "brightness=" + std::to_string(run);
            add(&together, runCli(cli, setArguments(devices, count, run)));

            Call sequence;
            sequence.ok = true;
            for (int i = 0; i < count; ++i) {
                const Call single
                        = runCli(cli, { "--port", devices[size_t(i)]->portPath(), "set", value });
                sequence.wallMs += single.wallMs;
                sequence.peakMiB = std::max(sequence.peakMiB, single.peakMiB);
                sequence.ok = sequence.ok && single.ok;
            }
            add(&loop, sequence);
        }
        const double wall = median(together.wallMs);
        const double peak = median(together.peakMiB);
        std::printf("%11d | %9.1f ms %9.1f MiB | %9.1f ms %9.1f MiB\n", count, wall, peak,
                    median(loop.wallMs), median(loop.peakMiB));
        std::fflush(stdout);
        failures += together.failures + loop.failures;
        if (count == counts[0]) {
            oneWall = wall;
            onePeak = peak;
        }
        lastWall = wall;
        lastPeak = peak;
    }

    std::printf("\n%d controllers in one call: %.2fx the wall time of one (goal: at most 1.5x)\n",
                most, lastWall / oneWall);
    std::printf("extra peak RSS per controller: %.3f MiB (goal: at most 0.5 MiB)\n",
                (lastPeak - onePeak) / double(most - counts[0]));

    Figures one, many;
    for (int run = 0; run < runs; ++run) {
        add(&one, runCli(cli, setArguments(devices, 1, run)));
        add(&many, runCli(cli, setArguments(devices, compared, run)));
    }
    failures += one.failures + many.failures;
    const auto range = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return std::to_string(std::lround(values.front())) + " to "
                + std::to_string(std::lround(values.back())) + " ms";
    };
    const double ratio = median(many.wallMs) / median(one.wallMs);
    std::printf("%d controllers against one, %d runs each, taking turns: %.1f ms (%s) against "
                "%.1f ms (%s), %.2fx (goal: at most 1.15x) %s\n",
                compared, runs, median(many.wallMs), range(many.wallMs).c_str(), median(one.wallMs),
                range(one.wallMs).c_str(), ratio, ratio <= 1.15 ? "met" : "MISSED");
    if (failures > 0)
        std::printf("%d calls did not exit with 0\n", failures);
    return failures > 0 ? 1 : 0;
}
