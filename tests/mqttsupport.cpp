// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "mqttsupport.h"

#include "testsupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QtTest>

#include <arpa/inet.h>
#include <csignal>
#include <mosquitto.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// Starts and stops what a bridge test needs, a broker, simulated devices, the bridge and an MQTT
// client, and gathers what they say. startBroker() has to precede beginRun(), which connects a
// Peer to the broker, and startDevices() has to precede startBridge(), which passes one port per
// device. The Peer's network thread stores messages in a list under a mutex; payloads() and
// waitFor() search it from an index, so a test can look only at what came after a given moment.
// loopback() picks the broker's port and later probes it.
int loopback(int port, bool connectToIt)
{
    // A failed socket() needs no check of its own: connect() and bind() then fail too, and the
    // result stays -1.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 asks the kernel for a free port when binding.
    address.sin_port = htons(quint16(port));
    socklen_t size = sizeof address;
    auto *generic = reinterpret_cast<sockaddr *>(&address);
    int result = -1;
    if (connectToIt) {
        result = ::connect(fd, generic, size) == 0 ? port : -1;
    } else if (::bind(fd, generic, size) == 0 && ::getsockname(fd, generic, &size) == 0) {
        // getsockname() has overwritten address with the port really bound, which matters when 0
        // was asked for.
        result = ntohs(address.sin_port);
    }
    ::close(fd);
    return result;
}

// Long enough that the bridge's own work (an exchange takes a tenth of a
// second, the quiet that ends its reply, more under the sanitizers) fits
// well inside each: a row does a few exchanges and unplugs a device within
// one save interval. Identify lasts whole seconds, so that each of its
// frames has the half second of a flash.
static const QList<QPair<QString, int>> shortPaceValues = {
    { QStringLiteral("save-interval-ms"), 2000 },   { QStringLiteral("reopen-delay-ms"), 200 },
    { QStringLiteral("complaint-window-ms"), 300 }, { QStringLiteral("identify-ms"), 1000 },
    { QStringLiteral("first-retry-ms"), 100 },
};

QStringList shortPaces(const QStringList &shipping)
{
    // Names in shipping come without dashes and keep the program's own value. With "identify-ms"
    // in it the result has 8 strings instead of 10.
    QStringList options;
    for (const auto &pace : shortPaceValues) {
        if (!shipping.contains(pace.first))
            options << QLatin1String("--") + pace.first << QString::number(pace.second);
    }
    return options;
}

QString defaultClientId()
{
    QProcess help;
    help.start(QStringLiteral(ORVA_MQTT_PATH), { QStringLiteral("--help") });
    // The result is not checked: if the program does not start or says something else, the pattern
    // does not match and the returned id is empty.
    help.waitForFinished(5000);
    // From "default (orva-mqtt-ab12)," this captures orva-mqtt-ab12: \S+ first runs on over the
    // bracket and then gives it back.
    static const QRegularExpression id(QStringLiteral("default (orva-mqtt-\\S+),"));
    return id.match(QString::fromUtf8(help.readAllStandardOutput())).captured(1);
}

int shortPaceMs(const QString &name)
{
    for (const auto &pace : shortPaceValues) {
        if (pace.first == name)
            return pace.second;
    }
    // No pace is negative, so -1 marks an unknown name.
    return -1;
}

Broker::Broker(const QString &extraConfig)
{
    // Chosen once per object, so a broker that is stopped and started again keeps its port, and
    // clients can find it again.
    m_port = loopback(0, false);
    m_config = m_dir.filePath(QStringLiteral("mosquitto.conf"));
    QFile file(m_config);
    if (file.open(QIODevice::WriteOnly)) {
        // A given extraConfig takes the place of the anonymous access line, so it has to settle
        // access itself; @DIR in it becomes the broker's directory. With "user root" a broker
        // started as root does not change to another user.
        file.write(QStringLiteral("listener %1 127.0.0.1\nuser root\n%2\n")
                           .arg(m_port)
                           .arg(extraConfig.isEmpty() ? QStringLiteral("allow_anonymous true")
                                                      : QString(extraConfig).replace("@DIR", dir()))
                           .toUtf8());
    }
}

bool Broker::start()
{
    m_process.setProgram(QStringLiteral("/usr/sbin/mosquitto"));
    m_process.setArguments({ QStringLiteral("-c"), m_config });
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start();
    if (!m_process.waitForStarted(5000))
        return false;
    // A started process need not be listening yet, so the port is tried up to 100 times, 50 ms
    // apart, about 5 seconds in all.
    for (int i = 0; i < 100; ++i) {
        if (loopback(m_port, true) == m_port)
            return true;
        QTest::qWait(50);
    }
    return false;
}

