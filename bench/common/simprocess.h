// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef SIMPROCESS_H
#define SIMPROCESS_H

#include <functional>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

// The directory the running program lives in; every program of the build
// sits in the same one.
std::string programDirectory();

// Reads `fd` to its end and hands every whole line to `onLine` (when given).
void readLines(int fd, const std::function<void(const std::string &line)> &onLine);

// orva-sim started as a child process. Its first output line is the port to
// open; the lines it prints afterwards (one or two per frame) are read and
// dropped by a thread of our own, so a long benchmark never fills the pipe and
// blocks the device in the middle of a reply. A benchmark that wants to see
// them (the frames the device received) gives a callback, which runs on that
// thread for every whole line.
class SimProcess
{
public:
    SimProcess() = default;
    ~SimProcess();
    SimProcess(const SimProcess &) = delete;
    SimProcess &operator=(const SimProcess &) = delete;

    // Starts `program` with `arguments`; false (with a message on stderr)
    // when it does not come up with a port within a few seconds.
    bool start(const std::string &program,
               const std::function<void(const std::string &line)> &onLine = nullptr,
               const std::vector<std::string> &arguments = {});
    void stop();

    const std::string &portPath() const { return m_path; }
    pid_t pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
    int m_out = -1;
    std::string m_path;
    std::thread m_drain;
};

#endif // SIMPROCESS_H
