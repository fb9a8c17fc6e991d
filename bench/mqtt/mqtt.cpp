// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

// orva-bench-mqtt: the built orva-mqtt between a mosquitto broker of its own
// on a free loopback port and 1, 8, 32 and 64 virtual devices. For each
// count it prints
//  - command published on one controller's set topic -> the frame at that
//    controller, median and 99th percentile;
//  - command published on the fleet topic -> the last of the frames at all
//    controllers;
//  - beside both, a bare subscriber on the same broker receiving the same
//    message: what the broker hop alone costs;
//  - the same two figures for orva-bench-mqtt-floor, the least a bridge does
//    (a frame written from within the message callback), on the same devices
//    in the same run, taking turns with orva-mqtt, and the bridge's median as
//    a multiple of the floor's;
// then the resident memory per controller (orva-mqtt with N controllers
// minus with 1, divided by N - 1), the CPU time orva-mqtt spends while
// nothing happens, with the most controllers, and the frames of a 2 s
// transition of the brightness from 0 to 255, which the bridge plays as a
// series of records. Each figure is set against its goal.
//
//   orva-bench-mqtt [--count N] [--idle-seconds S]

#include "mqttbench.h"
#include "simprocess.h"
#include "stats.h"

#include <mosquitto.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const int counts[] = { 1, 8, 32, 64 };
const auto patience = std::chrono::seconds(10);
// The bridge and the floor take turns on the devices this many times.
const int rounds = 2;
// A reply and the quiet after it, which the bridge waits for.
const auto floorSettle = std::chrono::milliseconds(110);

double msSince(Clock::time_point start, Clock::time_point end)
{
    return std::chrono::duration<double, std::milli>(end - start).count();
}

// What the devices and the bare subscriber saw, guarded by one mutex; the
// time stamps are taken where the event arrives, before any waiting.
struct Observations
{
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int> frames; // per device
    std::vector<Clock::time_point> lastFrame; // per device
    int setMessages = 0;
    Clock::time_point lastSet;
    int states = 0; // state messages
    std::map<std::string, int> brightness; // controller id -> in its last state
    std::map<std::string, bool> online; // controller id -> availability

    template<typename Predicate>
    bool waitFor(Predicate predicate)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, patience, predicate);
    }
};

// What the bench's subscriber makes of a message.
void observe(Observations *seen, const std::string &topic, const std::string &payload)
{
    const auto now = Clock::now();
    const auto endsWith = [&topic](const std::string &tail) {
        return topic.size() > tail.size()
                && topic.compare(topic.size() - tail.size(), tail.size(), tail) == 0;
    };
    std::lock_guard<std::mutex> lock(seen->mutex);
    if (endsWith("/set")) {
        ++seen->setMessages;
        seen->lastSet = now;
    } else if (endsWith("/state")) {
        ++seen->states;
        // The keys are in order: the first "brightness" is the light's.
        const size_t at = payload.find("\"brightness\":");
        if (at != std::string::npos)
            seen->brightness[topic.substr(5, topic.size() - 5 - 6)]
                    = std::atoi(payload.c_str() + at + 13);
    } else if (endsWith("/availability") && topic.compare(0, 12, "orva/bridge/") != 0) {
        const std::string id = topic.substr(5, topic.size() - 5 - 13);
        seen->online[id] = payload == "online";
    }
    seen->changed.notify_all();
}

Client::MessageHandler observer(Observations *seen)
{
    return [seen](const std::string &topic, const std::string &payload, bool) {
        observe(seen, topic, payload);
    };
}

// utime + stime of the process, in seconds.
double cpuSeconds(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The fields after the command name, which is in parentheses and may
    // hold spaces; utime and stime are the 14th and 15th field of the line.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    unsigned long long ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i >= 14)
            ticks += std::stoull(field);
    }
    return double(ticks) / double(::sysconf(_SC_CLK_TCK));
}

