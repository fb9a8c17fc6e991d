// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

// orva-bench-mqtt-soak: months of a household in minutes. The built
// orva-mqtt serves 8 virtual devices, reached through links (DIR/stageN) so
// that one can be unplugged and plugged in again on the same name, through a
// mosquitto of its own that keeps retained messages on disk. Every 30 s one
// controller is unplugged and plugged in again, every 60 s the broker is
// killed hard and started again; in between, 20 commands a second go to the
// controllers' set topics: valid ones, transitions, invalid ones and
// retained ones.
//
// Before each unplug the benchmark falls quiet for 3 s and compares every
// controller's record (the last SET_CFG frame its device received) with the
// record it expects from the valid commands it sent. It prints the bridge's
// resident memory and open descriptors after the warm-up and at the end, and
// the controllers whose record differed, each against its goal.
//
//   orva-bench-mqtt-soak [--minutes N]

#include "mqttbench.h"
#include "simprocess.h"

#include <mosquitto.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "orvaprotocol.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int controllerCount = 8;
constexpr int commandsPerSecond = 20;
constexpr auto cycle = std::chrono::seconds(30);
constexpr auto quiet = std::chrono::seconds(3);
// An unplugged device stays away this long; the bridge retries every 2 s.
constexpr auto unplugged = std::chrono::seconds(1);
constexpr auto patience = std::chrono::seconds(20);
constexpr int transitionMs = 500;
const char *const bridgeTopic = "orva/bridge/soak/availability";

// The configuration a controller holds, as the protocol library reads it.
using Record = Orva::Config;

std::string hex(const Record &record)
{
    return Orva::encodeRecord(record).toHex().toUpper().toStdString();
}

// "> A5 5A FF C0 b0 ... b7": a SET_CFG frame the device received.
bool setConfigFrame(const std::string &line, Record *record)
{
    static const std::string head = "> A5 5A FF C0 ";
    return line.compare(0, head.size(), head) == 0
            && Orva::decodeRecord(
                    QByteArray::fromHex(QByteArray::fromStdString(line.substr(head.size()))),
                    record);
}

// What the subscriber, the devices and the bridge's stderr report, under one
// mutex.
struct Observations
{
    std::mutex mutex;
    std::condition_variable changed;
    std::map<std::string, bool> online; // from live availability only
    int liveAvailability = 0; // messages the bridge published while we listened
    int subscriberConnections = 0;
    int publisherConnections = 0;
    std::vector<Record> held; // per device: its record
    std::map<std::string, int> notSent; // controller id -> the bridge's "not sent" lines
    int retainedDeclined = 0; // retained commands the bridge saw at a reconnect

    template<typename Predicate>
    bool waitFor(Predicate predicate)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, patience, predicate);
    }
};

void observe(Observations *seen, const std::string &topic, const std::string &payload,
             bool retained)
{
    // A retained availability may be the broker's memory from before a
    // restart, not the bridge's word now.
    if (retained)
        return;
    std::lock_guard<std::mutex> lock(seen->mutex);
    ++seen->liveAvailability;
    if (topic != bridgeTopic)
        seen->online[topic.substr(5, topic.size() - 5 - 13)] = payload == "online";
    seen->changed.notify_all();
}

// One controller: its device, and the record the commands sent to it ask for.
struct Slot
{
    std::string link;
    std::string id;
    std::unique_ptr<SimProcess> device;
    Record expected; // the simulator's own start
    Clock::time_point busyUntil; // a transition plays until then
    int notSentBefore = 0;
};

struct Tally
{
    int valid = 0;
    int transitions = 0;
    int invalid = 0;
    int retained = 0;
    int cleared = 0;
    int refused = 0; // not handed to the broker by our own client
};

class Soak
{
public:
    Soak(int minutes, std::string directory)
        : m_cycles(minutes * 2)
        , m_directory(std::move(directory))
    {
    }
    ~Soak();
    // False when the run itself failed.
    bool run();

private:
    bool plug(int index);
    bool startBridge();
    bool waitUntilServing();
    bool event(int number);
    void sendUntil(Clock::time_point end);
    void sendOne();
    void check(int number);
    bool bridgeAlive();

