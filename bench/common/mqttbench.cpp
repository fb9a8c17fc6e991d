// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "mqttbench.h"

#include <mosquitto.h>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Runs child processes and a private mosquitto for the benchmarks, and wraps a libmosquitto
// client. Broker writes its configuration into a fresh temporary directory, launches through spawn
// and ends through terminate; restart relies on the directory and port that start chose. Client
// passes its own pointer to libmosquitto, whose callbacks return through static methods that cast
// it back and call the stored handlers, on the network thread that connect starts.
pid_t spawn(const std::vector<std::string> &arguments, int *errorPipe)
{
    std::vector<char *> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    int pipeFds[2] = { -1, -1 };
    // Close-on-exec drops both pipe ends in the new program, while the copy dup2 puts on stderr
    // stays open.
    if (errorPipe && ::pipe2(pipeFds, O_CLOEXEC) != 0)
        return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int devNull = ::open("/dev/null", O_RDWR);
        ::dup2(devNull, STDIN_FILENO);
        ::dup2(devNull, STDOUT_FILENO);
        if (errorPipe)
            ::dup2(pipeFds[1], STDERR_FILENO);
        else if (!std::getenv("ORVA_BENCH_VERBOSE"))
            ::dup2(devNull, STDERR_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    // The parent gives up its write end, or a reader would never see the end of the stream. The
    // caller owns the read end.
    if (errorPipe) {
        ::close(pipeFds[1]);
        *errorPipe = pipeFds[0];
    }
    // A positive pid says only that fork worked; a program that cannot be run shows up later as
    // exit status 127.
    return pid;
}

void terminate(pid_t pid, int signal)
{
    // kill treats 0 and negative ids as process groups or every process, so they must not reach
    // it.
    if (pid <= 0)
        return;
    ::kill(pid, signal);
    int status;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
}

// Port 0 in the bind lets the kernel choose, and getsockname reads the choice back. Returns 0 on
// failure.
int freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

int openFiles(pid_t pid)
{
    DIR *dir = ::opendir(("/proc/" + std::to_string(pid) + "/fd").c_str());
    if (!dir)
        return -1;
    int count = 0;
    while (const dirent *entry = ::readdir(dir)) {
        // Skips "." and "..", which are no descriptors.
        if (entry->d_name[0] != '.')
            ++count;
    }
    ::closedir(dir);
    return count;
}

// The broker must be gone before its files are removed, since rmdir takes only an empty directory.
Broker::~Broker()
{
    stop();
    if (!m_dir.empty()) {
        ::unlink((m_dir + "/mosquitto.conf").c_str());
        ::unlink((m_dir + "/mosquitto.db").c_str());
        ::rmdir(m_dir.c_str());
    }
}

bool Broker::start(bool persistent)
{
    char dir[] = "/tmp/orva-bench-mqtt.XXXXXX";
    if (!::mkdtemp(dir))
        return false;
    m_dir = dir;
    m_port = freePort();
    // A broker killed hard keeps what it saved last: every second, then.
    std::ofstream(m_dir + "/mosquitto.conf")
            << "listener " << m_port << " 127.0.0.1\nuser root\nallow_anonymous true\n"
            << (persistent ? "persistence true\npersistence_location " + m_dir
                                + "/\nautosave_interval 1\n"
                           : std::string("persistence false\n"));
    return launch();
}

bool Broker::launch()
{
    // True does not mean the broker is listening yet; Client::connect covers that gap by retrying.
    m_pid = spawn({ "/usr/sbin/mosquitto", "-c", m_dir + "/mosquitto.conf" });
    return m_pid > 0;
}

bool Broker::restart()
{
    terminate(m_pid, SIGKILL);
    return launch();
}

void Broker::stop()
{
    terminate(m_pid);
    // Makes a second stop, such as the destructor's, do nothing.
    m_pid = -1;
}

Client::Client(MessageHandler onMessage, std::function<void(Client *)> onConnect)
    : m_onMessage(std::move(onMessage))
    , m_onConnect(std::move(onConnect))
{
    // With no id given, libmosquitto generates one, which requires the clean session asked for
    // here.
    m_mosq = mosquitto_new(nullptr, true, this);
    mosquitto_message_callback_set(m_mosq, &Client::onMessage);
    mosquitto_connect_callback_set(m_mosq, &Client::onConnect);
}

Client::~Client()
{
    // Disconnecting comes first: loop_stop without force waits for the thread, which ends only
    // after a disconnect.
    mosquitto_disconnect(m_mosq);
    mosquitto_loop_stop(m_mosq, false);
    mosquitto_destroy(m_mosq);
}

bool Client::connect(int port)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (mosquitto_connect(m_mosq, "127.0.0.1", port, 60) != MOSQ_ERR_SUCCESS) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return mosquitto_loop_start(m_mosq) == MOSQ_ERR_SUCCESS;
}

void Client::subscribe(const char *pattern)
{
    mosquitto_subscribe(m_mosq, nullptr, pattern, 0);
}

bool Client::publish(const std::string &topic, const std::string &payload, bool retain)
{
    return mosquitto_publish(m_mosq, nullptr, topic.c_str(), int(payload.size()), payload.data(), 0,
                             retain)
            == MOSQ_ERR_SUCCESS;
}

void Client::onMessage(mosquitto *, void *self, const mosquitto_message *message)
{
    const Client *client = static_cast<Client *>(self);
    if (client->m_onMessage)
        client->m_onMessage(message->topic,
                            std::string(static_cast<const char *>(message->payload),
                                        size_t(message->payloadlen)),
                            message->retain);
}

void Client::onConnect(mosquitto *, void *self, int rc)
{
    Client *client = static_cast<Client *>(self);
    // A clean session loses its subscriptions with the connection, so the handler runs after each
    // accepted one to subscribe again.
    if (rc == 0 && client->m_onConnect)
        client->m_onConnect(client);
}