struct Latencies
{
    std::vector<double> bridgeMs;
    std::vector<double> bareMs;
    int lost = 0;
};

struct Run
{
    int count = 0;
    Latencies single;
    Latencies fleet;
    Latencies floorSingle;
    Latencies floorFleet;
    long rssKiB = 0;
    double idleCpu = -1; // seconds per minute, measured with the most controllers only
    bool ok = false;
};

// A line of `orva-sim --timestamps` that reports a frame: "STAMP > A5 5A ...",
// STAMP in microseconds of CLOCK_MONOTONIC, which is steady_clock's clock
// here. The frame is timed where the device read it, not where its line
// reached us.
bool frameStamp(const std::string &line, Clock::time_point *received)
{
    const size_t space = line.find(' ');
    if (space == std::string::npos || line.compare(space, 3, " > ") != 0)
        return false;
    *received = Clock::time_point(std::chrono::microseconds(std::stoll(line.substr(0, space))));
    return true;
}

std::string idOf(const std::string &portPath)
{
    return portPath.substr(portPath.rfind('/') + 1);
}

// Sets the brightness through `topic` and waits for a frame at every device
// of `targets` and for the state with that brightness each of them publishes
// when its exchange is over, so the next command finds the controllers idle.
// (Counting states would not do: the bridge may publish one twice.) The
// floor publishes no state: after its frames, the devices get the time a
// reply and the bridge's quiet wait would take.
void measure(Client &publisher, Observations &seen, const std::string &topic, int brightness,
             const std::vector<int> &targets, const std::vector<std::string> &ids, Latencies *into,
             bool bridge = true)
{
    std::vector<int> framesBefore;
    int setBefore;
    {
        std::lock_guard<std::mutex> lock(seen.mutex);
        for (int device : targets)
            framesBefore.push_back(seen.frames[size_t(device)]);
        setBefore = seen.setMessages;
    }
    const auto start = Clock::now();
    publisher.publish(topic, "{\"brightness\":" + std::to_string(brightness) + "}");
    const bool arrived = seen.waitFor([&] {
        for (size_t i = 0; i < targets.size(); ++i) {
            if (seen.frames[size_t(targets[i])] == framesBefore[i]
                || (bridge && seen.brightness[ids[size_t(targets[i])]] != brightness))
                return false;
        }
        return seen.setMessages > setBefore;
    });
    if (!bridge)
        std::this_thread::sleep_for(floorSettle);
    std::lock_guard<std::mutex> lock(seen.mutex);
    if (!arrived) {
        ++into->lost;
        return;
    }
    Clock::time_point last = start;
    for (int device : targets)
        last = std::max(last, seen.lastFrame[size_t(device)]);
    into->bridgeMs.push_back(msSince(start, last));
    into->bareMs.push_back(msSince(start, seen.lastSet));
}