    int m_cycles;
    std::string m_directory; // of the links
    std::string m_programs = programDirectory();
    Broker m_broker;
    Observations m_seen;
    std::unique_ptr<Client> m_subscriber;
    std::unique_ptr<Client> m_publisher;
    std::vector<Slot> m_slots;
    pid_t m_bridge = -1;
    int m_bridgeErrors = -1;
    std::thread m_errorReader;
    std::set<std::string> m_retainedTopics;
    std::mt19937 m_random{ 20261217 };
    Tally m_tally;
    int m_lost = 0;
    int m_lostByDesign = 0;
    int m_checks = 0;
    long m_rssWarm = 0, m_rssEnd = 0;
    int m_filesWarm = 0, m_filesEnd = 0;
};

Soak::~Soak()
{
    m_subscriber.reset();
    m_publisher.reset();
    terminate(m_bridge);
    if (m_errorReader.joinable())
        m_errorReader.join();
    if (m_bridgeErrors >= 0)
        ::close(m_bridgeErrors);
    for (Slot &slot : m_slots)
        slot.device.reset();
    ::rmdir(m_directory.c_str());
}

bool Soak::plug(int index)
{
    Slot &slot = m_slots[size_t(index)];
    slot.device = std::make_unique<SimProcess>();
    {
        std::lock_guard<std::mutex> lock(m_seen.mutex);
        m_seen.held[size_t(index)] = slot.expected;
    }
    const auto onLine = [this, index](const std::string &line) {
        Record record;
        if (!setConfigFrame(line, &record))
            return;
        std::lock_guard<std::mutex> lock(m_seen.mutex);
        m_seen.held[size_t(index)] = record;
    };
    // Plugged in again, the controller holds what it had.
    return slot.device->start(m_programs + "/orva-sim", onLine,
                              { "--link", slot.link, "--config", hex(slot.expected) });
}

bool Soak::startBridge()
{
    std::vector<std::string> arguments
            = { m_programs + "/orva-mqtt", "--broker",
                "mqtt://127.0.0.1:" + std::to_string(m_broker.port()), "--client-id", "soak" };
    for (const Slot &slot : m_slots) {
        arguments.push_back("--port");
        arguments.push_back(slot.link);
    }
    m_bridge = spawn(arguments, &m_bridgeErrors);
    if (m_bridge <= 0)
        return false;
    // The bridge says on stderr which commands it did not send, and why.
    const int errors = m_bridgeErrors;
    m_errorReader = std::thread([this, errors] {
        const bool verbose = std::getenv("ORVA_BENCH_VERBOSE") != nullptr;
        readLines(errors, [this, verbose](const std::string &line) {
            if (verbose)
                std::fprintf(stderr, "orva-mqtt: %s\n", line.c_str());
            std::lock_guard<std::mutex> lock(m_seen.mutex);
            if (line.find("retained command is not carried out") != std::string::npos)
                ++m_seen.retainedDeclined;
            else if (line.find("not sent") != std::string::npos)
                ++m_seen.notSent[line.substr(0, line.find(':'))];
        });
    });
    return true;
}

// Every controller online and the bridge subscribed: the bridge publishes
// the controllers' availability after its subscriptions, and again when
// Home Assistant announces itself, which we do until we hear it live.
bool Soak::waitUntilServing()
{
    const auto deadline = Clock::now() + patience;
    int heard;
    {
        std::lock_guard<std::mutex> lock(m_seen.mutex);
        heard = m_seen.liveAvailability;
    }
    for (;;) {
        std::unique_lock<std::mutex> lock(m_seen.mutex);
        const bool serving = m_seen.changed.wait_for(lock, std::chrono::seconds(2), [&] {
            if (m_seen.liveAvailability == heard || m_seen.publisherConnections == 0)
                return false;
            for (const Slot &slot : m_slots) {
                if (!m_seen.online[slot.id])
                    return false;
            }
            return true;
        });
        if (serving)
            return true;
        if (Clock::now() > deadline)
            return false;
        lock.unlock();
        m_publisher->publish("homeassistant/status", "online");
    }
}

