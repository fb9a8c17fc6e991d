// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include <QtTest>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>
#include <QXmlStreamReader>

#include <csignal>

#include "assignments.h"
#include "mqttsupport.h"
#include "orvaprotocol.h"
#include "testsupport.h"

// orva-mqtt, the built program, between a real mosquitto broker on a
// loopback port and virtual devices on pseudo-terminals.

class tst_Mqtt : public BridgeTest
{
    Q_OBJECT

private slots:
    void usageErrors_data();
    void usageErrors();
    void state_data();
    void state();
    void discovery_data();
    void discovery();
    void homeAssistantRestart();
    void bridgeDevice_data();
    void bridgeDevice();
    void bridgeEntitiesFollowDiscovery();
    void eepromWrites();
    void lastError_data();
    void lastError();
    void identify_data();
    void identify();
    void animationCutShort_data();
    void animationCutShort();
    void identifyDuringFade();
    void discoveryRemoval();
    void strangeRecord_data();
    void strangeRecord();
    void othersRecord_data();
    void othersRecord();
    void commands_data();
    void commands();
    void fleetTopic();
    void offRemembersBrightness_data();
    void offRemembersBrightness();
    void transitions_data();
    void transitions();
    void transitionsInTurn();
    void flash_data();
    void flash();
    void flashEndedByNewerCommand();
    void floodIsMerged();
    void badInput_data();
    void badInput();
    void badInputFlood();
    void retainedCommand();
    void saveFlood();
    void statesDuringAnimations_data();
    void statesDuringAnimations();
    void saveStoresTheTarget_data();
    void saveStoresTheTarget();
    void heldSaveAcrossUnplug_data();
    void heldSaveAcrossUnplug();
    void offlineCommandsToldOnce();
    void controllerStopsAnswering();
    void portReplugged();
    void brokerRestart();
    void brokerStartsLater();
    void sigtermPublishesOffline();
    void sigkillLeavesTheWill();
    void credentials_data();
    void credentials();
    void tls_data();
    void tls();
    void followsLocale_data();
    void followsLocale();
    void germanIsComplete();

private:
    // Whether stage1 publishes a state that shows `record` from message
    // `mark` on, within `timeoutMs`.
    bool waitForRecord(int mark, const Orva::Config &record, int timeoutMs = 5000);
};

bool tst_Mqtt::waitForRecord(int mark, const Orva::Config &record, int timeoutMs)
{
    const QString port = m_links.filePath(QStringLiteral("stage1"));
    const QJsonObject config = QJsonDocument::fromJson(Orva::configJson(record, 0, port)).object();
    const auto shows = [&config](const QByteArray &p) {
        return jsonObject(p).value("config").toObject() == config;
    };
    return !m_peer->waitFor(topic("stage1/state"), mark, shows, timeoutMs).isEmpty();
}

// The commands that complaint lines tell of: a line that says "N more"
// counts N, any other one.
static int toldOf(const QStringList &lines)
{
    static const QRegularExpression more(QStringLiteral("(\\d+) more "));
    int count = 0;
    for (const QString &line : lines) {
        const QRegularExpressionMatch match = more.match(line);
        count += match.hasMatch() ? match.captured(1).toInt() : 1;
    }
    return count;
}

void tst_Mqtt::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    const QString port = QStringLiteral("/dev/null");
    QTest::newRow("no port") << QStringList{} << "no controller";
    QTest::newRow("rate") << QStringList{ "--port", port, "--rate", "9600" } << "--rate";
    QTest::newRow("scheme") << QStringList{ "--port", port, "--broker", "http://localhost" }
                            << "--broker";
    QTest::newRow("no host") << QStringList{ "--port", port, "--broker", "mqtt://" } << "--broker";
    QTest::newRow("ca file without tls")
            << QStringList{ "--port", port, "--ca-file", "/etc/hostname" } << "--ca-file";
    QTest::newRow("password without user")
            << QStringList{ "--port", port, "--password-file", "/etc/hostname" } << "--username";
    QTest::newRow("missing password file")
            << QStringList{ "--port", port, "--username", "u", "--password-file", "/nonexistent" }
            << "password file";
    QTest::newRow("wildcard prefix")
            << QStringList{ "--port", port, "--topic-prefix", "a/+" } << "prefix";
    QTest::newRow("slash in client id")
            << QStringList{ "--port", port, "--client-id", "a/b" } << "--client-id";
    QTest::newRow("unknown option") << QStringList{ "--port", port, "--colour" } << "colour";
    QTest::newRow("same topic twice")
            << QStringList{ "--port", "/tmp/x/ttyS77", "--port", "/tmp/y/ttyS77" } << "same topic";
    QTest::newRow("reserved topic") << QStringList{ "--port", "/tmp/x/all" } << "reserved";
    QTest::newRow("pace out of range")
            << QStringList{ "--port", port, "--save-interval-ms", "0" }
            << "--save-interval-ms must be a number of milliseconds from 1 to 3600000";
    QTest::newRow("forget a bridge and serve a port")
            << QStringList{ "--port", port, "--forget-bridge", "old" } << "give no --port";
    QTest::newRow("forget a wildcard")
            << QStringList{ "--forget-bridge", "+" } << "--forget-bridge";
}

// Each error is told on standard error, exits 2 and contacts nobody.
void tst_Mqtt::usageErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    expectUsageError(arguments, message);
}

void tst_Mqtt::state_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QJsonValue>("effect");

    QTest::newRow("fire") << "0B102030800A023C"
                          << "ON" << QJsonValue(QStringLiteral("fire"));
    QTest::newRow("dark") << "01FF0000000A0001"
                          << "OFF" << QJsonValue(QStringLiteral("fixed color"));
    QTest::newRow("no name") << "40000000FF030001"
                             << "ON" << QJsonValue(QJsonValue::Null);
}

// The state on start: the JSON light schema's fields from the record, and
// orva-cli's object beside them; both availability topics online.
void tst_Mqtt::state()
{
    QFETCH(QString, record);
    QFETCH(QString, state);
    QFETCH(QJsonValue, effect);
    startDevices(1, record);
    startBridge();
    const QJsonObject object = jsonObject(waitForStart());
    QVERIFY2(!object.isEmpty(), qPrintable(bridgeErrors()));

    Orva::Config config;
    QVERIFY(Orva::decodeRecord(QByteArray::fromHex(record.toLatin1()), &config));
    QCOMPARE(object.value("state").toString(), state);
    QCOMPARE(object.value("brightness").toInt(-1), config.brightness);
    QCOMPARE(object.value("color_mode").toString(), QStringLiteral("rgb"));
    const QJsonObject color = object.value("color").toObject();
    QCOMPARE(color.value("r").toInt(-1), config.red);
    QCOMPARE(color.value("g").toInt(-1), config.green);
    QCOMPARE(color.value("b").toInt(-1), config.blue);
    QCOMPARE(object.value("effect"), effect);
    const QString port = m_links.filePath(QStringLiteral("stage1"));
    QCOMPARE(object.value("config").toObject(),
             QJsonDocument::fromJson(Orva::configJson(config, 0, port)).object());
    QCOMPARE(object.size(), 6);

    QVERIFY(!m_peer->waitFor(topic("stage1/availability"), 0, "online").isEmpty());
    QVERIFY(!m_peer->waitFor(bridgeAvailability(), 0, "online").isEmpty());
}

void tst_Mqtt::discovery_data()
{
    QTest::addColumn<QString>("path"); // below the discovery prefix
    QTest::addColumn<QJsonObject>("fields"); // beside the ones every entity has
    QTest::addColumn<bool>("hasState");

    QJsonArray programs;
    for (const char *name : Orva::programNames)
        programs.append(QLatin1String(name));
    const QJsonValue setUp("config");
    // Home Assistant sends transitions and flashes unless told otherwise;
    // the light is the device's main feature and takes the device's name.
    QTest::newRow("light") << "light/NODE/light/config"
                           << QJsonObject{ { "name", QJsonValue::Null },
                                           { "schema", "json" },
                                           { "brightness", true },
                                           { "supported_color_modes", QJsonArray{ "rgb" } },
                                           { "effect", true },
                                           { "effect_list", programs },
                                           { "transition", true },
                                           { "flash", true } }
                           << true;
    // Every byte a controller may report is a valid state.
    QTest::newRow("speed") << "number/NODE/speed/config"
                           << QJsonObject{ { "name", "Speed" },
                                           { "min", 0 },
                                           { "max", 255 },
                                           { "entity_category", setUp },
                                           { "command_template",
                                             "{\"config\":{\"speed\":{{ value | int }}}}" },
                                           { "value_template", "{{ value_json.config.speed }}" } }
                           << true;
    QTest::newRow("leds") << "number/NODE/leds/config"
                          << QJsonObject{ { "name", "LEDs per channel" },
                                          { "min", 0 },
                                          { "max", 255 },
                                          { "entity_category", setUp },
                                          { "command_template",
                                            "{\"config\":{\"leds\":{{ value | int }}}}" },
                                          { "value_template", "{{ value_json.config.leds }}" } }
                          << true;
    QTest::newRow("colour order")
            << "select/NODE/color_order/config"
            << QJsonObject{ { "name", "Colour order" },
                            { "options", QJsonArray{ "RGB", "GRB", "RBG", "BGR", "BRG", "GBR" } },
                            { "entity_category", setUp },
                            { "command_template",
                              "{\"config\":{\"colorOrderName\":\"{{ value }}\"}}" },
                            { "value_template", "{{ value_json.config.colorOrderName }}" } }
            << true;
    QTest::newRow("save") << "button/NODE/save/config"
                          << QJsonObject{ { "name", "Save" },
                                          { "entity_category", setUp },
                                          { "payload_press", "{\"command\":\"save\"}" } }
                          << false;
    QTest::newRow("run") << "button/NODE/run/config"
                         << QJsonObject{ { "name", "Run" },
                                         { "entity_category", setUp },
                                         { "payload_press", "{\"command\":\"run\"}" } }
                         << false;
    QTest::newRow("identify") << "button/NODE/identify/config"
                              << QJsonObject{ { "name", "Identify" },
                                              { "device_class", "identify" },
                                              { "entity_category", setUp },
                                              { "payload_press", "{\"command\":\"identify\"}" } }
                              << false;
}

// Each entity belongs to the controller's device, is available only while
// both the controller and the bridge are, and talks through the
// controller's topics; its own fields are checked one by one. The entity id
// is suggested the current way (object_id is ignored by Home Assistant
// now), and the publisher is named apart from the device, whose firmware
// the bridge does not know.
void tst_Mqtt::discovery()
{
    QFETCH(QString, path);
    QFETCH(QJsonObject, fields);
    QFETCH(bool, hasState);
    startDevices(1);
    startBridge();
    const QString node = m_prefix + QStringLiteral("_stage1");
    const QJsonObject config = jsonObject(
            m_peer->waitFor(m_discoveryPrefix + '/' + QString(path).replace("NODE", node)));
    QVERIFY2(!config.isEmpty(), qPrintable(bridgeErrors()));

    for (auto it = fields.begin(); it != fields.end(); ++it)
        QVERIFY2(config.value(it.key()) == it.value(), qPrintable(it.key()));
    const QString component = path.section('/', 0, 0);
    const QString object = path.section('/', 2, 2);
    QCOMPARE(config.value("unique_id").toString(), node + '_' + object);
    QCOMPARE(config.value("default_entity_id").toString(),
             component + '.' + (node + '_' + object).toLower());
    QVERIFY(!config.contains("object_id"));
    if (component == QLatin1String("light"))
        QVERIFY(!config.contains("entity_category"));
    const QJsonObject device = config.value("device").toObject();
    QCOMPARE(device.value("identifiers").toArray(), QJsonArray{ node });
    QCOMPARE(device.value("name").toString(), QStringLiteral("ORVA stage1"));
    QCOMPARE(device.value("model").toString(), QStringLiteral("ORVA LED controller"));
    QVERIFY(!device.contains("sw_version"));
    QCOMPARE(device.value("via_device").toString(), m_prefix + "-bridge_" + m_clientId);
    const QJsonObject origin = config.value("origin").toObject();
    QCOMPARE(origin.value("name").toString(), QStringLiteral("orva-mqtt"));
    QCOMPARE(origin.value("sw_version").toString(), QStringLiteral(ORVA_VERSION));
    QVERIFY(origin.value("support_url").toString().startsWith("https://"));
    const QJsonArray availability = {
        QJsonObject{ { "topic", topic("stage1/availability") } },
        QJsonObject{ { "topic", bridgeAvailability() } },
    };
    QCOMPARE(config.value("availability").toArray(), availability);
    QCOMPARE(config.value("availability_mode").toString(), QStringLiteral("all"));
    QCOMPARE(config.value("command_topic").toString(), topic("stage1/set"));
    QCOMPARE(config.value("state_topic").toString(), hasState ? topic("stage1/state") : QString());
}