Run runWith(int count, int port, int commands, int idleSeconds, bool last)
{
    Run run;
    run.count = count;
    Observations seen;
    seen.frames.assign(size_t(count), 0);
    seen.lastFrame.assign(size_t(count), Clock::time_point());

    const std::string directory = programDirectory();
    std::vector<std::unique_ptr<SimProcess>> devices;
    std::vector<std::string> ids;
    for (int i = 0; i < count; ++i) {
        devices.push_back(std::make_unique<SimProcess>());
        const auto onLine = [&seen, i](const std::string &line) {
            Clock::time_point received;
            if (!frameStamp(line, &received))
                return;
            std::lock_guard<std::mutex> lock(seen.mutex);
            ++seen.frames[size_t(i)];
            seen.lastFrame[size_t(i)] = received;
            seen.changed.notify_all();
        };
        const bool started
                = devices.back()->start(directory + "/orva-sim", onLine, { "--timestamps" });
        if (!started)
            return run;
        ids.push_back(idOf(devices.back()->portPath()));
    }

    Client subscriber(observer(&seen));
    Client publisher;
    if (!subscriber.connect(port) || !publisher.connect(port)) {
        std::fprintf(stderr, "cannot connect to the broker on port %d\n", port);
        return run;
    }
    subscriber.subscribe("orva/#");

    std::vector<int> everyone;
    everyone.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        everyone.push_back(i);
    // Every command changes its controller's brightness, so waiting for the
    // state it brings means waiting for the end of its exchange.
    const auto commandEach = [&](Latencies *single, Latencies *fleet, int share, bool bridge) {
        for (int i = 0; i < share; ++i) {
            const int device = i % count;
            measure(publisher, seen, "orva/" + ids[size_t(device)] + "/set",
                    (i / count) % 2 ? 100 : 200, { device }, ids, single, bridge);
        }
        for (int i = 0; i < share; ++i)
            measure(publisher, seen, "orva/all/set", i % 2 ? 150 : 50, everyone, ids, fleet,
                    bridge);
    };

    for (int round = 0; round < rounds; ++round) {
        const int share = commands / rounds + (round < commands % rounds ? 1 : 0);
        std::vector<std::string> arguments
                = { directory + "/orva-mqtt", "--broker",
                    "mqtt://127.0.0.1:" + std::to_string(port), "--client-id", "bench" };
        for (const std::unique_ptr<SimProcess> &device : devices) {
            arguments.push_back("--port");
            arguments.push_back(device->portPath());
        }
        const pid_t bridge = spawn(arguments);
        const bool online = seen.waitFor([&] {
            for (const std::string &id : ids) {
                const auto it = seen.online.find(id);
                if (it == seen.online.end() || !it->second)
                    return false;
            }
            return true;
        });
        if (!online) {
            std::fprintf(stderr, "orva-mqtt did not bring %d controllers online\n", count);
            terminate(bridge);
            return run;
        }
        commandEach(&run.single, &run.fleet, share, true);
        run.rssKiB = residentKiB(bridge);
        if (last && round == rounds - 1) {
            const double before = cpuSeconds(bridge);
            std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
            run.idleCpu = (cpuSeconds(bridge) - before) * 60.0 / idleSeconds;
        }
        terminate(bridge);
        {
            // Its availability is "offline" now, to be "online" again in
            // the next round.
            std::lock_guard<std::mutex> lock(seen.mutex);
            seen.online.clear();
        }

        arguments = { directory + "/orva-bench-mqtt-floor", std::to_string(port) };
        for (const std::unique_ptr<SimProcess> &device : devices)
            arguments.push_back(device->portPath());
        const pid_t floor = spawn(arguments);
        // The floor says nothing when it listens: the fleet topic is tried
        // until every device has had a frame from it.
        std::vector<int> framesBefore;
        {
            std::lock_guard<std::mutex> lock(seen.mutex);
            framesBefore = seen.frames;
        }
        const auto allReached = [&] {
            std::lock_guard<std::mutex> lock(seen.mutex);
            for (size_t i = 0; i < framesBefore.size(); ++i) {
                if (seen.frames[i] == framesBefore[i])
                    return false;
            }
            return true;
        };
        bool listening = false;
        for (int attempt = 0; attempt < 50 && !listening; ++attempt) {
            publisher.publish("orva/all/set", "{}");
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            listening = allReached();
        }
        if (!listening) {
            std::fprintf(stderr, "orva-bench-mqtt-floor did not write to the devices\n");
            terminate(floor);
            return run;
        }
        commandEach(&run.floorSingle, &run.floorFleet, share, false);
        terminate(floor);
    }
    run.ok = true;
    return run;
}

struct Transition
{
    std::vector<Clock::time_point> stamps; // of the SET_CFG frames
    std::string last; // the last frame
    int states = 0; // the state messages it published
    bool ok = false;
};