// Unplugs controller `number % 8` and, every other time, restarts the
// broker while it is away; then plugs it in again.
bool Soak::event(int number)
{
    const int index = number % controllerCount;
    const std::string id = m_slots[size_t(index)].id;
    {
        std::lock_guard<std::mutex> lock(m_seen.mutex);
        m_seen.online[id] = true;
    }
    m_slots[size_t(index)].device.reset();
    if (!m_seen.waitFor([&] { return !m_seen.online[id]; }))
        std::printf("  %s unplugged, but the bridge did not say it went offline\n", id.c_str());
    const bool restart = number % 2 == 1;
    if (restart) {
        {
            std::lock_guard<std::mutex> lock(m_seen.mutex);
            m_seen.publisherConnections = 0;
            for (Slot &slot : m_slots)
                m_seen.online[slot.id] = false;
        }
        if (!m_broker.restart()) {
            std::fprintf(stderr, "cannot start mosquitto again\n");
            return false;
        }
    }
    std::this_thread::sleep_for(unplugged);
    if (!plug(index))
        return false;
    if (!waitUntilServing()) {
        std::fprintf(stderr, "the bridge did not serve every controller %lld s after %s\n",
                     static_cast<long long>(patience.count()),
                     restart ? "a restart of the broker" : "a device came back");
        return false;
    }
    // Retained commands that lived through the restart are cleared now.
    for (const std::string &topic : m_retainedTopics) {
        if (m_publisher->publish(topic, "", true))
            ++m_tally.cleared;
    }
    m_retainedTopics.clear();
    return true;
}

void Soak::sendUntil(Clock::time_point end)
{
    const auto interval = std::chrono::microseconds(1000000 / commandsPerSecond);
    for (auto tick = Clock::now(); tick < end; tick += interval) {
        std::this_thread::sleep_until(tick);
        sendOne();
    }
}

// One command to a controller that is online and plays no transition.
void Soak::sendOne()
{
    const auto now = Clock::now();
    std::vector<int> candidates;
    {
        std::lock_guard<std::mutex> lock(m_seen.mutex);
        for (int i = 0; i < controllerCount; ++i) {
            const Slot &slot = m_slots[size_t(i)];
            if (m_seen.online[slot.id] && slot.busyUntil <= now)
                candidates.push_back(i);
        }
    }
    if (candidates.empty())
        return;
    Slot &slot = m_slots[size_t(candidates[m_random() % candidates.size()])];
    const std::string topic = "orva/" + slot.id + "/set";
    const auto any = [this](int minimum, int maximum) {
        return minimum + int(m_random() % unsigned(maximum - minimum + 1));
    };
    const int kind = any(0, 19);
    std::string payload;
    Record after = slot.expected;
    bool retain = false;
    if (kind < 10 || kind >= 16) {
        // A plain valid command; from 16 on, retained.
        retain = kind >= 16;
        switch (any(0, 3)) {
        case 0:
            after.brightness = any(0, 255);
            payload = "{\"brightness\":" + std::to_string(after.brightness) + "}";
            break;
        case 1:
            after.program = 1; // "fixed color"
            after.red = any(0, 255);
            after.green = any(0, 255);
            after.blue = any(0, 255);
            payload = "{\"color\":{\"r\":" + std::to_string(after.red) + ",\"g\":"
                    + std::to_string(after.green) + ",\"b\":" + std::to_string(after.blue) + "}}";
            break;
        case 2:
            after.program = any(0, Orva::programCount - 1);
            payload = std::string("{\"effect\":\"") + Orva::programNames[after.program] + "\"}";
            break;
        default:
            after.speed = any(3, 255);
            payload = "{\"config\":{\"speed\":" + std::to_string(after.speed) + "}}";
            break;
        }
    } else if (kind < 12) {
        // The end of a transition is its target; a later command would stop
        // it where it is, so the controller gets none until it is over.
        after.brightness = any(0, 255);
        payload = "{\"brightness\":" + std::to_string(after.brightness)
                + ",\"transition\":" + std::to_string(transitionMs / 1000.0) + "}";
        slot.busyUntil = now + std::chrono::milliseconds(transitionMs * 2);
    } else {
        static const char *const invalid[] = {
            "not json {",
            "{\"brightnes\":10}",
            "{\"brightness\":300}",
            "{\"brightness\":-1}",
            "{\"config\":{\"speed\":999}}",
            "{\"color\":{\"r\":1}}",
            "{\"effect\":\"disco\"}",
            "{\"transition\":\"slow\",\"brightness\":3}",
            "[]",
            "{}",
        };
        payload = invalid[m_random() % (sizeof invalid / sizeof *invalid)];
    }
    if (!m_publisher->publish(topic, payload, retain)) {
        ++m_tally.refused;
        return;
    }
    slot.expected = after;
    if (retain) {
        ++m_tally.retained;
        m_retainedTopics.insert(topic);
    } else if (kind >= 12 && kind < 16) {
        ++m_tally.invalid;
    } else if (kind >= 10) {
        ++m_tally.transitions;
    } else {
        ++m_tally.valid;
    }
}

