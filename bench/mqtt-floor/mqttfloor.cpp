// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

// orva-bench-mqtt-floor: the least a bridge does for a command. It subscribes
// to the set topics a bridge serves and, for each message, writes one
// brightness frame to the port of that topic, or to every port for the fleet
// topic, from within the message callback: no JSON, no queue, no reply
// awaited. orva-bench-mqtt times it as it times orva-mqtt, where the device
// reads the frame.
//
//   orva-bench-mqtt-floor BROKER_PORT PATH...
//
// A port's topic level is the last part of its path, as orva-mqtt names a
// port given by its path.

#include "orvaprotocol.h"

#include <mosquitto.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

struct Floor
{
    std::map<std::string, int> ports; // topic level -> descriptor
    std::string frame;
};

// Raw, so that no byte of the frame is translated on its way out.
int openPort(const char *path)
{
    const int fd = ::open(path, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    termios line = {};
    if (::tcgetattr(fd, &line) != 0) {
        ::close(fd);
        return -1;
    }
    ::cfmakeraw(&line);
    ::cfsetspeed(&line, B500000);
    ::tcsetattr(fd, TCSANOW, &line);
    return fd;
}

void onConnect(mosquitto *mosq, void *, int rc)
{
    if (rc == 0)
        mosquitto_subscribe(mosq, nullptr, "orva/+/set", 0);
}

void onMessage(mosquitto *, void *context, const mosquitto_message *message)
{
    const Floor &floor = *static_cast<const Floor *>(context);
    const std::string topic = message->topic;
    // "orva/" ID "/set"
    const std::string id = topic.substr(5, topic.size() - 5 - 4);
    std::vector<int> targets;
    if (id == "all") {
        for (const auto &port : floor.ports)
            targets.push_back(port.second);
    } else if (const auto it = floor.ports.find(id); it != floor.ports.end()) {
        targets.push_back(it->second);
    }
    for (int fd : targets) {
        if (::write(fd, floor.frame.data(), floor.frame.size()) != ssize_t(floor.frame.size()))
            std::perror("write");
    }
    // The replies are of no interest; dropped once every frame is out, so
    // that they never fill the line.
    for (int fd : targets)
        ::tcflush(fd, TCIFLUSH);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s BROKER_PORT PATH...\n", argv[0]);
        return 2;
    }
    Floor floor;
    Orva::Config record;
    record.brightness = 128;
    const QByteArray frame = Orva::buildSetConfigFrame(record);
    floor.frame.assign(frame.constData(), size_t(frame.size()));
    for (int i = 2; i < argc; ++i) {
        const int fd = openPort(argv[i]);
        if (fd < 0) {
            std::perror(argv[i]);
            return 1;
        }
        const char *slash = std::strrchr(argv[i], '/');
        floor.ports[slash ? slash + 1 : argv[i]] = fd;
    }

    mosquitto_lib_init();
    mosquitto *mosq = mosquitto_new("bench-floor", true, &floor);
    if (!mosq)
        return 1;
    mosquitto_connect_callback_set(mosq, onConnect);
    mosquitto_message_callback_set(mosq, onMessage);
    if (mosquitto_connect(mosq, "127.0.0.1", std::atoi(argv[1]), 60) != MOSQ_ERR_SUCCESS) {
        std::fprintf(stderr, "cannot connect to the broker on port %s\n", argv[1]);
        return 1;
    }
    // Runs until the benchmark ends it.
    const int rc = mosquitto_loop_forever(mosq, -1, 1);
    std::fprintf(stderr, "%s\n", mosquitto_strerror(rc));
    mosquitto_destroy(mosq);
    mosquitto_lib_cleanup();
    return 1;
}