void Broker::stop(bool saving)
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // SIGTERM lets the broker shut down in order and save its state if it is configured to;
    // SIGKILL gives it no chance, as in a crash.
    signalChild(m_process, saving ? SIGTERM : SIGKILL);
    m_process.waitForFinished(3000);
}

// What the broker wrote before anything the test saw since is in the pipe;
// an event pass moves it into the process's buffer.
QString Broker::log()
{
    QCoreApplication::processEvents();
    // Output is added to what earlier calls collected, so each call returns the whole log and not
    // only the news.
    m_log += m_process.readAll();
    return QString::fromUtf8(m_log);
}

Peer::Peer(int port)
{
    // A null id makes the library create one, which needs the clean session asked for by true. The
    // callbacks get this back as their void pointer.
    m_mosq = mosquitto_new(nullptr, true, this);
    // Subscribing on each connect, not once after it, renews the subscription after a reconnect,
    // since a clean session does not keep it.
    mosquitto_connect_callback_set(m_mosq, [](mosquitto *mosq, void *, int) {
        mosquitto_subscribe(mosq, nullptr, "#", 1);
    });
    mosquitto_subscribe_callback_set(m_mosq, [](mosquitto *, void *self, int, int, const int *) {
        static_cast<Peer *>(self)->m_subscribed = true;
    });
    mosquitto_message_callback_set(
            m_mosq, [](mosquitto *, void *self, const mosquitto_message *message) {
                auto *peer = static_cast<Peer *>(self);
                QMutexLocker lock(&peer->m_mutex);
                // The library frees the message when the callback returns, so topic and payload
                // are copied. The lock is needed because this runs on the network thread.
                peer->m_messages.append({ QString::fromUtf8(message->topic),
                                          QByteArray(static_cast<const char *>(message->payload),
                                                     message->payloadlen) });
            });
    // Without a connection no thread is started, and the wait below runs out with m_subscribed
    // still false.
    if (mosquitto_connect(m_mosq, "127.0.0.1", port, 60) == MOSQ_ERR_SUCCESS)
        mosquitto_loop_start(m_mosq);
    // Waits up to 100 times 20 ms, 2 seconds, for the broker to confirm the subscription;
    // something published before that could be missed.
    for (int i = 0; i < 100 && !m_subscribed; ++i)
        QTest::qWait(20);
}

Peer::~Peer()
{
    // The network thread ends after the disconnect; cancelling it instead
    // could catch it in the middle of a message, which then leaks.
    mosquitto_disconnect(m_mosq);
    mosquitto_loop_stop(m_mosq, false);
    // Comes last: until the thread has ended it may still use the client and call back into this
    // object.
    mosquitto_destroy(m_mosq);
}

void Peer::publish(const QString &topic, const QByteArray &payload, bool retain)
{
    // The 1 is the quality of service, at least once, so a receiver may see a message twice.
    mosquitto_publish(m_mosq, nullptr, topic.toUtf8().constData(), payload.size(),
                      payload.constData(), 1, retain);
}

int Peer::size()
{
    // The count serves as a mark: taken before an action and passed as from, it limits a search to
    // messages that came later.
    QMutexLocker lock(&m_mutex);
    return m_messages.size();
}

QList<QByteArray> Peer::payloads(const QString &topic, int from)
{
    // Matches the whole topic, without wildcards, and keeps the order of arrival. The result is a
    // copy, so the caller can use it without the lock.
    QMutexLocker lock(&m_mutex);
    QList<QByteArray> found;
    for (int i = from; i < m_messages.size(); ++i) {
        if (m_messages[i].topic == topic)
            found.append(m_messages[i].payload);
    }
    return found;
}

QByteArray Peer::waitFor(const QString &topic, int from,
                         const std::function<bool(const QByteArray &)> &accept, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    // The list is searched before the time is checked, so even a timeout of 0 finds a message that
    // is already there.
    do {
        // Without an accept function the first payload on the topic will do. Each round starts
        // again at from, so accept may see the same payload many times.
        for (const QByteArray &payload : payloads(topic, from)) {
            if (!accept || accept(payload))
                return payload;
        }
        QTest::qWait(10);
    } while (!timer.hasExpired(timeoutMs));
    // An empty array reports the timeout; waitForMarker() relies on this.
    return QByteArray();
}