// One controller at brightness 0 is asked for 255 over 2 s; the frames are
// timed where the device read them.
Transition transitionRun(int port)
{
    Transition run;
    std::mutex mutex;
    std::condition_variable changed;
    const std::string target = "A5 5A FF C0 00 00 00 00 FF 03 00 01";
    SimProcess device;
    const auto onLine = [&](const std::string &line) {
        Clock::time_point received;
        if (!frameStamp(line, &received) || line.find("> A5 5A FF C0") == std::string::npos)
            return;
        std::lock_guard<std::mutex> lock(mutex);
        run.stamps.push_back(received);
        run.last = line.substr(line.find("> ") + 2);
        changed.notify_all();
    };
    const std::string directory = programDirectory();
    if (!device.start(directory + "/orva-sim", onLine,
                      { "--timestamps", "--config", "00000000FF030001" }))
        return run;
    Observations seen;
    Client subscriber(observer(&seen));
    Client publisher;
    if (!subscriber.connect(port) || !publisher.connect(port))
        return run;
    subscriber.subscribe("orva/#");
    const pid_t bridge = spawn({ directory + "/orva-mqtt", "--broker",
                                 "mqtt://127.0.0.1:" + std::to_string(port), "--client-id",
                                 "bench-transition", "--port", device.portPath() });
    const std::string id = idOf(device.portPath());
    const std::string set = "orva/" + id + "/set";
    const auto waitForFrame = [&](const std::string &frame) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, patience, [&] { return run.last == frame; });
    };
    bool ok = seen.waitFor([&] { return seen.online[id]; });
    publisher.publish(set, R"({"brightness":0})");
    ok = ok && waitForFrame("A5 5A FF C0 00 00 00 00 00 03 00 01");
    // The state of that brightness is out before the transition starts.
    ok = ok && seen.waitFor([&] { return seen.brightness[id] == 0; });
    {
        std::lock_guard<std::mutex> lock(mutex);
        run.stamps.clear();
    }
    const auto statesSoFar = [&seen] {
        std::lock_guard<std::mutex> lock(seen.mutex);
        return seen.states;
    };
    const int statesBefore = statesSoFar();
    publisher.publish(set, R"({"state":"ON","brightness":255,"transition":2})");
    ok = ok && waitForFrame(target);
    // Nothing may follow the target.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    terminate(bridge);
    run.states = statesSoFar() - statesBefore;
    std::lock_guard<std::mutex> lock(mutex);
    run.ok = ok && run.last == target;
    return run;
}

const char *verdict(bool met)
{
    return met ? "met" : "MISSED";
}

void printLatencies(const char *what, const Latencies &latencies)
{
    std::printf("  %-26s median %6.3f ms  p99 %6.3f ms   bare subscriber median %6.3f ms  p99 "
                "%6.3f ms",
                what, median(latencies.bridgeMs), percentile(latencies.bridgeMs, 0.99),
                median(latencies.bareMs), percentile(latencies.bareMs, 0.99));
    if (latencies.lost)
        std::printf("  (%d lost)", latencies.lost);
    std::printf("\n");
}

} // namespace

