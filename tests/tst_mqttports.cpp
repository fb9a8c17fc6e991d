// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

// orva-mqtt and the ports that come and go: controllers followed through a
// pattern, kept while their port is missing, forgotten on request; the
// names they get; the bridge's record of what it publishes, which its sweep
// reads instead of every configuration on the broker.

#include "mqttsupport.h"
#include "testsupport.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

#include <csignal>

namespace {

// A controller should follow its port appearing or vanishing within 2 s;
// the tests print how long each step took and wait this long, which only
// proves that the step comes, on however slow a machine.
constexpr int stepMs = 10000;

const char *const entityPaths[]
        = { "light/NODE/light",        "number/NODE/speed",         "number/NODE/leds",
            "select/NODE/color_order", "button/NODE/save",          "button/NODE/run",
            "button/NODE/identify",    "sensor/NODE/eeprom_writes", "sensor/NODE/last_error" };

} // namespace

class tst_MqttPorts : public BridgeTest
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        stopOther();
        endRun();
    }

    void usageErrors_data();
    void usageErrors();
    void patternFollowsPlugAndUnplug();
    void patternTakesCharacterDevicesOnly();
    void patternIdsAlike();
    void rewrittenLinkIsFollowed();
    void nothingPresentWaits_data();
    void nothingPresentWaits();
    void namedPort();
    void givenPortKeepsItsIdPresentOrNot();
    void missingAtStartIsKeptUntilForgotten();
    void sweepReadsOnlyItsRecord();
    void twoBridgesLeaveEachOtherAlone();
    void movedControllerStaysWithItsBridge();
    void forgetBridge_data();
    void forgetBridge();

private:
    SimulatorProcess *plug(const QString &link);
    QStringList configs(const QString &id) const;
    QString records() const { return topic(QStringLiteral("bridge/") + m_clientId + "/discovery"); }
    QJsonObject recorded(int from);
    bool restartBridge(const QStringList &arguments);
    void stopOther();

    QProcess m_other; // a second bridge on the same broker
};

SimulatorProcess *tst_MqttPorts::plug(const QString &link)
{
    auto *device
            = new SimulatorProcess({ QStringLiteral("--link"), link, QStringLiteral("--config"),
                                     QStringLiteral("00000000FF030001") });
    return device;
}

QStringList tst_MqttPorts::configs(const QString &id) const
{
    QStringList topics;
    for (const char *path : entityPaths)
        topics << m_discoveryPrefix + '/'
                        + QString::fromLatin1(path).replace("NODE", m_prefix + '_' + id)
                        + "/config";
    return topics;
}

// The bridge's record as it published it last from message `from` on,
// waiting for one to come.
QJsonObject tst_MqttPorts::recorded(int from)
{
    if (m_peer->waitFor(records(), from).isEmpty())
        return QJsonObject();
    return jsonObject(m_peer->payloads(records(), from).last())
            .value(QStringLiteral("controllers"))
            .toObject();
}

bool tst_MqttPorts::restartBridge(const QStringList &arguments)
{
    sendSignal(SIGTERM);
    if (!m_bridge.waitForFinished(5000))
        return false;
    startBridge(arguments);
    return m_bridge.state() == QProcess::Running;
}

void tst_MqttPorts::stopOther()
{
    stopChild(m_other);
}