QByteArray Peer::waitFor(const QString &topic, int from, const QByteArray &payload, int timeoutMs)
{
    return waitFor(
            topic, from, [payload](const QByteArray &p) { return p == payload; }, timeoutMs);
}

QJsonObject jsonObject(const QByteArray &payload)
{
    // Anything but a JSON object gives an empty one, whose values are undefined, so a comparison
    // fails quietly instead of stopping the test.
    return QJsonDocument::fromJson(payload).object();
}

Orva::Config recordOf(const QString &frame)
{
    Orva::Config config;
    // fromHex() skips the spaces between the bytes. The prefix and the one byte after it are cut
    // off, and the rest is the record.
    Orva::decodeRecord(QByteArray::fromHex(frame.toLatin1()).mid(Orva::prefixSize + 1), &config);
    return config;
}

void BridgeTest::startBroker()
{
    if (!QFileInfo::exists(QStringLiteral("/usr/sbin/mosquitto")))
        QSKIP("mosquitto is not installed (tools/setup.sh test installs it)");
    // Has to run before other calls of the library, and so before the first Peer exists.
    mosquitto_lib_init();
    // Stored before the check, so stopBroker() can delete it even when the start fails.
    m_broker = new Broker;
    QVERIFY(m_broker->start());
}

void BridgeTest::stopBroker()
{
    delete m_broker;
    m_broker = nullptr;
    mosquitto_lib_cleanup();
}

void BridgeTest::beginRun()
{
    // The broker outlives a run and may hold retained messages. Names with the run number, such as
    // t3, ha3 and bridge3, keep those of an earlier run off this run's topics.
    ++m_run;
    m_prefix = QStringLiteral("t%1").arg(m_run);
    m_discoveryPrefix = QStringLiteral("ha%1").arg(m_run);
    m_clientId = QStringLiteral("bridge%1").arg(m_run);
    m_errors.clear();
    m_peer = new Peer(m_broker->port());
    QVERIFY(m_peer->isReady());
}

void BridgeTest::endRun()
{
    // The bridge goes first, while its devices and the broker are still there, so it does not see
    // them vanish on its way out.
    stopChild(m_bridge);
    // The same process object starts the next bridge, which must not inherit variables set for
    // this run.
    m_bridge.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    delete m_peer;
    m_peer = nullptr;
    qDeleteAll(m_devices);
    // startBridge() and the device indexes count on this list, so it has to be empty before the
    // next run numbers its links from stage1.
    m_devices.clear();
}

void BridgeTest::startDevices(int count, const QString &config)
{
    for (int i = 1; i <= count; ++i) {
        const QString link = m_links.filePath(QStringLiteral("stage%1").arg(i));
        // Appended before the check, so endRun() also deletes a simulator that did not start.
        m_devices.append(new SimulatorProcess(
                { QStringLiteral("--link"), link, QStringLiteral("--config"), config }));
        QVERIFY(m_devices.last()->isRunning());
    }
}

void BridgeTest::startBridge(const QStringList &extra, const QStringList &shipping)
{
    QStringList arguments = { QStringLiteral("--broker"),           m_broker->url(),
                              QStringLiteral("--client-id"),        m_clientId,
                              QStringLiteral("--topic-prefix"),     m_prefix,
                              QStringLiteral("--discovery-prefix"), m_discoveryPrefix };
    for (int i = 1; i <= m_devices.size(); ++i)
        arguments << QStringLiteral("--port") << m_links.filePath(QStringLiteral("stage%1").arg(i));
    // The test's own options come last, after the common ones and the short paces.
    m_bridge.start(QStringLiteral(ORVA_MQTT_PATH), arguments + shortPaces(shipping) + extra);
    QVERIFY(m_bridge.waitForStarted(5000));
}

QByteArray BridgeTest::waitForStart(int device)
{
    // Devices count from 0 and links from 1: device 0 is stage1. A timeout here is not reported;
    // the state message decides.
    m_devices[device]->waitForFrames(1, 5000);
    return m_peer->waitFor(topic(QStringLiteral("stage%1/state").arg(device + 1)));
}

QStringList BridgeTest::framesAfterStart(int device, int count)
{
    // The first frame belongs to the bridge's start, so one more is awaited and then dropped: a
    // count of 2 waits for 3 frames and returns the last two.
    return m_devices[device]->waitForFrames(count + 1, 5000).mid(1);
}

