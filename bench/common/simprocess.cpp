// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "simprocess.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

// Starts a device program as a child, learns its port path from the first line of its output, and
// leaves the rest of the stream to a drain thread. That thread starts only after start has read
// the first line, so the two never compete for the pipe. Stopping goes in a fixed order: end the
// child, join the thread, then close the descriptor it was reading.
std::string programDirectory()
{
    char buffer[4096];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0)
        return ".";
    // readlink adds no terminating zero, so the length bounds the string. "/opt/b/orva-sim" yields
    // "/opt/b".
    std::string path(buffer, size_t(length));
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

void readLines(int fd, const std::function<void(const std::string &line)> &onLine)
{
    char buffer[4096];
    std::string pending;
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return;
        if (!onLine)
            continue;
        pending.append(buffer, size_t(count));
        size_t start = 0;
        for (size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1)
            onLine(pending.substr(start, end - start));
        // Keeps the unfinished tail for the next read: "ab\ncd" delivers "ab" and leaves "cd". A
        // tail still without a newline at the end of the stream is not delivered.
        pending.erase(0, start);
    }
}

SimProcess::~SimProcess()
{
    stop();
}

bool SimProcess::start(const std::string &program,
                       const std::function<void(const std::string &line)> &onLine,
                       const std::vector<std::string> &arguments)
{
    std::vector<char *> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char *>(program.c_str()));
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    int pipeFds[2];
    // Close-on-exec keeps this pipe out of other children started later; an inherited write end
    // would hold the stream open after this device has ended.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        perror("pipe2");
        return false;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        perror("fork");
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return false;
    }
    if (pid == 0) {
        ::dup2(pipeFds[1], STDOUT_FILENO);
        const int devNull = ::open("/dev/null", O_RDONLY);
        if (devNull >= 0)
            ::dup2(devNull, STDIN_FILENO);
        ::execv(program.c_str(), argv.data());
        std::fprintf(stderr, "cannot run %s\n", program.c_str());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    m_pid = pid;
    m_out = pipeFds[0];

    // The first line is the port; give the device five seconds to open it.
    std::string line;
    for (;;) {
        pollfd waiting = { m_out, POLLIN, 0 };
        const int ready = ::poll(&waiting, 1, 5000);
        if (ready < 0 && errno == EINTR)
            continue;
        // The timeout applies to each wait, so it starts anew with every byte.
        if (ready <= 0)
            break;
        char c;
        // One byte at a time, because a larger read could swallow lines that belong to `onLine`.
        const ssize_t count = ::read(m_out, &c, 1);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0 || c == '\n')
            break;
        line += c;
    }
    // A port is an absolute path. An empty line means a timeout, or a child that ended without
    // output; stop then reaps it and closes the pipe.
    if (line.empty() || line[0] != '/') {
        std::fprintf(stderr, "%s did not report a port\n", program.c_str());
        stop();
        return false;
    }
    m_path = line;

    const int out = m_out;
    // The thread holds its own copies of the descriptor and the callback, so it needs neither the
    // members nor the caller's argument.
    m_drain = std::thread([out, onLine] { readLines(out, onLine); });
    return true;
}

void SimProcess::stop()
{
    if (m_pid > 0) {
        // SIGTERM lets the device close its terminal and remove its links.
        ::kill(m_pid, SIGTERM);
        int status;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) { }
        m_pid = -1;
    }
    // The device is gone, so its end of the pipe is closed and the reader
    // sees the end of the stream.
    if (m_drain.joinable())
        m_drain.join();
    if (m_out >= 0) {
        ::close(m_out);
        m_out = -1;
    }
    m_path.clear();
}