// After the quiet moment: each controller holds what its commands asked for,
// unless the bridge said it did not send one.
void Soak::check(int number)
{
    ++m_checks;
    std::lock_guard<std::mutex> lock(m_seen.mutex);
    for (size_t i = 0; i < m_slots.size(); ++i) {
        Slot &slot = m_slots[i];
        const int notSent = m_seen.notSent[slot.id];
        const Record held = m_seen.held[i];
        if (held != slot.expected) {
            const bool told = notSent != slot.notSentBefore;
            (told ? m_lostByDesign : m_lost) += 1;
            std::printf("  check %d: %s holds %s, expected %s%s\n", number + 1, slot.id.c_str(),
                        hex(held).c_str(), hex(slot.expected).c_str(),
                        told ? " (the bridge said a command was not sent)" : "");
            // One fault is counted once.
            slot.expected = held;
        }
        slot.notSentBefore = notSent;
    }
}

bool Soak::bridgeAlive()
{
    int status;
    return ::waitpid(m_bridge, &status, WNOHANG) == 0;
}

bool Soak::run()
{
    if (!m_broker.start(true)) {
        std::fprintf(stderr, "cannot start mosquitto\n");
        return false;
    }
    m_seen.held.assign(controllerCount, Record());
    for (int i = 0; i < controllerCount; ++i) {
        Slot slot;
        slot.id = "stage" + std::to_string(i);
        slot.link = m_directory + "/" + slot.id;
        m_slots.push_back(std::move(slot));
        if (!plug(i))
            return false;
    }
    m_subscriber = std::make_unique<Client>(
            [this](const std::string &topic, const std::string &payload, bool retained) {
                observe(&m_seen, topic, payload, retained);
            },
            [this](Client *client) {
                client->subscribe("orva/+/availability");
                client->subscribe(bridgeTopic);
                std::lock_guard<std::mutex> lock(m_seen.mutex);
                ++m_seen.subscriberConnections;
                m_seen.changed.notify_all();
            });
    m_publisher = std::make_unique<Client>(nullptr, [this](Client *) {
        std::lock_guard<std::mutex> lock(m_seen.mutex);
        ++m_seen.publisherConnections;
        m_seen.changed.notify_all();
    });
    if (!m_subscriber->connect(m_broker.port()) || !m_publisher->connect(m_broker.port())
        || !m_seen.waitFor([this] { return m_seen.subscriberConnections > 0; })) {
        std::fprintf(stderr, "cannot connect to the broker on port %d\n", m_broker.port());
        return false;
    }
    if (!startBridge() || !waitUntilServing()) {
        std::fprintf(stderr, "orva-mqtt did not bring %d controllers online\n", controllerCount);
        return false;
    }

    // The warm-up ends at the second quiet moment, a minute in; a short run
    // takes its first.
    const int warm = m_cycles > 2 ? 1 : 0;
    const auto start = Clock::now();
    for (int i = 0; i < m_cycles; ++i) {
        const auto cycleEnd = start + cycle * (i + 1);
        sendUntil(cycleEnd - quiet - std::chrono::seconds(1));
        std::this_thread::sleep_until(cycleEnd - std::chrono::seconds(1));
        if (!bridgeAlive()) {
            std::fprintf(stderr, "orva-mqtt ended during the run\n");
            m_bridge = -1;
            return false;
        }
        check(i);
        if (i == warm) {
            m_rssWarm = residentKiB(m_bridge);
            m_filesWarm = openFiles(m_bridge);
        }
        if (i == m_cycles - 1) {
            m_rssEnd = residentKiB(m_bridge);
            m_filesEnd = openFiles(m_bridge);
        } else if (!event(i)) {
            return false;
        }
        std::printf("%3.0f s: %d checks, %d lost, VmRSS %ld KiB, %d descriptors\n",
                    std::chrono::duration<double>(Clock::now() - start).count(), m_checks, m_lost,
                    residentKiB(m_bridge), openFiles(m_bridge));
        std::fflush(stdout);
    }

    const char *met[] = { "MISSED", "met" };
    const long growth = m_rssEnd - m_rssWarm;
    std::printf("\ncommands sent: %d valid, %d transitions, %d invalid, %d retained (%d cleared); "
                "%d not taken by our client\n",
                m_tally.valid, m_tally.transitions, m_tally.invalid, m_tally.retained,
                m_tally.cleared, m_tally.refused);
    std::printf("%d broker restarts, %d unplugs, %d quiet moments checked; the bridge declined %d "
                "retained commands it found at a reconnect\n",
                (m_cycles - 1) / 2, m_cycles - 1, m_checks, m_seen.retainedDeclined);
    std::printf("\ngoals:\n");
    std::printf("  resident memory: %ld KiB after the warm-up, %ld KiB at the end, growth %ld KiB "
                "< 1024 KiB %s\n",
                m_rssWarm, m_rssEnd, growth, met[growth < 1024]);
    std::printf("  open descriptors: %d after the warm-up, %d at the end, equal %s\n", m_filesWarm,
                m_filesEnd, met[m_filesWarm == m_filesEnd]);
    std::printf("  controllers that lost a command: %d = 0 %s (and %d the bridge said it did "
                "not send)\n",
                m_lost, met[m_lost == 0], m_lostByDesign);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    int minutes = 10;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--minutes") == 0 && i + 1 < argc) {
            minutes = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: %s [--minutes N]\n", argv[0]);
            return 2;
        }
    }
    if (minutes < 1) {
        std::fprintf(stderr, "--minutes must be positive\n");
        return 2;
    }
    if (::access("/usr/sbin/mosquitto", X_OK) != 0) {
        std::fprintf(stderr, "mosquitto is not installed (tools/setup.sh test installs it)\n");
        return 1;
    }
    char directory[] = "/tmp/orva-bench-soak.XXXXXX";
    if (!::mkdtemp(directory)) {
        std::perror("mkdtemp");
        return 1;
    }
    // The bridge's lines are read for what it did not send: in English.
    ::setenv("LC_ALL", "C.UTF-8", 1);
    ::setenv("LANGUAGE", "", 1);
    std::printf("orva-mqtt with %d controllers for %d min: %d commands a second, a controller "
                "unplugged every 30 s, the broker restarted every 60 s\n",
                controllerCount, minutes, commandsPerSecond);
    std::fflush(stdout);
    mosquitto_lib_init();
    bool ok;
    {
        Soak soak(minutes, directory);
        ok = soak.run();
    }
    mosquitto_lib_cleanup();
    return ok ? 0 : 1;
}