void tst_MqttPorts::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("reserved ID") << QStringList{ "--port", "all=/dev/ttyUSB0" } << "reserved";
    QTest::newRow("bridge ID") << QStringList{ "--port", "bridge=/dev/ttyUSB0" } << "reserved";
    QTest::newRow("wildcard in ID") << QStringList{ "--port", "a+b=/dev/ttyUSB0" } << "topic level";
    QTest::newRow("ID for a pattern")
            << QStringList{ "--port", "kitchen=/dev/serial/by-id/*" } << "not the pattern";
    QTest::newRow("ID without a port") << QStringList{ "--port", "kitchen=" } << "not a port";
    QTest::newRow("port without an ID") << QStringList{ "--port", "=/dev/ttyUSB0" }
                                        << "=/dev/ttyUSB0: the ID before = is empty";
    QTest::newRow("neither ID nor port")
            << QStringList{ "--port", "=" } << "the ID before = is empty";
    QTest::newRow("IDs alike to Home Assistant")
            << QStringList{ "--port", "a.b=/tmp/x/p1", "--port", "a_b=/tmp/x/p2" }
            << "a.b=/tmp/x/p1 and a_b=/tmp/x/p2 give IDs that Home Assistant cannot tell apart";
    QTest::newRow("letters alike to Home Assistant")
            << QStringList{ "--port", "Küche=/tmp/x/p1", "--port", "K_che=/tmp/x/p2" }
            << "cannot tell apart";
    QTest::newRow("one ID for two ports")
            << QStringList{ "--port", "hall=/tmp/x/p1", "--port", "hall=/tmp/x/p2" }
            << "same topic hall";
    QTest::newRow("kernel names of one host")
            << QStringList{ "--port", "/tmp/x/ttyUSB7", "--port", "/tmp/y/ttyUSB7" }
            << "same topic";
}

void tst_MqttPorts::usageErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    expectUsageError(arguments, message);
}

// Nothing matches at start, not even the directory: the bridge waits, then
// follows the controller as it is plugged, unplugged and plugged again.
void tst_MqttPorts::patternFollowsPlugAndUnplug()
{
    const QString directory = m_links.filePath(QStringLiteral("by-id-%1").arg(m_run));
    startBridge({ "--port", directory + "/usb-ORVA_*" });
    QVERIFY(!m_peer->waitFor(bridgeAvailability(), 0, "online").isEmpty());
    QCOMPARE(m_bridge.state(), QProcess::Running);

    QVERIFY(QDir().mkpath(directory));
    const QString availability = topic("usb-ORVA_1/availability");
    int mark = m_peer->size();
    QElapsedTimer step;
    step.start();
    std::unique_ptr<SimulatorProcess> device(plug(directory + "/usb-ORVA_1"));
    QVERIFY(device->isRunning());
    QVERIFY2(!m_peer->waitFor(availability, mark, "online", stepMs).isEmpty(),
             qPrintable(bridgeErrors()));
    qInfo("plugged in: online after %lld ms", step.elapsed());
    QVERIFY(!m_peer->waitFor(topic("usb-ORVA_1/state"), mark).isEmpty());
    for (const QString &config : configs("usb-ORVA_1"))
        QVERIFY2(!m_peer->waitFor(config, mark).isEmpty(), qPrintable(config));
    // Something else in the directory is no controller.
    QFile other(directory + "/usb-OTHER_1");
    QVERIFY(other.open(QIODevice::WriteOnly));

    mark = m_peer->size();
    step.start();
    device.reset();
    QVERIFY(!m_peer->waitFor(availability, mark, "offline", stepMs).isEmpty());
    qInfo("unplugged: offline after %lld ms", step.elapsed());

    mark = m_peer->size();
    step.start();
    device.reset(plug(directory + "/usb-ORVA_1"));
    QVERIFY(!m_peer->waitFor(availability, mark, "online", stepMs).isEmpty());
    qInfo("plugged in again: online after %lld ms", step.elapsed());
    // It comes back as itself: its configurations stayed, none was emptied.
    for (const QString &config : configs("usb-ORVA_1"))
        QVERIFY(!m_peer->payloads(config).contains(QByteArray()));
    QVERIFY(!bridgeErrors().contains("OTHER"));
    QVERIFY(m_peer->payloads(topic("usb-OTHER_1/availability")).isEmpty());
}