int main(int argc, char **argv)
{
    int commands = 200;
    int idleSeconds = 60;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--count") == 0 && i + 1 < argc) {
            commands = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--idle-seconds") == 0 && i + 1 < argc) {
            idleSeconds = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: %s [--count N] [--idle-seconds S]\n", argv[0]);
            return 2;
        }
    }
    if (commands < 1 || idleSeconds < 1) {
        std::fprintf(stderr, "--count and --idle-seconds must be positive\n");
        return 2;
    }
    if (::access("/usr/sbin/mosquitto", X_OK) != 0) {
        std::fprintf(stderr, "mosquitto is not installed (tools/setup.sh test installs it)\n");
        return 1;
    }
    mosquitto_lib_init();
    Broker broker;
    if (!broker.start()) {
        std::fprintf(stderr, "cannot start mosquitto\n");
        return 1;
    }

    std::printf("orva-mqtt: command published -> frame at the controller, %d commands per "
                "figure\n",
                commands);
    std::vector<Run> runs;
    bool allOk = true;
    for (int count : counts) {
        runs.push_back(runWith(count, broker.port(), commands, idleSeconds, count == 64));
        const Run &run = runs.back();
        if (!run.ok) {
            allOk = false;
            std::printf("%2d controllers: FAILED\n", count);
            continue;
        }
        std::printf("%2d controllers:\n", count);
        printLatencies("one controller's topic", run.single);
        printLatencies("  floor", run.floorSingle);
        printLatencies("fleet topic, last frame", run.fleet);
        printLatencies("  floor", run.floorFleet);
        std::fflush(stdout);
    }
    const Transition transition = transitionRun(broker.port());
    mosquitto_lib_cleanup();
    if (!allOk || !transition.ok) {
        std::printf("transition: FAILED\n");
        return 1;
    }
    std::vector<double> spacing;
    for (size_t i = 1; i < transition.stamps.size(); ++i)
        spacing.push_back(msSince(transition.stamps[i - 1], transition.stamps[i]));
    const int frames = int(transition.stamps.size());
    std::printf("transition of 2 s, brightness 0 -> 255: %d frames over %.0f ms, spacing median "
                "%.1f ms, max %.1f ms, last frame %s, %d state message(s)\n",
                frames, msSince(transition.stamps.front(), transition.stamps.back()),
                median(spacing), *std::max_element(spacing.begin(), spacing.end()),
                transition.last.c_str(), transition.states);

    std::printf("\ngoals:\n");
    for (const Run &run : runs) {
        const double one = median(run.single.bridgeMs);
        const double bare = median(run.single.bareMs);
        const double floor = median(run.floorSingle.bridgeMs);
        std::printf("  %2d controllers, one command: %.3f ms <= 1 ms %s; <= 2 x bare (%.3f ms) "
                    "%s; %.2fx the floor (%.3f ms) <= 1.25x %s\n",
                    run.count, one, verdict(one <= 1.0), 2 * bare, verdict(one <= 2 * bare),
                    one / floor, floor, verdict(one <= 1.25 * floor));
    }
    for (const Run &run : runs) {
        const double fleet = median(run.fleet.bridgeMs);
        const double floor = median(run.floorFleet.bridgeMs);
        std::printf("  %2d controllers, fleet topic to the last frame: %.3f ms, %.2fx the floor "
                    "(%.3f ms)",
                    run.count, fleet, fleet / floor, floor);
        if (&run == &runs.back())
            std::printf(" <= 1.15x %s; <= 8 ms %s", verdict(fleet <= 1.15 * floor),
                        verdict(fleet <= 8.0));
        std::printf("\n");
    }
    const Run &most = runs.back();
    const double perController
            = double(most.rssKiB - runs.front().rssKiB) / 1024.0 / double(most.count - 1);
    std::printf("  resident memory: %.1f MiB with 1, %.1f MiB with %d controllers, %.3f MiB per "
                "controller <= 0.05 MiB %s\n",
                double(runs.front().rssKiB) / 1024.0, double(most.rssKiB) / 1024.0, most.count,
                perController, verdict(perController <= 0.05));
    std::printf("  idle CPU with %d controllers over %d s: %.4f s per minute, 0 at the clock's "
                "resolution of %.2f s %s\n",
                most.count, idleSeconds, most.idleCpu, 1.0 / double(::sysconf(_SC_CLK_TCK)),
                verdict(most.idleCpu * idleSeconds / 60.0 < 0.5 / double(::sysconf(_SC_CLK_TCK))));
    std::printf("  transition: %d frames >= 15 %s; the last exactly the target: met; %d state "
                "message(s), the target alone %s\n",
                frames, verdict(frames >= 15), transition.states, verdict(transition.states == 1));
    return 0;
}