BridgeTest::Marked BridgeTest::waitForMarker(int mark, int device)
{
    // A status the device does not otherwise give marks a point in time: it is set, the bridge is
    // told to read, and states published before the one that shows it came earlier. The command
    // takes decimal digits, so it is sent as "status 92".
    constexpr int markerStatus = 0x5C;
    const auto isMarker = [](const QByteArray &state) {
        return jsonObject(state)
                       .value(QLatin1String("config"))
                       .toObject()
                       .value(QLatin1String("status"))
                == markerStatus;
    };
    const QString id = QStringLiteral("stage%1").arg(device + 1);
    const QString state = topic(id + QLatin1String("/state"));
    SimulatorProcess *simulator = m_devices[device];
    Marked marked;
    // If the simulator refuses the command, the caller gets the result as constructed, before
    // anything is published.
    if (!simulator->command(QStringLiteral("status %1").arg(markerStatus)))
        return marked;
    m_peer->publish(topic(id + QLatin1String("/set")), R"({"command":"read"})");
    // The && puts the status back to 0 only once the marker has arrived; sooner, the bridge might
    // read the normal status and the marker would never appear.
    marked.seen = !m_peer->waitFor(state, mark, isMarker, 10000).isEmpty()
            && simulator->command(QStringLiteral("status 0"));
    marked.frames = simulator->frames();
    // Removes the read that the marker itself caused. The search runs from the end, so the same
    // frame sent earlier by the test stays in the list.
    if (marked.seen)
        marked.frames.removeAt(marked.frames.lastIndexOf(QStringLiteral("A5 5A FF C1")));
    // Collects the states from mark up to the first marker; if none came, it collects all of them.
    for (const QByteArray &payload : m_peer->payloads(state, mark)) {
        if (isMarker(payload))
            break;
        marked.states.append(payload);
    }
    return marked;
}

// What the bridge wrote before anything the test saw since is in the pipe;
// an event pass moves it into the process's buffer.
QString BridgeTest::bridgeErrors()
{
    QCoreApplication::processEvents();
    // Kept across calls, so the text covers the whole run; beginRun() empties it.
    m_errors += m_bridge.readAllStandardError();
    return QString::fromUtf8(m_errors);
}

void BridgeTest::sendSignal(int signal)
{
    // Fails when the bridge has already ended, as it then has no process id to signal.
    QVERIFY(signalChild(m_bridge, signal));
}

QString BridgeTest::bridgeAvailability() const
{
    return topic(QStringLiteral("bridge/") + m_clientId + QStringLiteral("/availability"));
}

bool openssl(const QString &dir, const QString &arguments)
{
    QProcess process;
    process.setWorkingDirectory(dir);
    process.setProcessChannelMode(QProcess::MergedChannels);
    // Splits at each space and knows no quoting, so no single argument may contain a space.
    process.start(QStringLiteral("openssl"), arguments.split(' '));
    // If openssl is not installed, waitForFinished() is false and the exit code is not looked at.
    const bool ok = process.waitForFinished(30000) && process.exitCode() == 0;
    if (!ok)
        qWarning("openssl %s: %s", qPrintable(arguments), process.readAll().constData());
    return ok;
}

bool makeCa(const QString &dir, const QString &name)
{
    // Makes a self-signed certificate: "ca" gives ca.key and ca.pem in dir, with ca as common
    // name. -nodes leaves the key without a passphrase, which nobody could type here. The name
    // must not contain spaces, because openssl() splits at them.
    return openssl(dir,
                   QStringLiteral("req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=%1"
                                  " -keyout %1.key -out %1.pem")
                           .arg(name));
}

void BridgeTest::expectUsageError(const QStringList &arguments, const QString &message)
{
    QProcess process;
    process.start(QStringLiteral(ORVA_MQTT_PATH), arguments);
    // A bridge that accepts the arguments keeps running, so the wait runs out and the test fails
    // here; the QProcess destructor then kills it.
    QVERIFY(process.waitForFinished(5000));
    const QString errors = QString::fromUtf8(process.readAllStandardError());
    QCOMPARE(process.exitCode(), 2);
    // The message may stand anywhere after the program's name, and on failure the whole error text
    // is shown.
    QVERIFY2(errors.startsWith(QLatin1String("orva-mqtt: ")) && errors.contains(message),
             qPrintable(errors));
}