// Home Assistant that starts again says "online" on its status topic and
// gets every discovery configuration and state again.
void tst_Mqtt::homeAssistantRestart()
{
    startDevices(1);
    startBridge();
    QVERIFY2(!waitForStart().isEmpty(), qPrintable(bridgeErrors()));
    const QString light = m_discoveryPrefix + "/light/" + m_prefix + "_stage1/light/config";
    QVERIFY(!m_peer->waitFor(light).isEmpty());
    int mark = m_peer->size();
    m_peer->publish(m_discoveryPrefix + "/status", "offline");
    QVERIFY(waitForMarker(mark).seen);
    QVERIFY(m_peer->payloads(light, mark).isEmpty());
    mark = m_peer->size();
    m_peer->publish(m_discoveryPrefix + "/status", "online");
    QVERIFY(!m_peer->waitFor(light, mark).isEmpty());
    QVERIFY(!m_peer->waitFor(topic("stage1/state"), mark).isEmpty());
    QVERIFY(!m_peer->waitFor(topic("stage1/availability"), mark, "online").isEmpty());
}

void tst_Mqtt::bridgeDevice_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("stopped") << int(SIGTERM);
    QTest::newRow("killed: the will") << int(SIGKILL);
}

// The bridge is a device of its own, named after its host, that its
// controllers are reached through. It shows the controllers online, and its
// connection reads off, not unknown, once it is gone, however it went.
void tst_Mqtt::bridgeDevice()
{
    QFETCH(int, signal);
    startDevices(2);
    startBridge();
    QVERIFY2(!waitForStart(0).isEmpty() && !waitForStart(1).isEmpty(), qPrintable(bridgeErrors()));
    const QString node = m_prefix + "-bridge_" + m_clientId;
    const QJsonObject connection = jsonObject(
            m_peer->waitFor(m_discoveryPrefix + "/binary_sensor/" + node + "/connection/config"));
    const QJsonObject online = jsonObject(
            m_peer->waitFor(m_discoveryPrefix + "/sensor/" + node + "/controllers_online/config"));
    QVERIFY(!connection.isEmpty() && !online.isEmpty());
    const QJsonObject device{ { "identifiers", QJsonArray{ node } },
                              { "name", "ORVA bridge " + QSysInfo::machineHostName() },
                              { "model", "orva-mqtt" },
                              { "sw_version", ORVA_VERSION } };
    QCOMPARE(connection.value("device").toObject(), device);
    QCOMPARE(online.value("device").toObject(), device);
    const QJsonObject light = jsonObject(
            m_peer->waitFor(m_discoveryPrefix + "/light/" + m_prefix + "_stage1/light/config"));
    QCOMPARE(light.value("device").toObject().value("via_device").toString(), node);

    // What Home Assistant would show, read from the topics the entities name.
    const QString connectionTopic = connection.value("state_topic").toString();
    QVERIFY(!connection.contains("availability"));
    QCOMPARE(connectionTopic, bridgeAvailability());
    const QString onlineTopic = online.value("state_topic").toString();
    const auto controllersOnline = [&online](const QByteArray &payload) {
        const QString key
                = online.value("value_template").toString().section('.', 1).section(' ', 0, 0);
        return jsonObject(payload).value(key).toInt(-1);
    };
    QVERIFY(!m_peer->waitFor(connectionTopic, 0, connection.value("payload_on").toString().toUtf8())
                     .isEmpty());
    QVERIFY(!m_peer->waitFor(onlineTopic, 0, [&](const QByteArray &p) {
                       return controllersOnline(p) == 2;
                   }).isEmpty());
    int mark = m_peer->size();
    delete m_devices.takeLast();
    QVERIFY2(!m_peer->waitFor(onlineTopic, mark,
                              [&](const QByteArray &p) { return controllersOnline(p) == 1; })
                      .isEmpty(),
             qPrintable(bridgeErrors()));

    mark = m_peer->size();
    sendSignal(signal);
    QVERIFY(m_bridge.waitForFinished(5000));
    QVERIFY(!m_peer->waitFor(connectionTopic, mark,
                             connection.value("payload_off").toString().toUtf8())
                     .isEmpty());
    // The controllers' count is unknown now, not a number from the past.
    const QJsonArray bridgeOnly{ QJsonObject{ { "topic", bridgeAvailability() } } };
    QCOMPARE(online.value("availability").toArray(), bridgeOnly);
}

// The bridge's own entities are in its record like its controllers': a
// bridge started without discovery empties them.
void tst_Mqtt::bridgeEntitiesFollowDiscovery()
{
    startDevices(1);
    startBridge();
    QVERIFY2(!waitForStart().isEmpty(), qPrintable(bridgeErrors()));
    const QString node = m_prefix + "-bridge_" + m_clientId;
    const QStringList configs{ m_discoveryPrefix + "/binary_sensor/" + node + "/connection/config",
                               m_discoveryPrefix + "/sensor/" + node
                                       + "/controllers_online/config" };
    for (const QString &config : configs)
        QVERIFY(!m_peer->waitFor(config).isEmpty());
    const QString records = topic("bridge/" + m_clientId + "/discovery");
    QVERIFY(!m_peer->waitFor(records, 0, [&configs](const QByteArray &p) {
                       return jsonObject(p).value("bridge").toObject().value("configs")
                               == QJsonArray::fromStringList(configs);
                   }).isEmpty());
    sendSignal(SIGTERM);
    QVERIFY(m_bridge.waitForFinished(5000));

    const int mark = m_peer->size();
    startBridge({ "--no-discovery" });
    for (const QString &config : configs)
        QTRY_COMPARE_WITH_TIMEOUT(m_peer->payloads(config, mark), QList<QByteArray>{ QByteArray() },
                                  5000);
    QVERIFY(!m_peer->waitFor(records, mark, [](const QByteArray &p) {
                       return jsonObject(p).value("bridge").toObject().value("configs")
                               == QJsonArray();
                   }).isEmpty());
}

// Each save this bridge makes to a controller's EEPROM counts once; a save
// of what is stored already is no write and does not, neither at once nor
// when the pace of saves would let it through.
void tst_Mqtt::eepromWrites()
{
    startDevices(1);
    startBridge();
    QVERIFY2(!waitForStart().isEmpty(), qPrintable(bridgeErrors()));
    const QString diagnostics = topic("stage1/diagnostics");
    const auto writes = [](int count) {
        return [count](const QByteArray &p) {
            return jsonObject(p).value("eeprom_writes").toInt(-1) == count;
        };
    };
    QVERIFY(!m_peer->waitFor(diagnostics, 0, writes(0)).isEmpty());
    const QString save = QStringLiteral("A5 5A FF C2");
    QDeadlineTimer heldSaveDue;
    for (int count = 1; count <= 2; ++count) {
        const int mark = m_peer->size();
        m_peer->publish(
                topic("stage1/set"),
                QStringLiteral(R"({"brightness":%1,"command":"save"})").arg(count).toUtf8());
        // Saves come at most once a save interval.
        QVERIFY2(!m_peer->waitFor(diagnostics, mark, writes(count), 15000).isEmpty(),
                 qPrintable(bridgeErrors()));
        // Counted as it goes out: the device may see it a moment later.
        QTRY_COMPARE_WITH_TIMEOUT(m_devices[0]->frames().count(save), count, 5000);
        heldSaveDue.setRemainingTime(shortPaceMs("save-interval-ms") * 5 / 4);
    }
    const int mark = m_peer->size();
    m_peer->publish(topic("stage1/set"), R"({"command":"save"})");
    // The moment the pace would let a held save through leaves no trace to
    // wait for, so the marker goes after it.
    QTest::qWait(int(heldSaveDue.remainingTime()));
    const Marked marked = waitForMarker(mark);
    QVERIFY2(marked.seen, qPrintable(bridgeErrors()));
    QCOMPARE(marked.frames.count(save), 2);
    QVERIFY(m_peer->payloads(diagnostics, mark).isEmpty());
}

void tst_Mqtt::lastError_data()
{
    QTest::addColumn<QString>("directory"); // of the device's link, below the test's
    QTest::addColumn<QString>("fault"); // "unplug", or the device's fault before `command`
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("writes"); // the saves counted at the end

    const QString unplugged = "the device was unplugged or the line was closed";
    QTest::newRow("unplugged") << "."
                               << "unplug" << QByteArray() << unplugged << "line_lost" << 1;
    // The cause names no port: Home Assistant takes 255 characters at most.
    QTest::newRow("unplugged, a long path")
            << QString(200, 'd') << "unplug" << QByteArray() << unplugged << "line_lost" << 1;
    // The controller has usually stored it all the same: a save sent counts.
    QTest::newRow("a save whose reply is lost")
            << "."
            << "silent on" << QByteArray(R"({"command":"save"})") << "Timeout reading data!"
            << "timeout" << 2;
    QTest::newRow("a short reply") << "."
                                   << "short 3" << QByteArray(R"({"command":"read"})")
                                   << "Configuration reply incomplete: 3 of 9 bytes received."
                                   << "short_reply" << 1;
}

// The cause of the line's last failure is there while the controller is
// offline, which is when it matters, in words and as a code that does not
// change with the language; the EEPROM writes counted so far stay.
void tst_Mqtt::lastError()
{
    QFETCH(QString, directory);
    QFETCH(QString, fault);
    QFETCH(QByteArray, command);
    QFETCH(QString, error);
    QFETCH(QString, code);
    QFETCH(int, writes);
    QVERIFY(QDir(m_links.path()).mkpath(directory));
    const QString link = m_links.filePath(directory + "/stage1");
    auto *device = new SimulatorProcess({ "--link", link, "--config", "00000000FF030001" });
    QVERIFY(device->isRunning());
    startBridge({ "--port", link });
    const QString diagnostics = topic("stage1/diagnostics");
    QVERIFY2(!m_peer->waitFor(topic("stage1/availability"), 0, "online").isEmpty(),
             qPrintable(bridgeErrors()));
    QCOMPARE(jsonObject(m_peer->waitFor(diagnostics)).value("last_error"), QJsonValue(""));
    m_peer->publish(topic("stage1/set"), R"({"command":"save"})");
    QVERIFY(!m_peer->waitFor(diagnostics, 0, [](const QByteArray &p) {
                       return jsonObject(p).value("eeprom_writes") == 1;
                   }).isEmpty());
    // A record the controller does not store yet, so that a save is sent.
    m_peer->publish(topic("stage1/set"), R"({"brightness":7})");
    QCOMPARE(device->waitForFrames(3, 5000).size(), 3);
    const int mark = m_peer->size();
    if (fault == "unplug") {
        delete device;
        device = nullptr;
    } else {
        QVERIFY(device->command(fault));
        m_peer->publish(topic("stage1/set"), command);
    }
    QVERIFY(!m_peer->waitFor(topic("stage1/availability"), mark, "offline").isEmpty());
    const QJsonObject after
            = jsonObject(m_peer->waitFor(diagnostics, mark, [](const QByteArray &p) {
                  return !jsonObject(p).value("last_error").toString().isEmpty();
              }));
    QCOMPARE(after.value("last_error").toString(), error);
    QCOMPARE(after.value("last_error_code").toString(), code);
    QCOMPARE(after.value("eeprom_writes"), QJsonValue(writes));
    // Home Assistant takes 255 characters at most, and the line told is the
    // one standard error has.
    QVERIFY2(error.size() <= 255, qPrintable(error));
    QVERIFY2(bridgeErrors().contains(error), qPrintable(bridgeErrors()));
    delete device;
}