// A port of a pattern whose ID differs from a given one only where Home
// Assistant's names cannot (a pattern's IDs have "_" for any other
// character, a given one is taken as it is): it is not served, which is
// said once, and the given controller keeps its entities.
void tst_MqttPorts::patternIdsAlike()
{
    const QString directory = m_links.filePath(QStringLiteral("alike-%1").arg(m_run));
    QVERIFY(QDir().mkpath(directory));
    std::unique_ptr<SimulatorProcess> given(plug(m_links.filePath("given")));
    startBridge(
            { "--port", "ORVA_x.y=" + m_links.filePath("given"), "--port", directory + "/ORVA_*" });
    QVERIFY(!m_peer->waitFor(topic("ORVA_x.y/availability"), 0, "online", stepMs).isEmpty());
    const int mark = m_peer->size();
    std::unique_ptr<SimulatorProcess> found(plug(directory + "/ORVA_x_y"));
    const QString told = QString("%1/ORVA_x_y gives the ID ORVA_x_y, which Home Assistant cannot"
                                 " tell from ORVA_x.y (%2_ORVA_x_y); not served")
                                 .arg(directory, m_prefix);
    QTRY_VERIFY2_WITH_TIMEOUT(bridgeErrors().contains(told), qPrintable(bridgeErrors()), stepMs);
    // A change in the directory scans it again; the clash is not told again.
    QFile other(directory + "/ORVA_other");
    QVERIFY(other.open(QIODevice::WriteOnly));
    m_peer->publish(topic("ORVA_x.y/set"), R"({"brightness":3})");
    QCOMPARE(given->waitForFrames(2, 5000).value(1), "A5 5A FF C0 00 00 00 00 03 03 00 01");
    QCOMPARE(bridgeErrors().count(told), 1);
    QVERIFY(m_peer->payloads(topic("ORVA_x_y/availability"), mark).isEmpty());
    QVERIFY(found->frames().isEmpty());
    // The node is the given controller's: its configurations stay.
    for (const QString &config : configs("ORVA_x_y")) {
        const QList<QByteArray> told = m_peer->payloads(config);
        QVERIFY2(!told.isEmpty() && !told.contains(QByteArray()), qPrintable(config));
    }
}

// Beside the ports, a pattern meets files, links to them, directories,
// hidden files and links to devices that are no serial port; none of them
// is a controller, before the start or after.
void tst_MqttPorts::patternTakesCharacterDevicesOnly()
{
    const QString directory = m_links.filePath(QStringLiteral("mixed%1").arg(m_run));
    QVERIFY(QDir().mkpath(directory + "/sub"));
    const auto touch = [&directory](const QString &name) {
        QFile file(directory + '/' + name);
        return file.open(QIODevice::WriteOnly);
    };
    QVERIFY(touch("README") && touch(".hidden"));
    QVERIFY(QFile::link(directory + "/README", directory + "/readme-link"));
    QVERIFY(QFile::link(directory + "/gone", directory + "/dangling"));
    QVERIFY(QFile::link("/dev/null", directory + "/null-link"));
    QVERIFY(QFile::link("/dev/tty", directory + "/tty-link"));
    std::unique_ptr<SimulatorProcess> first(plug(directory + "/stage1"));
    startBridge({ "--port", directory + "/*" });
    QVERIFY2(!m_peer->waitFor(topic("stage1/availability"), 0, "online").isEmpty(),
             qPrintable(bridgeErrors()));

    // A file that comes while the bridge runs, then a device: once the device
    // is served, the bridge has looked at the file too.
    QVERIFY(touch("notes.txt"));
    std::unique_ptr<SimulatorProcess> second(plug(directory + "/stage2"));
    QVERIFY2(!m_peer->waitFor(topic("stage2/availability"), 0, "online", stepMs).isEmpty(),
             qPrintable(bridgeErrors()));
    QTRY_VERIFY_WITH_TIMEOUT(recorded(0).contains("stage2"), 5000);
    const QJsonObject controllers = recorded(0);
    QCOMPARE(controllers.keys(), QStringList({ "stage1", "stage2" }));
    const QList<QPair<QString, QString>> others = {
        { "README", "README" },       { ".hidden", "_hidden" },  { "readme-link", "readme-link" },
        { "dangling", "dangling" },   { "sub", "sub" },          { "notes.txt", "notes_txt" },
        { "null-link", "null-link" }, { "tty-link", "tty-link" }
    };
    const QString errors = bridgeErrors();
    for (const auto &[name, id] : others) {
        QVERIFY2(m_peer->payloads(topic(id + "/availability")).isEmpty(), qPrintable(id));
        QVERIFY2(!errors.contains(directory + '/' + name), qPrintable(errors));
    }
}

