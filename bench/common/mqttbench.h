// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef MQTTBENCH_H
#define MQTTBENCH_H

#include "residentmemory.h"

#include <chrono>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

struct mosquitto;
struct mosquitto_message;

// What the MQTT benchmarks share: child processes, a mosquitto of their own
// and a libmosquitto client.

// Starts `arguments[0]` with stdin and stdout on /dev/null; stderr too
// unless ORVA_BENCH_VERBOSE is set, or `errorPipe` asks for its read end.
pid_t spawn(const std::vector<std::string> &arguments, int *errorPipe = nullptr);
// SIGTERM (or `signal`), then waits for the end.
void terminate(pid_t pid, int signal = 15);
int freePort();
// The descriptors the process holds open.
int openFiles(pid_t pid);

// mosquitto on a free loopback port, on a configuration of our own; as root
// it must not switch to its own user, who could not read the file. With
// persistence it keeps retained messages across restart().
class Broker
{
public:
    Broker() = default;
    ~Broker();
    Broker(const Broker &) = delete;
    Broker &operator=(const Broker &) = delete;

    bool start(bool persistent = false);
    // Killed hard, as a crash or a power cut would, and started again on the
    // same port.
    bool restart();
    void stop();
    int port() const { return m_port; }

private:
    bool launch();

    std::string m_dir;
    int m_port = 0;
    pid_t m_pid = -1;
};

// A libmosquitto client on a thread of its own that reconnects by itself.
// `onMessage` runs on that thread; `onConnect` too, after every connection,
// the place to subscribe.
class Client
{
public:
    using MessageHandler = std::function<void(const std::string &topic, const std::string &payload,
                                              bool retained)>;
    explicit Client(MessageHandler onMessage = nullptr,
                    std::function<void(Client *)> onConnect = nullptr);
    ~Client();
    Client(const Client &) = delete;
    Client &operator=(const Client &) = delete;

    // The broker may still be starting: tried for a few seconds.
    bool connect(int port);
    void subscribe(const char *pattern);
    // False when the message could not be handed to the broker.
    bool publish(const std::string &topic, const std::string &payload, bool retain = false);

private:
    static void onMessage(mosquitto *, void *self, const mosquitto_message *message);
    static void onConnect(mosquitto *, void *self, int rc);

    mosquitto *m_mosq = nullptr;
    MessageHandler m_onMessage;
    std::function<void(Client *)> m_onConnect;
};

#endif // MQTTBENCH_H