void tst_Mqtt::identify_data()
{
    QTest::addColumn<QString>("set"); // the set topic's controller
    QTest::addColumn<bool>("thenSave");
    QTest::addColumn<bool>("shipped"); // Identify lasts the 4 s that ship, else the short pace

    // The one row in the project that runs Identify for its real length.
    QTest::newRow("alone, the 4 s that ship") << "stage1" << false << true;
    QTest::newRow("on the fleet topic") << "all" << false << false;
    QTest::newRow("a save during it stores the record before") << "stage1" << true << false;
}

// Identify flashes the whole strip in white for a few seconds, then puts
// back exactly the record it held; it publishes no state, let alone OFF.
void tst_Mqtt::identify()
{
    QFETCH(QString, set);
    QFETCH(bool, thenSave);
    QFETCH(bool, shipped);
    const QString before = "A5 5A FF C0 05 10 20 30 80 0A 01 3C";
    const QString white = "A5 5A FF C0 01 FF FF FF FF 0A 01 3C";
    const QString dark = "A5 5A FF C0 01 FF FF FF 00 0A 01 3C";
    const QString save = "A5 5A FF C2";
    startDevices(1, QStringLiteral("05102030800A013C"));
    startBridge({}, shipped ? QStringList{ "identify-ms" } : QStringList());
    const QByteArray start = waitForStart();
    QVERIFY2(!start.isEmpty(), qPrintable(bridgeErrors()));
    const int mark = m_peer->size();
    m_peer->publish(topic(set + "/set"), R"({"command":"identify"})");
    if (thenSave)
        m_peer->publish(topic("stage1/set"), R"({"command":"save"})");
    // White and dark for half a second each, then the record from before.
    const int length = shipped ? 4000 : shortPaceMs("identify-ms");
    const int count = length / 500 + 1 + (thenSave ? 1 : 0);
    QStringList frames = m_devices[0]->waitForFrames(count + 1, 15000).mid(1);
    QVERIFY2(frames.size() == count, qPrintable(frames.join('\n') + bridgeErrors()));
    if (thenSave)
        QCOMPARE(frames.takeLast(), save);
    QCOMPARE(frames.takeLast(), before);
    for (int i = 0; i < frames.size(); ++i)
        QCOMPARE(frames.at(i), i % 2 == 0 ? white : dark);
    const Marked marked = waitForMarker(mark);
    QVERIFY2(marked.seen, qPrintable(bridgeErrors()));
    QCOMPARE(marked.frames.size(), count + 1);
    // The save tells the state it leaves, which is the one from before.
    QCOMPARE(marked.states.size(), thenSave ? 1 : 0);
    for (const QByteArray &state : marked.states)
        QCOMPARE(state, start);
    QVERIFY(!bridgeErrors().contains("identify"));
}

void tst_Mqtt::animationCutShort_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("stop"); // SIGTERM; else the controller falls silent

    const QByteArray identify = R"({"command":"identify"})";
    const QByteArray flash = R"({"flash":30,"color":{"r":0,"g":0,"b":255}})";
    QTest::newRow("Identify, the controller falls silent") << identify << false;
    QTest::newRow("a flash, the controller falls silent") << flash << false;
    QTest::newRow("Identify, the bridge stops") << identify << true;
    QTest::newRow("a flash, the bridge stops") << flash << true;
}