// A link that comes to name another device (a udev rule rewritten, ln -sf)
// takes the controller's commands to that device from then on.
void tst_MqttPorts::rewrittenLinkIsFollowed()
{
    const QString first = m_links.filePath(QStringLiteral("first%1").arg(m_run));
    const QString second = m_links.filePath(QStringLiteral("second%1").arg(m_run));
    const QString moving = m_links.filePath(QStringLiteral("moving%1").arg(m_run));
    std::unique_ptr<SimulatorProcess> a(plug(first));
    std::unique_ptr<SimulatorProcess> b(plug(second));
    QVERIFY(QFile::link(first, moving));
    startBridge({ "--port", moving });
    const QString id = QFileInfo(moving).fileName();
    QVERIFY2(!m_peer->waitFor(topic(id + "/availability"), 0, "online").isEmpty(),
             qPrintable(bridgeErrors()));
    QCOMPARE(a->waitForFrames(1, 5000).size(), 1);

    int mark = m_peer->size();
    QCOMPARE(QProcess::execute("ln", { "-sf", second, moving }), 0);
    // Opened on the second device, the controller reads its record first.
    QCOMPARE(b->waitForFrames(1, stepMs).size(), 1);
    QVERIFY(!m_peer->waitFor(topic(id + "/availability"), mark, "online").isEmpty());
    mark = m_peer->size();
    m_peer->publish(topic(id + "/set"), R"({"brightness":9})");
    QVERIFY(!m_peer->waitFor(topic(id + "/state"), mark, [](const QByteArray &p) {
                       return jsonObject(p).value("brightness") == 9;
                   }).isEmpty());
    const QStringList frames = b->waitForFrames(2, 5000);
    QCOMPARE(frames.size(), 2);
    QCOMPARE(recordOf(frames.last()).brightness, 9);
    QCOMPARE(a->frames().size(), 1);
}

void tst_MqttPorts::nothingPresentWaits_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("--all-ports without an adapter") << QStringList{ "--all-ports" };
    QTest::newRow("pattern without a match") << QStringList{ "--port", "/dev/serial/by-id/x-*" };
}

// A host whose USB comes up late starts a bridge that waits, not one that
// fails for good.
void tst_MqttPorts::nothingPresentWaits()
{
    QFETCH(QStringList, arguments);
    if (!QDir(QStringLiteral("/dev/serial/by-id")).isEmpty())
        QSKIP("this host has USB serial ports");
    startBridge(arguments);
    QVERIFY2(!m_peer->waitFor(bridgeAvailability(), 0, "online").isEmpty(),
             qPrintable(bridgeErrors()));
    QCOMPARE(m_bridge.state(), QProcess::Running);
    // No controller; only the bridge's own device.
    const QString node = m_prefix + "-bridge_" + m_clientId;
    const QJsonObject bridge{
        { "configs",
          QJsonArray{ m_discoveryPrefix + "/binary_sensor/" + node + "/connection/config",
                      m_discoveryPrefix + "/sensor/" + node + "/controllers_online/config" } }
    };
    const QJsonObject none{ { "host", defaultClientId() },
                            { "controllers", QJsonObject() },
                            { "bridge", bridge } };
    QCOMPARE(jsonObject(m_peer->waitFor(records())), none);
}

// --port ID=PATH names the controller; a port missing at start is served
// offline and comes online when it appears.
void tst_MqttPorts::namedPort()
{
    const QString link = m_links.filePath(QStringLiteral("later%1").arg(m_run));
    startBridge({ "--port", "kitchen=" + link });
    QVERIFY2(!m_peer->waitFor(topic("kitchen/availability"), 0, "offline").isEmpty(),
             qPrintable(bridgeErrors()));
    QVERIFY(!m_peer->waitFor(configs("kitchen").first()).isEmpty());
    QVERIFY(recorded(0).contains("kitchen"));
    std::unique_ptr<SimulatorProcess> device(plug(link));
    QVERIFY(!m_peer->waitFor(topic("kitchen/availability"), 0, "online", stepMs).isEmpty());
    QVERIFY(!m_peer->waitFor(topic("kitchen/state"), 0, [](const QByteArray &p) {
                       return jsonObject(p).value("state") == "ON";
                   }).isEmpty());
    QVERIFY(m_peer->payloads(topic(QFileInfo(link).fileName() + "/state")).isEmpty());
}