// Identify and a flash are on their way back to a record, and that record
// is what the light ends at and what Home Assistant is told, whatever
// interrupts them: a controller that stops answering gets it back when it
// answers again, and a bridge that stops writes it before it goes.
void tst_Mqtt::animationCutShort()
{
    QFETCH(QByteArray, payload);
    QFETCH(bool, stop);
    const QString before = "A5 5A FF C0 05 10 20 30 80 0A 01 3C";
    startDevices(1, QStringLiteral("05102030800A013C"));
    startBridge({ "--identify-ms", "60000" });
    const QByteArray start = waitForStart();
    QVERIFY2(!start.isEmpty(), qPrintable(bridgeErrors()));
    const QString state = topic("stage1/state");
    const QString availability = topic("stage1/availability");
    int mark = m_peer->size();
    m_peer->publish(topic("stage1/set"), payload);
    QVERIFY(framesAfterStart(0, 1).first() != before);
    QList<QByteArray> states;
    if (stop) {
        sendSignal(SIGTERM);
        QVERIFY(m_bridge.waitForFinished(10000));
        QCOMPARE(m_bridge.exitCode(), 0);
        QVERIFY(!m_peer->waitFor(availability, mark, "offline").isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(m_devices[0]->frames().last(), before, 5000);
        states = m_peer->payloads(state, mark);
    } else {
        QVERIFY(m_devices[0]->command(QStringLiteral("silent on")));
        QVERIFY(!m_peer->waitFor(availability, mark, "offline").isEmpty());
        QVERIFY(!m_peer->waitFor(state, mark).isEmpty());
        QVERIFY(m_devices[0]->command(QStringLiteral("silent off")));
        QVERIFY(!m_peer->waitFor(availability, mark, "online").isEmpty());
        const Marked marked = waitForMarker(mark);
        QVERIFY2(marked.seen, qPrintable(bridgeErrors()));
        QCOMPARE(marked.frames.last(), before);
        states = marked.states;
    }
    // The state while away, and the one told when back or on the way out.
    QVERIFY2(states.size() >= (stop ? 1 : 2), qPrintable(bridgeErrors()));
    for (const QByteArray &told : states)
        QCOMPARE(told, start);
}

// Identify pressed during a slow fade (a sunrise) does not stop the fade
// where it was: the light goes on to the fade's target, which stays the
// state throughout.
void tst_Mqtt::identifyDuringFade()
{
    const QString target = "A5 5A FF C0 01 00 00 00 00 03 00 01";
    startDevices(1, QStringLiteral("01000000C8030001"));
    startBridge();
    QVERIFY2(!waitForStart().isEmpty(), qPrintable(bridgeErrors()));
    const QString state = topic("stage1/state");
    const int mark = m_peer->size();
    m_peer->publish(topic("stage1/set"), R"({"brightness":0,"transition":60})");
    const QByteArray faded = m_peer->waitFor(state, mark);
    QCOMPARE(jsonObject(faded).value("brightness"), QJsonValue(0));
    QCOMPARE(framesAfterStart(0, 1).size(), 1);
    m_peer->publish(topic("stage1/set"), R"({"command":"identify"})");
    // White first: the strip shows a frame of the fade.
    QTRY_VERIFY_WITH_TIMEOUT(m_devices[0]->frames().contains("A5 5A FF C0 01 FF FF FF FF 03 00 01"),
                             5000);
    QTRY_COMPARE_WITH_TIMEOUT(m_devices[0]->frames().last(), target, 10000);
    const Marked marked = waitForMarker(mark);
    QVERIFY2(marked.seen, qPrintable(bridgeErrors()));
    QCOMPARE(marked.frames.last(), target);
    QCOMPARE(marked.states, QList<QByteArray>{ faded });
}

// Restarted with one controller of two, the bridge empties the other's
// retained configurations and any of its own it no longer makes; another
// bridge's, and those it still makes, stay.
void tst_Mqtt::discoveryRemoval()
{
    const auto configs = [this](const QString &id) {
        QStringList topics;
        for (const char *path :
             { "light/NODE/light", "number/NODE/speed", "number/NODE/leds",
               "select/NODE/color_order", "button/NODE/save", "button/NODE/run",
               "button/NODE/identify", "sensor/NODE/eeprom_writes", "sensor/NODE/last_error" })
            topics << m_discoveryPrefix + '/'
                            + QString::fromLatin1(path).replace("NODE", m_prefix + '_' + id)
                            + "/config";
        return topics;
    };
    const auto publishedBy = [this](const QString &clientId) {
        return QJsonDocument(
                       QJsonObject{ { "availability",
                                      QJsonArray{ QJsonObject{ { "topic",
                                                                 topic("bridge/" + clientId
                                                                       + "/availability") } } } } })
                .toJson(QJsonDocument::Compact);
    };
    startDevices(2);
    startBridge();
    QVERIFY2(!waitForStart(0).isEmpty() && !waitForStart(1).isEmpty(), qPrintable(bridgeErrors()));
    for (const QString &config : configs("stage1") + configs("stage2"))
        QVERIFY2(!m_peer->waitFor(config).isEmpty(), qPrintable(config));
    const QString foreign = configs("elsewhere").first();
    const QString dropped = m_discoveryPrefix + "/button/" + m_prefix + "_stage1/old/config";
    m_peer->publish(foreign, publishedBy("another"), true);
    m_peer->publish(dropped, publishedBy(m_clientId), true);
    QVERIFY(!m_peer->waitFor(dropped).isEmpty());
    // The bridge's record of what it published, changed as an earlier version
    // that still made the dropped entity would have left it.
    const QString records = topic("bridge/" + m_clientId + "/discovery");
    QJsonObject recorded = jsonObject(m_peer->waitFor(records));
    sendSignal(SIGTERM);
    QVERIFY(m_bridge.waitForFinished(5000));
    QJsonObject controllers = recorded.value("controllers").toObject();
    QJsonObject stage1 = controllers.value("stage1").toObject();
    QVERIFY2(stage1.value("configs").toArray().size() == 9,
             qPrintable(QJsonDocument(recorded).toJson()));
    QVERIFY(controllers.contains("stage2"));
    QJsonArray stage1Configs = stage1.value("configs").toArray();
    stage1Configs.append(dropped);
    stage1.insert("configs", stage1Configs);
    controllers.insert("stage1", stage1);
    recorded.insert("controllers", controllers);
    m_peer->publish(records, QJsonDocument(recorded).toJson(QJsonDocument::Compact), true);
    QVERIFY(!m_peer->waitFor(records, 0, [&dropped](const QByteArray &p) {
                       return p.contains(dropped.toUtf8());
                   }).isEmpty());

    const int mark = m_peer->size();
    delete m_devices.takeLast();
    startBridge();
    const QStringList removed = configs("stage2") << dropped;
    for (const QString &config : removed)
        QTRY_COMPARE_WITH_TIMEOUT(m_peer->payloads(config, mark), QList<QByteArray>{ QByteArray() },
                                  5000);
    // The sweep is over once the bridge has published its configurations.
    for (const QString &config : configs("stage1")) {
        QVERIFY(!m_peer->waitFor(config, mark).isEmpty());
        QVERIFY2(!m_peer->payloads(config, mark).contains(QByteArray()), qPrintable(config));
    }
    // The record no longer holds what was emptied; it goes out at the end of
    // the sweep, after everything the sweep empties.
    const QJsonObject now = jsonObject(m_peer->waitFor(records, mark));
    QVERIFY(!now.value("controllers").toObject().contains("stage2"));
    QCOMPARE(now.value("controllers")
                     .toObject()
                     .value("stage1")
                     .toObject()
                     .value("configs")
                     .toArray()
                     .size(),
             9);
    QVERIFY(m_peer->payloads(foreign, mark).isEmpty());
}

void tst_Mqtt::strangeRecord_data()
{
    QTest::addColumn<QJsonValue>("config"); // "@" stands for the discovery prefix
    QTest::addColumn<bool>("foreign"); // the topic holds another bridge's configuration
    QTest::newRow("a wildcard") << QJsonValue("@/light/+/light/config") << false;
    QTest::newRow("a number") << QJsonValue(5) << false;
    QTest::newRow("an empty string") << QJsonValue("") << false;
    QTest::newRow("another bridge's configuration")
            << QJsonValue("@/light/other_gone/light/config") << true;
}

// The bridge's record on the broker, as anyone may have left it, names a
// controller that is gone and, among its configurations, something the
// bridge cannot have published: the bridge says so once, touches nothing
// of it, stays connected and empties the rest.
void tst_Mqtt::strangeRecord()
{
    QFETCH(QJsonValue, config);
    QFETCH(bool, foreign);
    if (config.isString())
        config = config.toString().replace('@', m_discoveryPrefix);
    const QString records = topic("bridge/" + m_clientId + "/discovery");
    const QByteArray record
            = QJsonDocument(
                      QJsonObject{ { "host", defaultClientId() },
                                   { "controllers",
                                     QJsonObject{ { "gone",
                                                    QJsonObject{ { "port", "/dev/gone" },
                                                                 { "configs",
                                                                   QJsonArray{ config } } } } } } })
                      .toJson(QJsonDocument::Compact);
    const QByteArray foreignPayload = R"({"name":"another bridge's"})";
    if (foreign)
        m_peer->publish(config.toString(), foreignPayload, true);
    m_peer->publish(records, record, true);
    QVERIFY(!m_peer->waitFor(records, 0, record).isEmpty());
    m_peer->publish(topic("gone/availability"), "offline", true);
    QVERIFY(!m_peer->waitFor(topic("gone/availability"), 0, "offline").isEmpty());

    const int mark = m_peer->size();
    startDevices(1);
    startBridge();
    QVERIFY2(!waitForStart().isEmpty(), qPrintable(bridgeErrors()));
    QTRY_VERIFY2_WITH_TIMEOUT(
            m_peer->payloads(topic("gone/availability"), mark).contains(QByteArray()),
            qPrintable(bridgeErrors()), 5000);
    QVERIFY(!m_peer->waitFor(records, mark, [](const QByteArray &p) {
                       return jsonObject(p).value("controllers").toObject().keys()
                               == QStringList{ "stage1" };
                   }).isEmpty());
    // Had the broker dropped the connection the sweep ended on, the bridge
    // would have said so before a command came through on the next.
    m_peer->publish(topic("stage1/set"), R"({"brightness":4})");
    QCOMPARE(framesAfterStart(0, 1), QStringList{ "A5 5A FF C0 00 00 00 00 04 03 00 01" });
    const QString errors = bridgeErrors();
    QCOMPARE(errors.count("connected to the broker"), 1);
    QVERIFY2(!errors.contains("lost the broker"), qPrintable(errors));
    QCOMPARE(errors.count("ignoring 1 entry"), 1);
    QVERIFY2(!errors.contains("removing the discovery configuration"), qPrintable(errors));
    if (foreign)
        QVERIFY(m_peer->payloads(config.toString(), mark).isEmpty());
}

void tst_Mqtt::othersRecord_data()
{
    QTest::addColumn<QString>("host"); // of the record; "@": this one's, empty: none
    QTest::addColumn<QString>("leftAlone"); // why, as the bridge tells it; empty: emptied

    QTest::newRow("this host's: a controller no port names is emptied") << "@" << QString();
    QTest::newRow("another host's: left alone")
            << "orva-mqtt-0123456789ab"
            << "written by a bridge on another host (\"orva-mqtt-0123456789ab\"); left alone";
    QTest::newRow("an older bridge's, naming a port not given: left alone")
            << QString() << "it names \"/dev/gone\", which this bridge was not given; left alone";
}

// A bridge empties what its record names only with proof that the record
// is its own: the same client id may be in use on another host, and the
// record is that bridge's then.
void tst_Mqtt::othersRecord()
{
    QFETCH(QString, host);
    QFETCH(QString, leftAlone);
    const QString records = topic("bridge/" + m_clientId + "/discovery");
    QJsonObject record{
        { "controllers",
          QJsonObject{ { "gone",
                         QJsonObject{ { "port", "/dev/gone" }, { "configs", QJsonArray() } } } } }
    };
    if (!host.isEmpty())
        record.insert("host", host == "@" ? defaultClientId() : host);
    const QByteArray payload = QJsonDocument(record).toJson(QJsonDocument::Compact);
    m_peer->publish(records, payload, true);
    m_peer->publish(topic("gone/availability"), "offline", true);
    QVERIFY(!m_peer->waitFor(topic("gone/availability"), 0, "offline").isEmpty());
    QVERIFY(!m_peer->waitFor(records, 0, payload).isEmpty());

    const int mark = m_peer->size();
    startDevices(1);
    startBridge();
    QVERIFY2(!waitForStart().isEmpty(), qPrintable(bridgeErrors()));
    // The record it publishes itself names this host and what it serves.
    const QJsonObject own = jsonObject(m_peer->waitFor(records, mark));
    QCOMPARE(own.value("host").toString(), defaultClientId());
    QCOMPARE(own.value("controllers").toObject().keys(), QStringList{ "stage1" });
    const Marked marked = waitForMarker(mark);
    QVERIFY2(marked.seen, qPrintable(bridgeErrors()));
    const bool emptied = m_peer->payloads(topic("gone/availability"), mark).contains(QByteArray());
    QCOMPARE(emptied, leftAlone.isEmpty());
    const QString errors = bridgeErrors();
    if (!leftAlone.isEmpty())
        QVERIFY2(errors.contains(records + ": " + leftAlone), qPrintable(errors));
    else
        QVERIFY2(!errors.contains("left alone"), qPrintable(errors));
}

void tst_Mqtt::commands_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QStringList>("frames"); // after the GET_CFG of the start

    // The device starts as "red wave", colour 102030, brightness 128, speed
    // 10, GRB, 60 LEDs.
    QTest::newRow("colour selects fixed color")
            << QByteArray(R"({"state":"ON","color":{"r":255,"g":0,"b":10}})")
            << QStringList{ "A5 5A FF C0 01 FF 00 0A 80 0A 01 3C" };
    QTest::newRow("effect and colour")
            << QByteArray(R"({"effect":"blob","color":{"r":1,"g":2,"b":3}})")
            << QStringList{ "A5 5A FF C0 07 01 02 03 80 0A 01 3C" };
    QTest::newRow("effect any case") << QByteArray(R"({"effect":"Glitter White"})")
                                     << QStringList{ "A5 5A FF C0 09 10 20 30 80 0A 01 3C" };
    QTest::newRow("brightness") << QByteArray(R"({"brightness":7})")
                                << QStringList{ "A5 5A FF C0 05 10 20 30 07 0A 01 3C" };
    QTest::newRow("off") << QByteArray(R"({"state":"OFF"})")
                         << QStringList{ "A5 5A FF C0 05 10 20 30 00 0A 01 3C" };
    QTest::newRow("on while on") << QByteArray(R"({"state":"ON"})")
                                 << QStringList{ "A5 5A FF C0 05 10 20 30 80 0A 01 3C" };
    QTest::newRow("config numbers and names")
            << QByteArray(R"({"config":{"speed":200,"leds":"12","colorOrderName":"BGR",)"
                          R"("program":"fire"}})")
            << QStringList{ "A5 5A FF C0 0B 10 20 30 80 C8 03 0C" };
    QTest::newRow("config colour") << QByteArray(R"({"config":{"color":"#0a0B0c"}})")
                                   << QStringList{ "A5 5A FF C0 05 0A 0B 0C 80 0A 01 3C" };
    QTest::newRow("save") << QByteArray(R"({"command":"save"})") << QStringList{ "A5 5A FF C2" };
    QTest::newRow("run reads back")
            << QByteArray(R"({"command":"run"})") << QStringList{ "A5 5A FF C3", "A5 5A FF C1" };
    QTest::newRow("read") << QByteArray(R"({"command":"read"})") << QStringList{ "A5 5A FF C1" };
    QTest::newRow("set, then save")
            << QByteArray(R"({"brightness":255,"command":"save"})")
            << QStringList{ "A5 5A FF C0 05 10 20 30 FF 0A 01 3C", "A5 5A FF C2" };
}

// The frames each command gives, and the state published from the record
// the controller answered to.
void tst_Mqtt::commands()
{
    QFETCH(QByteArray, payload);
    QFETCH(QStringList, frames);
    startDevices(1, QStringLiteral("05102030800A013C"));
    startBridge();
    QVERIFY2(!waitForStart().isEmpty(), qPrintable(bridgeErrors()));
    const int mark = m_peer->size();
    m_peer->publish(topic("stage1/set"), payload);
    QCOMPARE(framesAfterStart(0, frames.size()), frames);

    Orva::Config expected = recordOf(QStringLiteral("A5 5A FF C0 05 10 20 30 80 0A 01 3C"));
    for (const QString &frame : frames) {
        if (frame.startsWith(QLatin1String("A5 5A FF C0")))
            expected = recordOf(frame);
    }
    QVERIFY2(waitForRecord(mark, expected), qPrintable(bridgeErrors()));
    const Marked marked = waitForMarker(mark);
    QVERIFY2(marked.seen, qPrintable(bridgeErrors()));
    QCOMPARE(marked.frames.size(), frames.size() + 1);
}

// One message on the fleet topic reaches every controller.
void tst_Mqtt::fleetTopic()
{
    startDevices(3);
    startBridge();
    for (int i = 0; i < 3; ++i)
        QVERIFY2(!waitForStart(i).isEmpty(), qPrintable(bridgeErrors()));
    m_peer->publish(topic("all/set"), R"({"effect":"fire","brightness":100})");
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(framesAfterStart(i, 1), QStringList{ "A5 5A FF C0 0B 00 00 00 64 03 00 01" });
        QVERIFY(!m_peer->waitFor(topic(QStringLiteral("stage%1/state").arg(i + 1)), 0,
                                 [](const QByteArray &p) {
                                     return jsonObject(p).value("effect") == "fire";
                                 })
                         .isEmpty());
    }
}

void tst_Mqtt::offRemembersBrightness_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<QList<QByteArray>>("payloads");
    QTest::addColumn<QList<int>>("brightness"); // in each SET_CFG

    QTest::newRow("off, on") << "01FFFFFF4D030001"
                             << QList<QByteArray>{ R"({"state":"OFF"})", R"({"state":"ON"})" }
                             << QList<int>{ 0, 77 };
    QTest::newRow("off twice keeps the first")
            << "01FFFFFF4D030001"
            << QList<QByteArray>{ R"({"state":"OFF"})", R"({"state":"OFF"})", R"({"state":"ON"})" }
            << QList<int>{ 0, 0, 77 };
    QTest::newRow("on with brightness")
            << "01FFFFFF4D030001"
            << QList<QByteArray>{ R"({"state":"OFF"})", R"({"state":"ON","brightness":9})" }
            << QList<int>{ 0, 9 };
    QTest::newRow("nothing known")
            << "01FFFFFF00030001" << QList<QByteArray>{ R"({"state":"ON"})" } << QList<int>{ 255 };
}

void tst_Mqtt::offRemembersBrightness()
{
    QFETCH(QString, record);
    QFETCH(QList<QByteArray>, payloads);
    QFETCH(QList<int>, brightness);
    startDevices(1, record);
    startBridge();
    QVERIFY2(!waitForStart().isEmpty(), qPrintable(bridgeErrors()));
    for (int i = 0; i < payloads.size(); ++i) {
        m_peer->publish(topic("stage1/set"), payloads[i]);
        // One at a time, so that nothing is merged.
        const QStringList frames = framesAfterStart(0, i + 1);
        QCOMPARE(frames.size(), i + 1);
        QCOMPARE(recordOf(frames.last()).brightness, brightness[i]);
    }
}

void tst_Mqtt::transitions_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("last"); // the target, exactly
    // Enough frames to show steps, however slow the machine; how many a
    // second the bridge reaches is orva-bench-mqtt's figure.
    QTest::addColumn<int>("minimumFrames");
    QTest::addColumn<int>("maximumFrames");

    QTest::newRow("brightness up, 2 s")
            << "01FFFFFF00030001" << QByteArray(R"({"state":"ON","brightness":255,"transition":2})")
            << "A5 5A FF C0 01 FF FF FF FF 03 00 01" << 4 << 255;
    QTest::newRow("colour and effect, 1.5 s")
            << "05000000FF030001"
            << QByteArray(R"({"color":{"r":200,"g":100,"b":50},"transition":1.5})")
            << "A5 5A FF C0 01 C8 64 32 FF 03 00 01" << 3 << 200;
    QTest::newRow("off fades to dark")
            << "01FFFFFF4D030001" << QByteArray(R"({"state":"OFF","transition":1})")
            << "A5 5A FF C0 01 FF FF FF 00 03 00 01" << 3 << 77;
    QTest::newRow("a fraction of a second")
            << "01FFFFFF00030001" << QByteArray(R"({"brightness":10,"transition":0.25})")
            << "A5 5A FF C0 01 FF FF FF 0A 03 00 01" << 1 << 10;
    QTest::newRow("zero is at once")
            << "01FFFFFF00030001" << QByteArray(R"({"brightness":10,"transition":0})")
            << "A5 5A FF C0 01 FF FF FF 0A 03 00 01" << 1 << 1;
}

// Home Assistant's transitions: brightness and colour move step by step
// from where the light is to the target, each channel one way only, every
// other field the target's from the first frame, the last frame the target.
void tst_Mqtt::transitions()
{
    QFETCH(QString, record);
    QFETCH(QByteArray, payload);
    QFETCH(QString, last);
    QFETCH(int, minimumFrames);
    QFETCH(int, maximumFrames);
    startDevices(1, record);
    startBridge();
    QVERIFY2(!waitForStart().isEmpty(), qPrintable(bridgeErrors()));
    const int mark = m_peer->size();
    m_peer->publish(topic("stage1/set"), payload);
    QTRY_COMPARE_WITH_TIMEOUT(m_devices[0]->frames().last(), last, 5000);
    const Orva::Config to = recordOf(last);
    QVERIFY(waitForRecord(mark, to));
    const Marked marked = waitForMarker(mark);
    QVERIFY2(marked.seen, qPrintable(bridgeErrors()));
    const QStringList frames = marked.frames.mid(1);
    QVERIFY2(frames.size() >= minimumFrames && frames.size() <= maximumFrames,
             qPrintable(frames.join('\n')));
    QCOMPARE(frames.last(), last);

    Orva::Config from;
    Orva::decodeRecord(QByteArray::fromHex(record.toLatin1()), &from);
    Orva::Config previous = from;
    for (const QString &frame : frames) {
        Orva::Config step = recordOf(frame);
        for (int Orva::Config::*field : { &Orva::Config::brightness, &Orva::Config::red,
                                          &Orva::Config::green, &Orva::Config::blue }) {
            const int direction = to.*field - from.*field;
            const int moved = step.*field - previous.*field;
            QVERIFY2(moved * direction >= 0 && qAbs(moved) <= qAbs(direction), qPrintable(frame));
            previous.*field = step.*field;
            step.*field = to.*field;
        }
        QCOMPARE(step, to);
    }
}

// OFF with a transition fades to dark, ON with one brings back the
// brightness from before; a newer command ends a fade where the light is.
void tst_Mqtt::transitionsInTurn()
{
    startDevices(1, QStringLiteral("01FFFFFF4D030001"));
    startBridge();
    QVERIFY2(!waitForStart().isEmpty(), qPrintable(bridgeErrors()));
    const auto lastBrightness
            = [this] { return recordOf(m_devices[0]->frames().last()).brightness; };
    m_peer->publish(topic("stage1/set"), R"({"state":"OFF","transition":0.5})");
    QTRY_COMPARE_WITH_TIMEOUT(lastBrightness(), 0, 3000);
    m_peer->publish(topic("stage1/set"), R"({"state":"ON","transition":0.5})");
    QTRY_COMPARE_WITH_TIMEOUT(lastBrightness(), 77, 3000);

    m_peer->publish(topic("stage1/set"), R"({"brightness":255,"transition":20})");
    QTRY_VERIFY_WITH_TIMEOUT(lastBrightness() > 100, 5000);
    m_peer->publish(topic("stage1/set"), R"({"color":{"r":1,"g":2,"b":3}})");
    QTRY_COMPARE_WITH_TIMEOUT(recordOf(m_devices[0]->frames().last()).red, 1, 3000);
    const int frames = m_devices[0]->frames().size();
    const Orva::Config stopped = recordOf(m_devices[0]->frames().last());
    QVERIFY2(stopped.brightness > 100 && stopped.brightness < 255,
             qPrintable(QString::number(stopped.brightness)));
    QCOMPARE(stopped.green, 2);
    const Marked marked = waitForMarker(m_peer->size());
    QVERIFY2(marked.seen, qPrintable(bridgeErrors()));
    QCOMPARE(marked.frames.size(), frames);
}

void tst_Mqtt::flash_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QStringList>("frames");

    // Lit: dark first; then back to exactly what was there.
    QTest::newRow("lit, 2 s") << "05102030800A013C" << QByteArray(R"({"state":"ON","flash":2})")
                              << QStringList{ "A5 5A FF C0 05 10 20 30 00 0A 01 3C",
                                              "A5 5A FF C0 05 10 20 30 80 0A 01 3C",
                                              "A5 5A FF C0 05 10 20 30 00 0A 01 3C",
                                              "A5 5A FF C0 05 10 20 30 80 0A 01 3C" };
    // Dark, with a colour: the colour lights up first; then dark in the
    // colour from before.
    QTest::newRow("dark, short, red")
            << "01FFFFFF00030001"
            << QByteArray(R"({"flash":"short","color":{"r":255,"g":0,"b":0}})")
            << QStringList{ "A5 5A FF C0 01 FF 00 00 FF 03 00 01",
                            "A5 5A FF C0 01 FF 00 00 00 03 00 01",
                            "A5 5A FF C0 01 FF 00 00 FF 03 00 01",
                            "A5 5A FF C0 01 FF 00 00 00 03 00 01",
                            "A5 5A FF C0 01 FF FF FF 00 03 00 01" };
}

// A flash alternates every half second for the time asked and puts the
// light back as it was.
void tst_Mqtt::flash()
{
    QFETCH(QString, record);
    QFETCH(QByteArray, payload);
    QFETCH(QStringList, frames);
    startDevices(1, record);
    startBridge();
    QVERIFY2(!waitForStart().isEmpty(), qPrintable(bridgeErrors()));
    const QDeadlineTimer end(2000); // of either row's flash
    m_peer->publish(topic("stage1/set"), payload);
    QCOMPARE(framesAfterStart(0, frames.size()), frames);
    // A flash of a lit light ends on the record it shows and sends nothing.
    QTest::qWait(int(end.remainingTime()));
    const Marked marked = waitForMarker(m_peer->size());
    QVERIFY2(marked.seen, qPrintable(bridgeErrors()));
    QCOMPARE(marked.frames.mid(1), frames);
}

// A newer command ends a flash, in whichever half it comes: what was there
// before, with the newer command's fields, goes out in one frame, and
// nothing follows.
void tst_Mqtt::flashEndedByNewerCommand()
{
    const QString lit = "A5 5A FF C0 01 01 02 03 80 0A 01 3C";
    const QString dark = "A5 5A FF C0 01 01 02 03 00 0A 01 3C";
    const QString after = "A5 5A FF C0 05 10 20 30 80 63 01 3C";
    startDevices(1, QStringLiteral("05102030800A013C"));
    startBridge();
    QVERIFY2(!waitForStart().isEmpty(), qPrintable(bridgeErrors()));
    m_peer->publish(topic("stage1/set"), R"({"flash":10,"color":{"r":1,"g":2,"b":3}})");
    QCOMPARE(framesAfterStart(0, 1), QStringList(lit));
    m_peer->publish(topic("stage1/set"), R"({"config":{"speed":99}})");
    QTRY_COMPARE_WITH_TIMEOUT(m_devices[0]->frames().last(), after, 5000);
    const Marked marked = waitForMarker(m_peer->size());
    QVERIFY2(marked.seen, qPrintable(bridgeErrors()));
    QStringList frames = marked.frames.mid(1);
    QCOMPARE(frames.takeLast(), after);
    for (const QString &frame : std::as_const(frames))
        QVERIFY2(frame == lit || frame == dark, qPrintable(frame));
}

// A flood against a slow controller: few exchanges, and the last record is
// every command applied in order.
void tst_Mqtt::floodIsMerged()
{
    startDevices(1);
    startBridge();
    QVERIFY2(!waitForStart().isEmpty(), qPrintable(bridgeErrors()));
    QVERIFY(m_devices[0]->command(QStringLiteral("delay 100")));
    const int count = 500;
    Orva::Config expected;
    Orva::decodeRecord(QByteArray::fromHex("00000000FF030001"), &expected);
    for (int i = 0; i < count; ++i) {
        QByteArray payload;
        switch (i % 4) {
        case 0:
            payload = QStringLiteral(R"({"brightness":%1})").arg(i % 256).toUtf8();
            expected.brightness = i % 256;
            break;
        case 1:
            payload = QStringLiteral(R"({"config":{"speed":%1}})").arg(i % 200 + 3).toUtf8();
            expected.speed = i % 200 + 3;
            break;
        case 2:
            payload = QStringLiteral(R"({"color":{"r":%1,"g":1,"b":2}})").arg(i % 256).toUtf8();
            expected.program = 1;
            expected.red = i % 256;
            expected.green = 1;
            expected.blue = 2;
            break;
        default:
            payload = QStringLiteral(R"({"effect":"%1"})")
                              .arg(QLatin1String(Orva::programNames[i % Orva::programCount]))
                              .toUtf8();
            expected.program = i % Orva::programCount;
        }
        m_peer->publish(topic("stage1/set"), payload);
    }
    QVERIFY2(waitForRecord(0, expected, 20000), qPrintable(bridgeErrors()));
    const QStringList frames = m_devices[0]->frames().mid(1);
    QVERIFY2(frames.size() < count / 10, qPrintable(QString::number(frames.size())));
    QCOMPARE(recordOf(frames.last()), expected);
}

void tst_Mqtt::badInput_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("message");

    QTest::newRow("not JSON") << QByteArray("ON") << "not JSON";
    QTest::newRow("array") << QByteArray("[1]") << "not a JSON object";
    QTest::newRow("empty object") << QByteArray("{}") << "empty command";
    QTest::newRow("unknown key") << QByteArray(R"({"blink":"long"})") << "unknown key";
    // A key that would print a line of its own, forged as the bridge's.
    QTest::newRow("forged line")
            << QByteArray(R"({"x\norva-mqtt: connected to the broker evil.example":1})")
            << R"(unknown key "x\u000aorva-mqtt: connected to the broker evil.example")";
    QTest::newRow("long key") << "{\"" + QByteArray(5000, 'k') + "\":1}"
                              << "\"" + QString(64, 'k') + "\"... (5000 characters)";
    QTest::newRow("valid part, invalid part")
            << QByteArray(R"({"brightness":3,"effect":"strobe"})") << "\"effect\"";
    QTest::newRow("over 64 KiB") << QByteArray(R"({"effect":")") + QByteArray(70000, 'x') + "\"}"
                                 << "over the limit";
    QTest::newRow("invalid UTF-8") << QByteArray("{\"effect\":\"fire\xff\"}") << "UTF-8";
}