// A port given by its path has one ID whether it is there at the start or
// comes later: two would leave a ghost in Home Assistant. Named like a
// kernel device, the link is still no kernel name.
void tst_MqttPorts::givenPortKeepsItsIdPresentOrNot()
{
    const QString link = m_links.filePath(QStringLiteral("ttyORVA%1").arg(m_run));
    const QString id = QFileInfo(link).fileName();
    startBridge({ "--port", link });
    QVERIFY2(!m_peer->waitFor(topic(id + "/availability"), 0, "offline").isEmpty(),
             qPrintable(bridgeErrors()));
    std::unique_ptr<SimulatorProcess> device(plug(link));
    QVERIFY(!m_peer->waitFor(topic(id + "/availability"), 0, "online", stepMs).isEmpty());

    const int mark = m_peer->size();
    QVERIFY(restartBridge({ "--port", link }));
    QVERIFY(!m_peer->waitFor(topic(id + "/availability"), mark, "online").isEmpty());
    QCOMPARE(recorded(mark).keys(), QStringList{ id });
    for (const QString &config : configs(id))
        QVERIFY(!m_peer->payloads(config).contains(QByteArray()));
}

// A controller whose port is missing when the bridge starts is offline, and
// Home Assistant keeps it; "forget" removes it; plugged again it is new.
void tst_MqttPorts::missingAtStartIsKeptUntilForgotten()
{
    const QString pattern = m_links.filePath(QStringLiteral("kept%1-*").arg(m_run));
    const QString link = m_links.filePath(QStringLiteral("kept%1-a").arg(m_run));
    const QString id = QFileInfo(link).fileName();
    std::unique_ptr<SimulatorProcess> device(plug(link));
    startBridge({ "--port", pattern });
    QVERIFY2(!m_peer->waitFor(topic(id + "/availability"), 0, "online").isEmpty(),
             qPrintable(bridgeErrors()));
    QVERIFY(recorded(0).contains(id));

    sendSignal(SIGTERM);
    QVERIFY(m_bridge.waitForFinished(5000));
    device.reset();
    int mark = m_peer->size();
    startBridge({ "--port", pattern });
    // The sweep is over once the record is published again.
    QVERIFY2(recorded(mark).contains(id), qPrintable(bridgeErrors()));
    QVERIFY(!m_peer->waitFor(topic(id + "/availability"), mark, "offline").isEmpty());
    for (const QString &config : configs(id)) {
        QVERIFY(!m_peer->waitFor(config, mark).isEmpty());
        QVERIFY(!m_peer->payloads(config, mark).contains(QByteArray()));
    }

    // Not on the fleet topic: one stray message would empty every bridge.
    m_peer->publish(topic("all/set"), R"({"command":"forget"})");
    QTRY_VERIFY_WITH_TIMEOUT(bridgeErrors().contains("forget goes to one controller"), 5000);
    mark = m_peer->size();
    m_peer->publish(topic(id + "/set"), R"({"command":"forget"})");
    const QStringList emptied = configs(id)
            << topic(id + "/state") << topic(id + "/availability") << topic(id + "/diagnostics");
    for (const QString &retained : emptied)
        QTRY_VERIFY2_WITH_TIMEOUT(m_peer->payloads(retained, mark).contains(QByteArray()),
                                  qPrintable(retained), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!recorded(mark).contains(id), 5000);
    QVERIFY(bridgeErrors().contains(id + ": forgotten"));

    mark = m_peer->size();
    device.reset(plug(link));
    QVERIFY(!m_peer->waitFor(topic(id + "/availability"), mark, "online", stepMs).isEmpty());
    QVERIFY(!m_peer->waitFor(configs(id).first(), mark, [](const QByteArray &p) {
                       return !p.isEmpty();
                   }).isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(recorded(mark).contains(id), 5000);
}

// Thousands of configurations of others under the discovery prefix: the
// sweep ends, touches none of them, and empties one of ours no port option
// names any more.
void tst_MqttPorts::sweepReadsOnlyItsRecord()
{
    startDevices(2);
    startBridge();
    QVERIFY2(!waitForStart(0).isEmpty() && !waitForStart(1).isEmpty(), qPrintable(bridgeErrors()));
    QVERIFY(recorded(0).contains("stage2"));

    // In rounds, so that the broker's queue towards the peer never overflows.
    const QByteArray foreign = R"({"availability":[{"topic":"elsewhere/bridge/x/availability"}]})";
    const auto foreignTopic = [this](int i) {
        return QStringLiteral("%1/light/other_%2/light/config").arg(m_discoveryPrefix).arg(i);
    };
    for (int i = 0; i < 2000; i += 200) {
        for (int j = i; j < i + 200; ++j)
            m_peer->publish(foreignTopic(j), foreign, true);
        QVERIFY(!m_peer->waitFor(foreignTopic(i + 199)).isEmpty());
    }

    sendSignal(SIGTERM);
    QVERIFY(m_bridge.waitForFinished(5000));
    delete m_devices.takeLast();
    const int mark = m_peer->size();
    startBridge();
    for (const QString &config : configs("stage2"))
        QTRY_VERIFY2_WITH_TIMEOUT(m_peer->payloads(config, mark).contains(QByteArray()),
                                  qPrintable(config), 5000);
    const QJsonObject now = recorded(mark);
    QVERIFY(now.contains("stage1") && !now.contains("stage2"));
    QVERIFY(!m_peer->waitFor(topic("stage1/availability"), mark, "online").isEmpty());
    m_peer->publish(topic("stage1/set"), R"({"brightness":9})");
    QVERIFY(!m_peer->waitFor(topic("stage1/state"), mark, [](const QByteArray &p) {
                       return jsonObject(p).value("brightness") == 9;
                   }).isEmpty());
    for (int i = 0; i < 2000; ++i)
        QVERIFY(m_peer->payloads(foreignTopic(i), mark).isEmpty());
}

// Two bridges on one broker and the same prefixes, each with controllers of
// its own, restarted in turn: neither empties what the other publishes.
void tst_MqttPorts::twoBridgesLeaveEachOtherAlone()
{
    startDevices(2);
    const QStringList common = { "--broker", m_broker->url(),      "--topic-prefix",
                                 m_prefix,   "--discovery-prefix", m_discoveryPrefix };
    const auto startOther = [&] {
        m_other.start(QStringLiteral(ORVA_MQTT_PATH),
                      common
                              + QStringList{ "--client-id", "other" + m_clientId, "--port",
                                             m_links.filePath("stage2") }
                              + shortPaces());
        return m_other.waitForStarted(5000);
    };
    const QStringList mine
            = QStringList{ "--client-id", m_clientId, "--port", m_links.filePath("stage1") }
            + shortPaces();
    m_bridge.start(QStringLiteral(ORVA_MQTT_PATH), common + mine);
    QVERIFY(m_bridge.waitForStarted(5000));
    QVERIFY(startOther());
    for (const QString &config : configs("stage1") + configs("stage2"))
        QVERIFY2(!m_peer->waitFor(config).isEmpty(), qPrintable(config));
    QVERIFY(!m_peer->waitFor(topic("stage2/availability"), 0, "online").isEmpty());

    const int mark = m_peer->size();
    sendSignal(SIGTERM);
    QVERIFY(m_bridge.waitForFinished(5000));
    m_bridge.start(QStringLiteral(ORVA_MQTT_PATH), common + mine);
    QVERIFY(m_bridge.waitForStarted(5000));
    QVERIFY(recorded(mark).contains("stage1"));
    QVERIFY(signalChild(m_other, SIGTERM));
    QVERIFY(m_other.waitForFinished(5000));
    const int restarted = m_peer->size();
    QVERIFY(startOther());
    const QString otherRecords = topic("bridge/other" + m_clientId + "/discovery");
    QVERIFY(!m_peer->waitFor(otherRecords, mark, [](const QByteArray &p) {
                       return jsonObject(p).value("controllers").toObject().contains("stage2");
                   }).isEmpty());
    // A read through each bridge, sent after all the other published, comes
    // back after whatever either published about it; each controller takes
    // it once it is online again.
    QVERIFY(!m_peer->waitFor(topic("stage1/availability"), mark, "online").isEmpty());
    QVERIFY(!m_peer->waitFor(topic("stage2/availability"), restarted, "online").isEmpty());
    for (int device : { 0, 1 })
        QVERIFY2(waitForMarker(m_peer->size(), device).seen, qPrintable(bridgeErrors()));
    for (const QString &config : configs("stage1") + configs("stage2"))
        QVERIFY2(!m_peer->payloads(config, mark).contains(QByteArray()), qPrintable(config));
    QVERIFY(!recorded(mark).contains("stage2"));
}

// A controller moved from one bridge to another stays available there: the
// bridge it left, started again, leaves its topics alone and does not
// forget it for the other; once it is offline everywhere, forget removes it.
void tst_MqttPorts::movedControllerStaysWithItsBridge()
{
    const QString here = m_links.filePath(QStringLiteral("here%1").arg(m_run));
    const QString there = m_links.filePath(QStringLiteral("there%1").arg(m_run));
    QVERIFY(QDir().mkpath(here) && QDir().mkpath(there));
    const QString id = QStringLiteral("moved%1").arg(m_run);
    const QString availability = topic(id + "/availability");
    const QStringList mine = { "--port", here + "/*" };
    std::unique_ptr<SimulatorProcess> device(plug(here + '/' + id));
    startBridge(mine);
    QVERIFY2(!m_peer->waitFor(availability, 0, "online").isEmpty(), qPrintable(bridgeErrors()));
    QTRY_VERIFY_WITH_TIMEOUT(recorded(0).contains(id), 5000);
    sendSignal(SIGTERM);
    QVERIFY(m_bridge.waitForFinished(5000));

    int mark = m_peer->size();
    device.reset(plug(there + '/' + id));
    m_other.start(QStringLiteral(ORVA_MQTT_PATH),
                  QStringList{ "--broker", m_broker->url(), "--topic-prefix", m_prefix,
                               "--discovery-prefix", m_discoveryPrefix, "--client-id",
                               "other" + m_clientId, "--port", there + "/*" }
                          + shortPaces());
    QVERIFY(m_other.waitForStarted(5000));
    QVERIFY(!m_peer->waitFor(availability, mark, "online").isEmpty());
    // The other bridge tells the state it read just after the availability.
    QVERIFY(!m_peer->waitFor(topic(id + "/state"), mark).isEmpty());

    // What the bridge publishes at its start comes before its record.
    mark = m_peer->size();
    startBridge(mine);
    QVERIFY2(recorded(mark).contains(id), qPrintable(bridgeErrors()));
    QVERIFY(m_peer->payloads(availability, mark).isEmpty());
    QVERIFY(m_peer->payloads(topic(id + "/state"), mark).isEmpty());
    for (const QString &config : configs(id))
        QVERIFY2(m_peer->payloads(config, mark).isEmpty(), qPrintable(config));
    m_peer->publish(topic(id + "/set"), R"({"brightness":9})");
    QVERIFY(!m_peer->waitFor(topic(id + "/state"), mark, [](const QByteArray &p) {
                       return jsonObject(p).value("brightness") == 9;
                   }).isEmpty());

    // The bridge that serves it says so; the one it left forgets it alone.
    mark = m_peer->size();
    m_peer->publish(topic(id + "/set"), R"({"command":"forget"})");
    QTRY_VERIFY_WITH_TIMEOUT(!recorded(mark).contains(id), 5000);
    QVERIFY(bridgeErrors().contains(id + ": forgotten"));
    QByteArray otherErrors;
    QTRY_VERIFY_WITH_TIMEOUT(
            (otherErrors += m_other.readAllStandardError()).contains(": online on this bridge"),
            5000);
    const QStringList shared = configs(id) << topic(id + "/state") << availability;
    for (const QString &retained : shared)
        QVERIFY2(!m_peer->payloads(retained, mark).contains(QByteArray()), qPrintable(retained));
    QVERIFY(!m_peer->waitFor(availability, 0, "online").isEmpty());

    // Unplugged there too, it is offline everywhere: forget removes it.
    mark = m_peer->size();
    device.reset();
    QVERIFY(!m_peer->waitFor(availability, mark, "offline", stepMs).isEmpty());
    mark = m_peer->size();
    m_peer->publish(topic(id + "/set"), R"({"command":"forget"})");
    for (const QString &retained : shared)
        QTRY_VERIFY2_WITH_TIMEOUT(m_peer->payloads(retained, mark).contains(QByteArray()),
                                  qPrintable(retained), 5000);
}

void tst_MqttPorts::forgetBridge_data()
{
    QTest::addColumn<QString>("then"); // after the bridge has published: "stop",
                                       // "keep" it running, "move" its controller
    QTest::addColumn<bool>("sameId"); // forget the bridge's id, else one never used
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("told"); // a line of the forgetting run

    QTest::newRow("a bridge gone: what it left is emptied") << "stop" << true << 0 << "emptying";
    QTest::newRow("a bridge online: refused") << "keep" << true << 2 << "is online; stop it first";
    QTest::newRow("its controller served by another bridge now: left to it")
            << "move" << true << 0 << "stage1: served by the bridge other";
    QTest::newRow("no record: refused") << "stop" << false << 2 << "holds no record";
}

// After a change of --client-id or --topic-prefix, the old bridge's device
// and controllers would stay in Home Assistant, unavailable for ever;
// --forget-bridge empties what that bridge left, and only that.
void tst_MqttPorts::forgetBridge()
{
    QFETCH(QString, then);
    QFETCH(bool, sameId);
    QFETCH(int, status);
    QFETCH(QString, told);
    std::unique_ptr<SimulatorProcess> device(plug(m_links.filePath("stage1")));
    startBridge({ "--port", m_links.filePath("stage1") });
    QVERIFY2(!m_peer->waitFor(topic("stage1/availability"), 0, "online").isEmpty(),
             qPrintable(bridgeErrors()));
    QTRY_VERIFY_WITH_TIMEOUT(recorded(0).contains("stage1"), 5000);
    if (then != "keep") {
        sendSignal(SIGTERM);
        QVERIFY(m_bridge.waitForFinished(5000));
    }
    if (then == "move") {
        const int mark = m_peer->size();
        m_other.start(QStringLiteral(ORVA_MQTT_PATH),
                      QStringList{ "--broker", m_broker->url(), "--topic-prefix", m_prefix,
                                   "--discovery-prefix", m_discoveryPrefix, "--client-id",
                                   "other" + m_clientId, "--port", m_links.filePath("stage1") }
                              + shortPaces());
        QVERIFY(m_other.waitForStarted(5000));
        QVERIFY(!m_peer->waitFor(topic("stage1/availability"), mark, "online").isEmpty());
    }

    const int mark = m_peer->size();
    QProcess forget;
    forget.start(QStringLiteral(ORVA_MQTT_PATH),
                 { "--broker", m_broker->url(), "--topic-prefix", m_prefix, "--discovery-prefix",
                   m_discoveryPrefix, "--forget-bridge", sameId ? m_clientId : "nobody" });
    QVERIFY(forget.waitForFinished(20000));
    const QString errors = QString::fromUtf8(forget.readAllStandardError());
    QCOMPARE(forget.exitCode(), status);
    QVERIFY2(errors.contains(told), qPrintable(errors));

    // What the bridge left, as the forgetting run leaves it: its own
    // retained topics, and its controller's unless another bridge serves it.
    m_peer->publish(topic("marker"), "1");
    QVERIFY(!m_peer->waitFor(topic("marker"), mark).isEmpty());
    const bool emptied = status == 0;
    const QStringList own
            = { records(), bridgeAvailability(), topic("bridge/" + m_clientId + "/diagnostics") };
    for (const QString &retained : own)
        QVERIFY2(m_peer->payloads(retained, mark).contains(QByteArray()) == emptied,
                 qPrintable(retained));
    const bool controllerEmptied = emptied && then != "move";
    for (const QString &retained :
         configs("stage1") + QStringList{ topic("stage1/state"), topic("stage1/availability") })
        QVERIFY2(m_peer->payloads(retained, mark).contains(QByteArray()) == controllerEmptied,
                 qPrintable(retained));
}

QTEST_GUILESS_MAIN(tst_MqttPorts)
#include "tst_mqttports.moc"