// Nothing reaches the controller, one line tells why, the state comes again
// unchanged and the next good command works. (Every check of a message is
// in tst_mqttunits; these go through the broker.)
void tst_Mqtt::badInput()
{
    QFETCH(QByteArray, payload);
    QFETCH(QString, message);
    startDevices(1);
    startBridge();
    const QByteArray before = waitForStart();
    QVERIFY2(!before.isEmpty(), qPrintable(bridgeErrors()));
    const int mark = m_peer->size();
    m_peer->publish(topic("stage1/set"), payload);
    QCOMPARE(m_peer->waitFor(topic("stage1/state"), mark), before);
    m_peer->publish(topic("stage1/set"), R"({"brightness":1})");
    // Frames arrive in order: the first after the start is the good one's.
    QCOMPARE(framesAfterStart(0, 1), QStringList{ "A5 5A FF C0 00 00 00 00 01 03 00 01" });
    const QStringList lines = bridgeErrors().split('\n').filter(topic("stage1/set"));
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().contains(message), qPrintable(lines.first()));
    QVERIFY2(lines.first().size() < 1000, qPrintable(lines.first()));
    const QStringList all = bridgeErrors().split('\n');
    QCOMPARE(all.filter(QRegularExpression("^orva-mqtt: connected to the broker")).size(), 1);
}

// Bad commands in a flood are told once a second with a count; on the fleet
// topic they make no controller publish its state again. The one row in the
// project on the complaint window that ships.
void tst_Mqtt::badInputFlood()
{
    startDevices(2);
    startBridge({}, { "complaint-window-ms" });
    QVERIFY2(!waitForStart(0).isEmpty() && !waitForStart(1).isEmpty(), qPrintable(bridgeErrors()));
    const int mark = m_peer->size();
    for (int i = 0; i < 100; ++i) {
        m_peer->publish(topic("stage1/set"), "{}");
        m_peer->publish(topic("all/set"), "[]");
    }
    // The first of each topic at once, the rest counted, at most one line a
    // second; how the count falls into seconds depends on the machine. The
    // count of the last second comes at its end.
    for (const QString &set : { topic("stage1/set"), topic("all/set") }) {
        const auto lines = [&] { return bridgeErrors().split('\n').filter(set + ": "); };
        QTRY_COMPARE_WITH_TIMEOUT(toldOf(lines()), 100, 10000);
        QVERIFY2(lines().size() >= 2 && lines().size() <= 4, qPrintable(lines().join('\n')));
    }
    const QStringList errors = bridgeErrors().split('\n');
    QCOMPARE(errors.filter(topic("stage1/set") + ": payload is an empty command").size(), 1);
    QCOMPARE(errors.filter(topic("all/set") + ": payload is not a JSON object").size(), 1);
    const Marked first = waitForMarker(mark, 0);
    const Marked second = waitForMarker(mark, 1);
    QVERIFY2(first.seen && second.seen, qPrintable(bridgeErrors()));
    QVERIFY(!first.states.isEmpty());
    QVERIFY(second.states.isEmpty());
    QCOMPARE(first.frames.size(), 1);
    QCOMPARE(second.frames.size(), 1);
}

// A command retained by mistake is carried out when it is published, but
// not again when the broker, which keeps it on disk, comes back: one line
// says how to clear it.
void tst_Mqtt::retainedCommand()
{
    Broker broker(QStringLiteral("allow_anonymous true\npersistence true\n"
                                 "persistence_location @DIR/\nautosave_interval 1\n"
                                 "autosave_on_changes true"));
    QVERIFY(broker.start());
    Peer peer(broker.port());
    QVERIFY(peer.isReady());
    startDevices(1, QStringLiteral("01FFFFFF4D030001"));
    m_bridge.start(QStringLiteral(ORVA_MQTT_PATH),
                   QStringList{ "--broker", broker.url(), "--client-id", m_clientId,
                                "--topic-prefix", m_prefix, "--port", m_links.filePath("stage1") }
                           + shortPaces());
    QVERIFY(m_bridge.waitForStarted(5000));
    QVERIFY2(!peer.waitFor(topic("stage1/state")).isEmpty(), qPrintable(bridgeErrors()));
    const QByteArray off = R"({"state":"OFF"})";
    peer.publish(topic("stage1/set"), off, true);
    QCOMPARE(framesAfterStart(0, 1), QStringList{ "A5 5A FF C0 01 FF FF FF 00 03 00 01" });
    m_peer->publish(topic("stage1/set"), "");
    peer.publish(topic("stage1/set"), R"({"state":"ON"})");
    QCOMPARE(framesAfterStart(0, 2).last(), QStringLiteral("A5 5A FF C0 01 FF FF FF 4D 03 00 01"));

    const auto onDisk = [&broker, &off] {
        QFile database(broker.dir() + "/mosquitto.db");
        return database.open(QIODevice::ReadOnly) && database.readAll().contains(off);
    };
    QTRY_VERIFY_WITH_TIMEOUT(onDisk(), 10000); // the broker's autosave
    broker.stop();
    QVERIFY(broker.start());
    QTRY_COMPARE_WITH_TIMEOUT(bridgeErrors().count("connected to the broker"), 2, 10000);
    const QString line = m_prefix
            + "/stage1/set: a retained command is not carried out; clear it"
              " with mosquitto_pub -r -n -t "
            + m_prefix + "/stage1/set";
    QTRY_VERIFY2_WITH_TIMEOUT(bridgeErrors().contains(line), qPrintable(bridgeErrors()), 5000);
    // A read sent now comes next: nothing was carried out before it.
    peer.publish(topic("stage1/set"), R"({"command":"read"})");
    QCOMPARE(framesAfterStart(0, 3).mid(2), QStringList{ "A5 5A FF C1" });
}

// Save writes the controller's EEPROM, which wears out: a flood of saves
// stores at once and then once more at the end of the period with the
// latest record; a save of what is stored already is skipped. The one row
// in the project on the save interval that ships.
void tst_Mqtt::saveFlood()
{
    startDevices(2);
    startBridge({}, { "save-interval-ms" });
    QVERIFY2(!waitForStart(0).isEmpty() && !waitForStart(1).isEmpty(), qPrintable(bridgeErrors()));
    for (int i = 0; i < 200; ++i) {
        m_peer->publish(topic("all/set"), R"({"command":"save"})");
        if (i % 20 == 0)
            m_peer->publish(topic("all/set"),
                            QStringLiteral(R"({"brightness":%1})").arg(i + 1).toUtf8());
    }
    const QString save = QStringLiteral("A5 5A FF C2");
    const QString latest = QStringLiteral("A5 5A FF C0 00 00 00 00 B5 03 00 01"); // 181
    for (SimulatorProcess *device : std::as_const(m_devices))
        QTRY_VERIFY2_WITH_TIMEOUT(device->frames().contains(latest),
                                  qPrintable(device->frames().join('\n')), 5000);
    QCOMPARE(m_devices[0]->frames().count(save), 1);
    for (SimulatorProcess *device : std::as_const(m_devices)) {
        QTRY_COMPARE_WITH_TIMEOUT(device->frames().count(save), 2, 12000);
        QCOMPARE(device->frames().last(), save);
        QCOMPARE(device->frames().mid(0, device->frames().size() - 1).last(), latest);
    }
    const int mark = m_peer->size();
    m_peer->publish(topic("all/set"), R"({"command":"save"})");
    for (int device = 0; device < 2; ++device) {
        const Marked marked = waitForMarker(mark, device);
        QVERIFY2(marked.seen, qPrintable(bridgeErrors()));
        QCOMPARE(marked.frames.count(save), 2);
    }
}

void tst_Mqtt::statesDuringAnimations_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<int>("lengthMs"); // of the fade or flash
    QTest::addColumn<QString>("last"); // the last frame
    QTest::addColumn<QList<int>>("states"); // the brightness of each state published

    QTest::newRow("a fade shows its target at once")
            << QByteArray(R"({"brightness":40,"transition":1})") << 1000
            << "A5 5A FF C0 01 FF FF FF 28 03 00 01" << QList<int>{ 40 };
    QTest::newRow("an OFF fade shows OFF at once")
            << QByteArray(R"({"state":"OFF","transition":1})") << 1000
            << "A5 5A FF C0 01 FF FF FF 00 03 00 01" << QList<int>{ 0 };
    QTest::newRow("a flash leaves the state alone")
            << QByteArray(R"({"flash":2})") << 2000 << "A5 5A FF C0 01 FF FF FF C8 03 00 01"
            << QList<int>{};
    QTest::newRow("a coloured flash leaves the state alone")
            << QByteArray(R"({"flash":"short","color":{"r":255,"g":0,"b":0}})") << 2000
            << "A5 5A FF C0 01 FF FF FF C8 03 00 01" << QList<int>{};
}

// Home Assistant records every state: a fade publishes its target when it
// starts and nothing for its frames, and a flash is no change of state at
// all (its logbook would say the light went off and on).
void tst_Mqtt::statesDuringAnimations()
{
    QFETCH(QByteArray, payload);
    QFETCH(int, lengthMs);
    QFETCH(QString, last);
    QFETCH(QList<int>, states);
    startDevices(1, QStringLiteral("01FFFFFFC8030001"));
    startBridge();
    QVERIFY2(!waitForStart().isEmpty(), qPrintable(bridgeErrors()));
    const int mark = m_peer->size();
    const QDeadlineTimer end(lengthMs);
    m_peer->publish(topic("stage1/set"), payload);
    if (!states.isEmpty()) {
        QVERIFY(!m_peer->waitFor(topic("stage1/state"), mark).isEmpty());
        // Long before the fade is over.
        QVERIFY(m_devices[0]->frames().last() != last);
    }
    QTRY_VERIFY_WITH_TIMEOUT(m_devices[0]->frames().size() > 3, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(m_devices[0]->frames().last(), last, 8000);
    // A flash of the lit light ends on the record it shows and sends nothing.
    QTest::qWait(int(end.remainingTime()));
    const Marked marked = waitForMarker(mark);
    QVERIFY2(marked.seen, qPrintable(bridgeErrors()));
    QList<int> published;
    for (const QByteArray &state : marked.states)
        published.append(jsonObject(state).value("brightness").toInt());
    QCOMPARE(published, states);
}

void tst_Mqtt::saveStoresTheTarget_data()
{
    QTest::addColumn<QList<QByteArray>>("payloads"); // each once the one before is done
    QTest::addColumn<int>("saves");
    QTest::addColumn<QString>("stored"); // the frame before the last save

    QTest::newRow("a save with a transition stores its target")
            << QList<QByteArray>{ R"({"brightness":40,"transition":2,"command":"save"})" } << 1
            << "A5 5A FF C0 01 FF FF FF 28 03 00 01";
    // The second save is held back by the pace of saves until after the
    // flash, which outlasts the pace, has begun; it stores the light the
    // flash returns to.
    QTest::newRow("a save held back into a flash stores what the flash returns to")
            << QList<QByteArray>{ R"({"command":"save"})", R"({"brightness":100,"command":"save"})",
                                  R"({"flash":3,"color":{"r":255,"g":0,"b":0}})" }
            << 2 << "A5 5A FF C0 01 FF FF FF 64 03 00 01";
}

// A save stores what the light is meant to be, never a frame of a fade or
// a flash, which would come back at every power-up.
void tst_Mqtt::saveStoresTheTarget()
{
    QFETCH(QList<QByteArray>, payloads);
    QFETCH(int, saves);
    QFETCH(QString, stored);
    startDevices(1, QStringLiteral("01FFFFFFC8030001"));
    startBridge();
    QVERIFY2(!waitForStart().isEmpty(), qPrintable(bridgeErrors()));
    for (int i = 0; i < payloads.size(); ++i) {
        if (i > 0)
            QVERIFY2(waitForMarker(m_peer->size()).seen, qPrintable(bridgeErrors()));
        m_peer->publish(topic("stage1/set"), payloads.at(i));
    }
    const QString save = QStringLiteral("A5 5A FF C2");
    QTRY_COMPARE_WITH_TIMEOUT(m_devices[0]->frames().count(save), saves, 20000);
    const Marked marked = waitForMarker(m_peer->size());
    QVERIFY2(marked.seen, qPrintable(bridgeErrors()));
    const QStringList frames = marked.frames;
    QCOMPARE(frames.count(save), saves);
    QCOMPARE(frames.last(), save);
    QCOMPARE(frames.at(frames.size() - 2), stored);
}

void tst_Mqtt::heldSaveAcrossUnplug_data()
{
    QTest::addColumn<QByteArray>("before"); // sent before the unplug; empty: none
    QTest::addColumn<QString>("comesBackWith");
    QTest::addColumn<QStringList>("frames"); // of the device plugged in again

    QTest::newRow("the same record: saved")
            << QByteArray() << "0000000064030001" << QStringList{ "A5 5A FF C1", "A5 5A FF C2" };
    QTest::newRow("another record: not saved over")
            << QByteArray() << "0B000000FF030001" << QStringList{ "A5 5A FF C1" };
    // The flash of a lit light begins dark; the controller keeps that frame,
    // which is no light: the record the flash returns to is put back and
    // the held save stores it.
    QTest::newRow("a frame of a flash cut short: put back, then saved")
            << QByteArray(R"({"flash":10})") << "0000000000030001"
            << QStringList{ "A5 5A FF C1", "A5 5A FF C0 00 00 00 00 64 03 00 01", "A5 5A FF C2" };
}

// A save held back by the pace of saves is not lost when the controller is
// away at its moment: it is made when the controller comes back with the
// record it was meant to store (or with a frame of a flash that the unplug
// cut short, which that record is written over), and said to be skipped
// when it comes back with another.
void tst_Mqtt::heldSaveAcrossUnplug()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, comesBackWith);
    QFETCH(QStringList, frames);
    startDevices(1);
    startBridge();
    QVERIFY2(!waitForStart().isEmpty(), qPrintable(bridgeErrors()));
    const QString state = topic("stage1/state");
    int mark = m_peer->size();
    m_peer->publish(topic("stage1/set"), R"({"command":"save"})");
    QCOMPARE(framesAfterStart(0, 1), QStringList{ "A5 5A FF C2" });
    const QDeadlineTimer heldSaveDue(shortPaceMs("save-interval-ms") * 5 / 4);
    // Each job done publishes the state: the save, then the write and the
    // save held back by the pace of saves.
    QVERIFY(!m_peer->waitFor(state, mark).isEmpty());
    mark = m_peer->size();
    m_peer->publish(topic("stage1/set"), R"({"brightness":100,"command":"save"})");
    QTRY_COMPARE_WITH_TIMEOUT(m_peer->payloads(state, mark).size(), 2, 5000);
    QCOMPARE(framesAfterStart(0, 2).at(1), "A5 5A FF C0 00 00 00 00 64 03 00 01");
    if (!before.isEmpty()) {
        m_peer->publish(topic("stage1/set"), before);
        // Between the frames, once the controller has taken the dark one.
        QCOMPARE(framesAfterStart(0, 3).at(2), "A5 5A FF C0 00 00 00 00 00 03 00 01");
    }
    mark = m_peer->size();
    delete m_devices.takeFirst();
    QVERIFY(!m_peer->waitFor(topic("stage1/availability"), mark, "offline").isEmpty());
    // Away while the held save is due, a moment that leaves no trace to wait
    // for while the controller is away.
    QTest::qWait(int(heldSaveDue.remainingTime()));
    startDevices(1, comesBackWith);
    QVERIFY(!m_peer->waitFor(topic("stage1/availability"), mark, "online").isEmpty());
    const Marked marked = waitForMarker(m_peer->size());
    QVERIFY2(marked.seen && marked.frames == frames,
             qPrintable(marked.frames.join('\n') + '\n' + bridgeErrors()));
    const QString errors = bridgeErrors();
    const bool skipped = errors.contains(
            "stage1: came back with another record; the save held back for it is not made");
    QVERIFY2(skipped == (frames.size() == 1), qPrintable(errors));
}

// A flood of commands to a controller that is away is told in a line and a
// count, not a line each, and its state goes out again with those lines
// only.
void tst_Mqtt::offlineCommandsToldOnce()
{
    startDevices(1);
    startBridge();
    QVERIFY2(!waitForStart().isEmpty(), qPrintable(bridgeErrors()));
    int mark = m_peer->size();
    delete m_devices.takeFirst();
    QVERIFY(!m_peer->waitFor(topic("stage1/availability"), mark, "offline").isEmpty());
    // The state the failure publishes, right after the availability.
    QVERIFY(!m_peer->waitFor(topic("stage1/state"), mark).isEmpty());
    mark = m_peer->size();
    const int count = 500;
    for (int i = 0; i < count; ++i)
        m_peer->publish(topic("stage1/set"),
                        QByteArray(R"({"brightness":)") + QByteArray::number(i % 256) + "}");
    static const QRegularExpression told(
            QStringLiteral("stage1: offline; (command not sent|\\d+ more command)"));
    const auto lines = [this] { return bridgeErrors().split('\n').filter(told); };
    // The count of the last window comes at its end.
    QTRY_COMPARE_WITH_TIMEOUT(toldOf(lines()), count, 10000);
    QVERIFY2(lines().size() <= 5, qPrintable(bridgeErrors()));
    const int states = int(m_peer->payloads(topic("stage1/state"), mark).size());
    QVERIFY2(states >= 1 && states <= lines().size(), qPrintable(QString::number(states)));
}

// A failed exchange takes the controller offline; it comes back by itself.
// The one row in the project on the reopen delay that ships.
void tst_Mqtt::controllerStopsAnswering()
{
    startDevices(1);
    startBridge({}, { "reopen-delay-ms" });
    QVERIFY2(!waitForStart().isEmpty(), qPrintable(bridgeErrors()));
    const QString availability = topic("stage1/availability");
    QVERIFY(!m_peer->waitFor(availability, 0, "online").isEmpty());
    QVERIFY(m_devices[0]->command(QStringLiteral("silent on")));
    const int mark = m_peer->size();
    m_peer->publish(topic("stage1/set"), R"({"brightness":5})");
    QVERIFY(!m_peer->waitFor(availability, mark, "offline").isEmpty());
    QVERIFY(!m_peer->waitFor(topic("stage1/state"), mark).isEmpty());
    // The retries that fail again leave the state as it was told: nothing
    // more for Home Assistant's recorder every two seconds. The first retry
    // reaches the device while it is silent, which decides on each frame as
    // it comes, and fails; the next finds it answering.
    const int told = m_peer->size();
    const int frames = int(m_devices[0]->frames().size());
    QVERIFY(m_devices[0]->waitForFrames(frames + 1, 20000).size() >= frames + 1);
    QVERIFY(m_devices[0]->command(QStringLiteral("silent off")));
    QVERIFY(!m_peer->waitFor(availability, mark, "online").isEmpty());
    // The record the controller took silently is the one read back, and the
    // first state since the failure was told.
    const QByteArray back = m_peer->waitFor(topic("stage1/state"), told, [](const QByteArray &p) {
        return jsonObject(p).value("brightness") == 5;
    });
    QVERIFY(!back.isEmpty());
    QCOMPARE(m_peer->payloads(topic("stage1/state"), told).first(), back);
    QVERIFY(bridgeErrors().contains(QLatin1String("offline")));
}

// The device and its link go away and come back, as a USB adapter that is
// pulled and plugged in again: the hang-up alone takes the controller
// offline (a port left open on it would wake the bridge without end), and
// the retries find the new one.
void tst_Mqtt::portReplugged()
{
    startDevices(1);
    startBridge();
    QVERIFY2(!waitForStart().isEmpty(), qPrintable(bridgeErrors()));
    const QString availability = topic("stage1/availability");
    const int mark = m_peer->size();
    delete m_devices.takeFirst();
    QVERIFY(!m_peer->waitFor(availability, mark, "offline").isEmpty());
    QVERIFY2(bridgeErrors().contains("stage1: the device was unplugged or the line was closed"),
             qPrintable(bridgeErrors()));
    startDevices(1, QStringLiteral("0B000000FF030001"));
    QVERIFY(!m_peer->waitFor(availability, mark, "online").isEmpty());
    QVERIFY(!m_peer->waitFor(topic("stage1/state"), mark, [](const QByteArray &p) {
                       return jsonObject(p).value("effect") == "fire";
                   }).isEmpty());
    QCOMPARE(m_devices[0]->frames(), QStringList{ "A5 5A FF C1" });
}

// A broker that comes back empty gets everything retained again, and the
// bridge listens again.
void tst_Mqtt::brokerRestart()
{
    startDevices(1);
    startBridge();
    QVERIFY2(!waitForStart().isEmpty(), qPrintable(bridgeErrors()));
    delete m_peer;
    m_peer = nullptr;
    m_broker->stop();
    QTRY_VERIFY2_WITH_TIMEOUT(bridgeErrors().contains("lost the broker"),
                              qPrintable(bridgeErrors()), 5000);
    QVERIFY(m_broker->start());
    m_peer = new Peer(m_broker->port());
    QVERIFY(m_peer->isReady());
    QVERIFY2(!m_peer->waitFor(topic("stage1/state")).isEmpty(), qPrintable(bridgeErrors()));
    QVERIFY(!m_peer->waitFor(topic("stage1/availability"), 0, "online").isEmpty());
    QVERIFY(!m_peer->waitFor(bridgeAvailability(), 0, "online").isEmpty());
    QVERIFY(!m_peer->waitFor(m_discoveryPrefix + "/light/" + m_prefix + "_stage1/light/config")
                     .isEmpty());
    m_peer->publish(topic("stage1/set"), R"({"brightness":2})");
    QCOMPARE(framesAfterStart(0, 1), QStringList{ "A5 5A FF C0 00 00 00 00 02 03 00 01" });
    const QString errors = bridgeErrors();
    QVERIFY2(errors.contains("lost the broker") && errors.count("connected to the broker") == 2,
             qPrintable(errors));
}

// A broker that is not there yet is tried again, silently after the first
// line, and the bridge comes up when it does.
void tst_Mqtt::brokerStartsLater()
{
    Broker broker;
    startDevices(1);
    m_bridge.start(QStringLiteral(ORVA_MQTT_PATH),
                   QStringList{ "--broker", broker.url(), "--port", m_links.filePath("stage1") }
                           + shortPaces());
    QVERIFY(m_bridge.waitForStarted(5000));
    QTRY_VERIFY2_WITH_TIMEOUT(bridgeErrors().contains("cannot reach the broker"),
                              qPrintable(bridgeErrors()), 5000);
    // The retries that fail again leave no trace: the broker starts once the
    // first two (after the first wait and its double) are due.
    QTest::qWait(shortPaceMs("first-retry-ms") * 4);
    QCOMPARE(bridgeErrors().count("cannot reach the broker"), 1);
    QVERIFY(broker.start());
    QElapsedTimer timer;
    timer.start();
    while (!bridgeErrors().contains("connected to the broker") && !timer.hasExpired(10000))
        QTest::qWait(50);
    const QString errors = bridgeErrors();
    QVERIFY2(errors.contains("connected to the broker"), qPrintable(errors));
    QCOMPARE(errors.count("cannot reach the broker"), 1);
}

void tst_Mqtt::sigtermPublishesOffline()
{
    startDevices(2);
    startBridge();
    QVERIFY2(!waitForStart(0).isEmpty() && !waitForStart(1).isEmpty(), qPrintable(bridgeErrors()));
    const int mark = m_peer->size();
    sendSignal(SIGTERM);
    QVERIFY(m_bridge.waitForFinished(5000));
    QCOMPARE(m_bridge.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_bridge.exitCode(), 0);
    for (const QString &id : QStringList{ "stage1", "stage2", "bridge/" + m_clientId })
        QVERIFY2(!m_peer->waitFor(topic(id + "/availability"), mark, "offline").isEmpty(),
                 qPrintable(id));
    // A clean exit leaves no will to publish: "offline" comes once. The
    // broker has read the bridge to its end before it passes on ours.
    m_peer->publish(topic("marker"), "1");
    QVERIFY(!m_peer->waitFor(topic("marker"), mark).isEmpty());
    QCOMPARE(m_peer->payloads(bridgeAvailability(), mark), QList<QByteArray>{ "offline" });
}

void tst_Mqtt::sigkillLeavesTheWill()
{
    startDevices(1);
    startBridge();
    QVERIFY2(!waitForStart().isEmpty(), qPrintable(bridgeErrors()));
    const int mark = m_peer->size();
    sendSignal(SIGKILL);
    QVERIFY(m_bridge.waitForFinished(5000));
    QVERIFY(!m_peer->waitFor(bridgeAvailability(), mark, "offline").isEmpty());
}

void tst_Mqtt::credentials_data()
{
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<int>("exitCode"); // -1: keeps running
    QTest::newRow("right") << QByteArray("s3cret\n") << -1;
    QTest::newRow("wrong") << QByteArray("guess\n") << 6;
}

// A broker of its own that wants a password: the right one connects, a wrong
// one ends the bridge with 6 at once; the password never shows.
void tst_Mqtt::credentials()
{
    QFETCH(QByteArray, password);
    QFETCH(int, exitCode);
    Broker broker(QStringLiteral("allow_anonymous false\npassword_file @DIR/passwd"));
    QCOMPARE(QProcess::execute("mosquitto_passwd",
                               { "-c", "-b", broker.dir() + "/passwd", "orva", "s3cret" }),
             0);
    QVERIFY(broker.start());
    QTemporaryDir dir;
    QFile file(dir.filePath("password"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(password);
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);

    startDevices(1);
    m_bridge.start(QStringLiteral(ORVA_MQTT_PATH),
                   QStringList{ "--broker", broker.url(), "--port", m_links.filePath("stage1"),
                                "--username", "orva", "--password-file", file.fileName(),
                                "--verbose" }
                           + shortPaces());
    QVERIFY(m_bridge.waitForStarted(5000));
    if (exitCode < 0) {
        QTRY_VERIFY2_WITH_TIMEOUT(bridgeErrors().contains("connected to the broker"),
                                  qPrintable(bridgeErrors()), 5000);
        QCOMPARE(m_bridge.state(), QProcess::Running);
        sendSignal(SIGTERM);
        QVERIFY(m_bridge.waitForFinished(5000));
        QCOMPARE(m_bridge.exitCode(), 0);
    } else {
        QVERIFY(m_bridge.waitForFinished(5000));
        QCOMPARE(m_bridge.exitCode(), exitCode);
        QVERIFY2(bridgeErrors().contains("refused"), qPrintable(bridgeErrors()));
    }
    QVERIFY(bridgeErrors().contains("readable by others"));
    QVERIFY(!bridgeErrors().contains(QString::fromUtf8(password.trimmed())));
}

void tst_Mqtt::tls_data()
{
    QTest::addColumn<QString>("ca"); // the CA the bridge trusts
    QTest::addColumn<bool>("connects");
    QTest::newRow("right CA") << "ca" << true;
    QTest::newRow("other CA") << "other" << false;
}

// A TLS listener whose certificate a CA of the test signed, for 127.0.0.1:
// the bridge connects trusting that CA and not trusting another.
void tst_Mqtt::tls()
{
    QFETCH(QString, ca);
    QFETCH(bool, connects);
    Broker broker(QStringLiteral("allow_anonymous true\ncafile @DIR/ca.pem\n"
                                 "certfile @DIR/server.pem\nkeyfile @DIR/server.key"));
    const QString dir = broker.dir();
    QVERIFY(makeCa(dir, "ca"));
    QVERIFY(makeCa(dir, "other"));
    QFile extensions(dir + "/san.cnf");
    QVERIFY(extensions.open(QIODevice::WriteOnly));
    extensions.write("subjectAltName=IP:127.0.0.1\n");
    extensions.close();
    QVERIFY(openssl(dir,
                    "req -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -keyout server.key"
                    " -out server.csr"));
    QVERIFY(openssl(dir,
                    "x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial"
                    " -days 2 -extfile san.cnf -out server.pem"));
    QVERIFY(broker.start());

    startDevices(1);
    m_bridge.start(QStringLiteral(ORVA_MQTT_PATH),
                   QStringList{ "--broker",
                                QStringLiteral("mqtts://127.0.0.1:%1").arg(broker.port()),
                                "--ca-file", dir + '/' + ca + ".pem", "--port",
                                m_links.filePath("stage1") }
                           + shortPaces());
    QVERIFY(m_bridge.waitForStarted(5000));
    QElapsedTimer timer;
    timer.start();
    while (!bridgeErrors().contains("the broker") && !timer.hasExpired(5000))
        QTest::qWait(50);
    const QString errors = bridgeErrors();
    QVERIFY2(errors.contains("connected to the broker") == connects, qPrintable(errors));
    QVERIFY2(errors.contains("cannot reach the broker") != connects, qPrintable(errors));
    QCOMPARE(m_bridge.state(), QProcess::Running);
}

void tst_Mqtt::followsLocale_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QStringList>("arguments"); // beside the broker and the device
    QTest::addColumn<bool>("silent"); // the device stops answering after the start
    QTest::addColumn<QList<QByteArray>>("payloads"); // on the controller's set topic
    // Each a whole line of standard error; "@broker", "@port" and "@set" stand
    // for the broker's address, the device's path and the set topic.
    QTest::addColumn<QStringList>("lines");

    const QStringList badRate = { "--rate", "9600" };
    const QList<QByteArray> badBrightness = { R"({"brightness":300})" };
    // The first is in flight when the controller fails, the others wait:
    // they alternate, so that none is merged into another.
    const QList<QByteArray> oneWaits = { R"({"brightness":5})", R"({"command":"save"})" };
    const QList<QByteArray> twoWait = oneWaits + QList<QByteArray>{ R"({"brightness":6})" };

    QTest::newRow("usage error, de_DE")
            << "de_DE" << badRate << false << QList<QByteArray>()
            << QStringList{ "orva-mqtt: --rate muss 250000 oder 500000 sein" };
    QTest::newRow("usage error, en_US")
            << "en_US" << badRate << false << QList<QByteArray>()
            << QStringList{ "orva-mqtt: --rate must be 250000 or 500000" };
    QTest::newRow("bad command, de_DE")
            << "de_DE" << QStringList() << false << badBrightness
            << QStringList{
                   "orva-mqtt: mit dem Broker @broker verbunden",
                   "orva-mqtt: stage1 (@port): online",
                   "orva-mqtt: @set: \"brightness\" muss eine ganze Zahl von 0 bis 255 sein"
               };
    QTest::newRow("bad command, en_US")
            << "en_US" << QStringList() << false << badBrightness
            << QStringList{
                   "orva-mqtt: connected to the broker @broker",
                   "orva-mqtt: stage1 (@port): online",
                   "orva-mqtt: @set: \"brightness\" must be a whole number from 0 to 255"
               };
    // The controller library's lines come in the same language as the bridge's.
    QTest::newRow("two commands lost, de_DE")
            << "de_DE" << QStringList() << true << twoWait
            << QStringList{ "orva-mqtt: @port: Zeitüberschreitung beim Lesen!",
                            "orva-mqtt: @port: ORVA-Befehl \"SET_CFG\" fehlgeschlagen!",
                            "orva-mqtt: stage1: 2 wartende Befehle nicht gesendet",
                            "orva-mqtt: stage1 (@port): offline" };
    QTest::newRow("one command lost, de_DE")
            << "de_DE" << QStringList() << true << oneWaits
            << QStringList{ "orva-mqtt: stage1: 1 wartender Befehl nicht gesendet" };
    QTest::newRow("two commands lost, en_US")
            << "en_US" << QStringList() << true << twoWait
            << QStringList{ "orva-mqtt: @port: Timeout reading data!",
                            "orva-mqtt: @port: ORVA-Command \"SET_CFG\" failed!",
                            "orva-mqtt: stage1: 2 waiting command(s) not sent",
                            "orva-mqtt: stage1 (@port): offline" };
    QTest::newRow("one command lost, en_US")
            << "en_US" << QStringList() << true << oneWaits
            << QStringList{ "orva-mqtt: stage1: 1 waiting command(s) not sent" };
}

// orva-mqtt speaks the language of the locale it is started in, the
// controller library's lines and its own alike; an English locale keeps
// the English texts exactly.
void tst_Mqtt::followsLocale()
{
    QFETCH(QString, locale);
    QFETCH(QStringList, arguments);
    QFETCH(bool, silent);
    QFETCH(QList<QByteArray>, payloads);
    QFETCH(QStringList, lines);
    const QString german = QFileInfo(QStringLiteral(ORVA_MQTT_PATH)).absolutePath()
            + QStringLiteral("/lng/orva-de.qm");
    QVERIFY2(QFile::exists(german), qPrintable(german));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : { "LANG", "LC_ALL" })
        env.insert(name, locale + ".UTF-8");
    for (const char *name : { "LC_MESSAGES", "LANGUAGE" })
        env.remove(name);
    m_bridge.setProcessEnvironment(env);
    startDevices(1);
    startBridge(arguments);
    if (!payloads.isEmpty()) {
        QVERIFY2(!waitForStart().isEmpty(), qPrintable(bridgeErrors()));
        if (silent)
            QVERIFY(m_devices[0]->command(QStringLiteral("silent on")));
        for (const QByteArray &payload : payloads)
            m_peer->publish(topic("stage1/set"), payload);
    }

    QStringList expected;
    for (const QString &line : lines) {
        expected.append(
                QString(line)
                        .replace("@broker", "127.0.0.1:" + QString::number(m_broker->port()))
                        .replace("@port", m_links.filePath("stage1"))
                        .replace("@set", topic("stage1/set")));
    }
    const auto missing = [&] {
        QStringList notSeen;
        const QStringList seen = bridgeErrors().split('\n');
        for (const QString &line : std::as_const(expected)) {
            if (!seen.contains(line))
                notSeen.append(line);
        }
        return notSeen;
    };
    QTRY_VERIFY2_WITH_TIMEOUT(
            missing().isEmpty(),
            qPrintable("missing:\n" + missing().join('\n') + "\nprinted:\n" + bridgeErrors()),
            5000);
}

// Every text of orva-mqtt has its German translation in the compiled file
// the program loads: one that lupdate brought in but nobody translated would
// reach German users in English.
void tst_Mqtt::germanIsComplete()
{
    QFile source(QStringLiteral(ORVA_TS_PATH));
    QVERIFY2(source.open(QIODevice::ReadOnly), qPrintable(source.fileName()));
    QTranslator translator;
    QVERIFY(translator.load(QFileInfo(QStringLiteral(ORVA_MQTT_PATH)).absolutePath()
                            + QStringLiteral("/lng/orva-de.qm")));

    QXmlStreamReader xml(&source);
    QString context;
    QString text;
    bool numerus = false;
    QStringList sources;
    QStringList untranslated;
    const auto german = [&](int n) {
        return translator.translate(context.toLatin1().constData(), text.toUtf8().constData(),
                                    nullptr, n);
    };
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("message")) {
            numerus = xml.attributes().value(QLatin1String("numerus")) == QLatin1String("yes");
        } else if (xml.name() == QLatin1String("source")) {
            text = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation")
                   && context.startsWith(QLatin1String("OrvaMqtt"))) {
            sources.append(text);
            const bool finished = xml.attributes().value(QLatin1String("type")).isEmpty();
            // A plural needs both German forms: one, and more than one.
            const bool translated = numerus ? !german(1).isEmpty() && !german(2).isEmpty()
                                            : !german(-1).isEmpty();
            if (!finished || !translated)
                untranslated.append(context + ": " + text);
        }
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QVERIFY(sources.contains(QStringLiteral("connected to the broker %1")));
    QVERIFY2(untranslated.isEmpty(), qPrintable(untranslated.join('\n')));
}

QTEST_GUILESS_MAIN(tst_Mqtt)
#include "tst_mqtt.moc"
