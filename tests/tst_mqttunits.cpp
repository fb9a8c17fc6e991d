// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include <QtTest>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "animation.h"
#include "commands.h"
#include "discovery.h"
#include "jobqueue.h"
#include "messages.h"
#include "mqttclient.h"

#include <mqtt_protocol.h>

using namespace OrvaMqtt;

// The bridge's pure parts, in-process: what a set message means, how the
// jobs that wait for a controller merge, the animations, the discovery
// payloads, what the bridge believes of its record on the broker, how
// the MQTT client sorts a failure and what the log quotes of a stranger's
// message.

namespace {

Orva::Config record(const char *hex)
{
    Orva::Config config;
    Orva::decodeRecord(QByteArray::fromHex(hex), &config);
    return config;
}

Job write(std::initializer_list<Orva::Assignment> changes)
{
    return { Job::Write, Orva::Assignments(changes) };
}

Job action(Job::Kind kind)
{
    return { kind, {} };
}

} // namespace

Q_DECLARE_METATYPE(Job)
Q_DECLARE_METATYPE(MqttStep)
Q_DECLARE_METATYPE(MqttFailure)

class tst_MqttUnits : public QObject
{
    Q_OBJECT

private slots:
    void parseSetMessageErrors_data();
    void parseSetMessageErrors();
    void parseSetMessage_data();
    void parseSetMessage();
    void resolve_data();
    void resolve();
    void jobQueue_data();
    void jobQueue();
    void jobQueueIsBounded();
    void fade_data();
    void fade();
    void fadeChangesWhenItSays();
    void flash();
    void discoveryConfigs();
    void recordedConfigs_data();
    void recordedConfigs();
    void sortFailure_data();
    void sortFailure();
    void quoted_data();
    void quoted();
};

void tst_MqttUnits::parseSetMessageErrors_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("message");

    QTest::newRow("not JSON") << QByteArray("ON") << "not JSON";
    QTest::newRow("empty object") << QByteArray("{}") << "empty command";
    QTest::newRow("only a transition") << QByteArray(R"({"transition":2})") << "empty command";
    QTest::newRow("transition negative")
            << QByteArray(R"({"brightness":3,"transition":-1})") << "\"transition\"";
    QTest::newRow("transition text")
            << QByteArray(R"({"brightness":3,"transition":"2"})") << "\"transition\"";
    QTest::newRow("flash zero") << QByteArray(R"({"flash":0})") << "\"flash\"";
    QTest::newRow("flash unknown") << QByteArray(R"({"flash":"medium"})") << "\"flash\"";
    QTest::newRow("state lower case") << QByteArray(R"({"state":"on"})") << "\"state\"";
    QTest::newRow("brightness text") << QByteArray(R"({"brightness":"7"})") << "\"brightness\"";
    QTest::newRow("brightness over") << QByteArray(R"({"brightness":256})") << "\"brightness\"";
    QTest::newRow("brightness fraction") << QByteArray(R"({"brightness":1.5})") << "\"brightness\"";
    QTest::newRow("colour short") << QByteArray(R"({"color":{"r":1,"g":2}})") << "\"color\"";
    QTest::newRow("colour over") << QByteArray(R"({"color":{"r":1,"g":2,"b":300}})") << "\"color\"";
    QTest::newRow("unknown effect") << QByteArray(R"({"effect":"strobe"})") << "\"effect\"";
    QTest::newRow("config not object") << QByteArray(R"({"config":3})") << "\"config\"";
    QTest::newRow("config unknown field")
            << QByteArray(R"({"config":{"volume":3}})") << "unknown field";
    QTest::newRow("config out of range")
            << QByteArray(R"({"config":{"speed":256}})") << "speed must be";
    QTest::newRow("config unknown name")
            << QByteArray(R"({"config":{"colorOrderName":"XYZ"}})") << "colorOrderName";
    QTest::newRow("unknown command") << QByteArray(R"({"command":"reboot"})") << "\"command\"";
    QTest::newRow("over 64 KiB") << QByteArray(R"({"effect":")") + QByteArray(70000, 'x') + "\"}"
                                 << "over the limit";
    QTest::newRow("invalid UTF-8") << QByteArray("{\"effect\":\"fire\xff\"}") << "UTF-8";
}

// Each fault is named, and nothing of the message is taken.
void tst_MqttUnits::parseSetMessageErrors()
{
    QFETCH(QByteArray, payload);
    QFETCH(QString, message);
    SetMessage command;
    command.brightness = 42;
    QString error;
    QVERIFY(!OrvaMqtt::parseSetMessage(payload, &command, &error));
    QVERIFY2(error.contains(message), qPrintable(error));
    QCOMPARE(command.brightness, 42);
}

void tst_MqttUnits::parseSetMessage_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<int>("brightness");
    QTest::addColumn<int>("on");
    QTest::addColumn<int>("transitionMs");
    QTest::addColumn<int>("flashMs");
    QTest::addColumn<int>("action");

    const int none = int(Action::None);
    // As Home Assistant sends them: transitions in seconds with fractions,
    // flashes as the seconds of its flash_time_short and flash_time_long.
    QTest::newRow("scene") << QByteArray(R"({"state":"ON","brightness":120,"transition":1.5})")
                           << 120 << 1 << 1500 << 0 << none;
    QTest::newRow("off, fading") << QByteArray(R"({"state":"OFF","transition":0.25})") << -1 << 0
                                 << 250 << 0 << none;
    QTest::newRow("transition 0") << QByteArray(R"({"brightness":1,"transition":0})") << 1 << -1
                                  << 0 << 0 << none;
    QTest::newRow("flash short") << QByteArray(R"({"state":"ON","flash":2})") << -1 << 1 << 0
                                 << 2000 << none;
    QTest::newRow("flash long") << QByteArray(R"({"flash":10})") << -1 << -1 << 0 << 10000 << none;
    QTest::newRow("flash by name")
            << QByteArray(R"({"flash":"long"})") << -1 << -1 << 0 << 10000 << none;
    QTest::newRow("save") << QByteArray(R"({"command":"save"})") << -1 << -1 << 0 << 0
                          << int(Action::Save);
}

void tst_MqttUnits::parseSetMessage()
{
    QFETCH(QByteArray, payload);
    QFETCH(int, brightness);
    QFETCH(int, on);
    QFETCH(int, transitionMs);
    QFETCH(int, flashMs);
    QFETCH(int, action);
    SetMessage command;
    QString error;
    QVERIFY2(OrvaMqtt::parseSetMessage(payload, &command, &error), qPrintable(error));
    QCOMPARE(command.brightness, brightness);
    QCOMPARE(command.on, on);
    QCOMPARE(command.transitionMs, transitionMs);
    QCOMPARE(command.flashMs, flashMs);
    QCOMPARE(int(command.action), action);
}

void tst_MqttUnits::resolve_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("remembered");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("rememberedAfter");

    QTest::newRow("off remembers") << QByteArray(R"({"state":"OFF"})") << "0510203080 0A013C" << -1
                                   << "0510203000 0A013C" << 0x80;
    QTest::newRow("off when off keeps") << QByteArray(R"({"state":"OFF"})") << "0510203000 0A013C"
                                        << 0x40 << "0510203000 0A013C" << 0x40;
    QTest::newRow("on brings back") << QByteArray(R"({"state":"ON"})") << "0510203000 0A013C"
                                    << 0x40 << "0510203040 0A013C" << 0x40;
    QTest::newRow("on, nothing known") << QByteArray(R"({"state":"ON"})") << "0510203000 0A013C"
                                       << -1 << "05102030FF 0A013C" << -1;
    QTest::newRow("colour is fixed color")
            << QByteArray(R"({"color":{"r":1,"g":2,"b":3}})") << "0510203080 0A013C" << -1
            << "0101020380 0A013C" << -1;
    QTest::newRow("effect wins over colour")
            << QByteArray(R"({"effect":"fire","color":{"r":1,"g":2,"b":3}})") << "0510203080 0A013C"
            << -1 << "0B01020380 0A013C" << -1;
}

// What a command changes on a controller, on top of what it will hold.
void tst_MqttUnits::resolve()
{
    QFETCH(QByteArray, payload);
    QFETCH(QString, before);
    QFETCH(int, remembered);
    QFETCH(QString, after);
    QFETCH(int, rememberedAfter);
    SetMessage command;
    QString error;
    QVERIFY2(OrvaMqtt::parseSetMessage(payload, &command, &error), qPrintable(error));
    Orva::Config config = record(before.remove(' ').toLatin1().constData());
    Orva::apply(OrvaMqtt::resolve(command, config, &remembered), &config);
    QCOMPARE(config, record(after.remove(' ').toLatin1().constData()));
    QCOMPARE(remembered, rememberedAfter);
}

void tst_MqttUnits::jobQueue_data()
{
    using Orva::Field;
    QTest::addColumn<QList<Job>>("added");
    QTest::addColumn<QList<int>>("kinds"); // what waits then
    QTest::addColumn<QString>("expected"); // after all, from 0000000080030001

    QTest::newRow("writes merge, the later value winning")
            << QList<Job>{ write({ { Field::Brightness, 1 } }), write({ { Field::Speed, 9 } }),
                           write({ { Field::Brightness, 2 } }) }
            << QList<int>{ Job::Write } << "0000000002090001";
    QTest::newRow("a save moves to the end, the writes it parted merge")
            << QList<Job>{ write({ { Field::Brightness, 1 } }), action(Job::Save),
                           write({ { Field::Brightness, 2 } }), action(Job::Save) }
            << QList<int>{ Job::Write, Job::Save } << "0000000002030001";
    QTest::newRow("a write after a save stays after it")
            << QList<Job>{ write({ { Field::Brightness, 1 } }), action(Job::Save),
                           write({ { Field::Leds, 5 } }) }
            << QList<int>{ Job::Write, Job::Save, Job::Write } << "0000000001030005";
    QTest::newRow("run parts writes")
            << QList<Job>{ write({ { Field::Brightness, 1 } }), action(Job::Run),
                           write({ { Field::Brightness, 2 } }) }
            << QList<int>{ Job::Write, Job::Run, Job::Write } << "0000000002030001";
    QTest::newRow("reads merge") << QList<Job>{ action(Job::Read), action(Job::Read) }
                                 << QList<int>{ Job::Read } << "0000000080030001";
}

void tst_MqttUnits::jobQueue()
{
    QFETCH(QList<Job>, added);
    QFETCH(QList<int>, kinds);
    QFETCH(QString, expected);
    JobQueue queue;
    for (const Job &job : std::as_const(added))
        QVERIFY(queue.add(job));
    QList<int> waiting;
    for (const Job &job : queue.jobs())
        waiting.append(job.kind);
    QCOMPARE(waiting, kinds);
    QCOMPARE(queue.expectedAfter(record("0000000080030001")), record(expected.toLatin1()));
}

// Alternating kinds add jobs up to the bound; past it a job of another kind
// than the last is refused, and one of the same kind still merges.
void tst_MqttUnits::jobQueueIsBounded()
{
    JobQueue queue;
    int refused = 0;
    for (int i = 0; i < 100; ++i) {
        const Job job = i % 2 ? action(Job::Run) : write({ { Orva::Field::Brightness, i } });
        refused += queue.add(job) ? 0 : 1;
    }
    QCOMPARE(queue.size(), JobQueue::maxJobs);
    QCOMPARE(refused, 42); // every write after the 8th
    QCOMPARE(queue.expectedAfter(record("0000000080030001")).brightness, 14);
    QCOMPARE(queue.jobs().last().kind, Job::Run);
}

void tst_MqttUnits::fade_data()
{
    QTest::addColumn<int>("elapsedMs");
    QTest::addColumn<QString>("expected");

    // Brightness 0 to 200 and colour 000000 to 64C8FF over 1000 ms; the
    // program is the target's from the start.
    QTest::newRow("start") << 0 << "0100000000030001";
    QTest::newRow("a quarter") << 250 << "01193240 32030001";
    QTest::newRow("half") << 500 << "01326480 64030001";
    QTest::newRow("end") << 1000 << "0164C8FFC8030001";
    QTest::newRow("after") << 5000 << "0164C8FFC8030001";
}

void tst_MqttUnits::fade()
{
    QFETCH(int, elapsedMs);
    QFETCH(QString, expected);
    const Animation fade
            = Animation::fade(record("0500000000030001"), record("0164C8FFC8030001"), 1000);
    QCOMPARE(fade.at(elapsedMs), record(expected.remove(' ').toLatin1().constData()));
}

// Stepping from change to change, as the bridge does when it waits, meets
// every value of the brightness on the way once and ends at the target.
void tst_MqttUnits::fadeChangesWhenItSays()
{
    for (const auto &ends :
         { std::make_pair(0, 255), std::make_pair(255, 0), std::make_pair(77, 80) }) {
        Orva::Config from = record("0100000000030001");
        Orva::Config to = from;
        from.brightness = ends.first;
        to.brightness = ends.second;
        const Animation fade = Animation::fade(from, to, 60000);
        QList<int> seen{ fade.at(0).brightness };
        for (qint64 t = 0; t < fade.duration();) {
            const qint64 next = fade.nextChange(t);
            QVERIFY2(next > t, qPrintable(QString::number(t)));
            QCOMPARE(fade.at(next - 1).brightness, fade.at(t).brightness);
            // Only the end may come without a change.
            if (fade.at(next).brightness != fade.at(t).brightness)
                seen.append(fade.at(next).brightness);
            else
                QCOMPARE(next, fade.duration());
            t = next;
        }
        QCOMPARE(seen.size(), qAbs(ends.second - ends.first) + 1);
        QCOMPARE(seen.last(), ends.second);
    }
}

void tst_MqttUnits::flash()
{
    const Orva::Config lit = record("0110203080030001"), dark = record("0110203000030001"),
                       before = record("0500000040030001");
    const Animation flash = Animation::flash(lit, dark, before, 2000);
    QVERIFY(flash.isFlash());
    const QList<Orva::Config> expected{ lit, lit, dark, lit, dark, before };
    const QList<qint64> times{ 0, 499, 500, 1000, 1999, 2000 };
    for (int i = 0; i < times.size(); ++i)
        QCOMPARE(flash.at(times[i]), expected[i]);
    QCOMPARE(flash.nextChange(0), 500);
    QCOMPARE(flash.nextChange(1700), 2000);
}

// One configuration per entity, under the node of the prefix and the ID,
// with entity ids as Home Assistant takes them.
void tst_MqttUnits::discoveryConfigs()
{
    const DiscoveryNames names{ "homeassistant", "orva", "FT-12ab.x",
                                "orva/bridge/b/availability" };
    const QList<DiscoveryConfig> configs = OrvaMqtt::discoveryConfigs(names);
    QStringList topics;
    QStringList ids;
    for (const DiscoveryConfig &config : configs) {
        topics.append(config.topic);
        const QJsonObject object = QJsonDocument::fromJson(config.payload).object();
        ids.append(object.value("default_entity_id").toString());
        QCOMPARE(object.value("device").toObject().value("identifiers").toArray(),
                 QJsonArray{ "orva_FT-12ab_x" });
        QCOMPARE(object.value("command_topic").toString(), QString("orva/FT-12ab.x/set"));
    }
    QCOMPARE(topics,
             QStringList({ "homeassistant/light/orva_FT-12ab_x/light/config",
                           "homeassistant/number/orva_FT-12ab_x/speed/config",
                           "homeassistant/number/orva_FT-12ab_x/leds/config",
                           "homeassistant/select/orva_FT-12ab_x/color_order/config",
                           "homeassistant/button/orva_FT-12ab_x/save/config",
                           "homeassistant/button/orva_FT-12ab_x/run/config" }));
    QCOMPARE(ids,
             QStringList({ "light.orva_ft_12ab_x_light", "number.orva_ft_12ab_x_speed",
                           "number.orva_ft_12ab_x_leds", "select.orva_ft_12ab_x_color_order",
                           "button.orva_ft_12ab_x_save", "button.orva_ft_12ab_x_run" }));
}

void tst_MqttUnits::recordedConfigs_data()
{
    QTest::addColumn<QByteArray>("configs"); // JSON; empty: no "configs" at all
    QTest::addColumn<QStringList>("kept");
    QTest::addColumn<int>("ignored");
    QTest::addColumn<QString>("problem"); // a part of it

    const QString light = "home.assistant/light/orva_FT-12ab_x/light/config";
    const QString dropped = "home.assistant/button/orva_FT-12ab_x/old-1/config";
    QTest::newRow("this version's and an earlier one's")
            << QJsonDocument(QJsonArray{ light, dropped }).toJson() << QStringList{ light, dropped }
            << 0 << "";
    QTest::newRow("none recorded") << QByteArray() << QStringList() << 0 << "";
    QTest::newRow("a topic, not a list")
            << '"' + light.toUtf8() + '"' << QStringList() << 1 << "not a list";
    QTest::newRow("a number") << QByteArray("[5, \"" + light.toUtf8() + "\"]")
                              << QStringList{ light } << 1 << "\"5\" is not a topic";
    QTest::newRow("an empty string")
            << QByteArray("[\"\"]") << QStringList() << 1 << "is not a topic";
    QTest::newRow("null") << QByteArray("[null]") << QStringList() << 1 << "\"null\"";
    const auto rejected = [](const char *topic) { return QByteArray("[\"") + topic + "\"]"; };
    const QString notOurs = "is not a discovery topic of FT-12ab.x";
    QTest::newRow("wildcard object") << rejected("home.assistant/light/orva_FT-12ab_x/+/config")
                                     << QStringList() << 1 << notOurs;
    QTest::newRow("wildcard component") << rejected("home.assistant/#/orva_FT-12ab_x/light/config")
                                        << QStringList() << 1 << notOurs;
    QTest::newRow("everything") << rejected("#") << QStringList() << 1 << "\"#\"";
    QTest::newRow("another controller")
            << rejected("home.assistant/light/orva_FT-12ab_y/light/config") << QStringList() << 1
            << notOurs;
    QTest::newRow("another bridge's topic prefix")
            << rejected("home.assistant/light/other_FT-12ab_x/light/config") << QStringList() << 1
            << notOurs;
    QTest::newRow("another discovery prefix")
            << rejected("homeXassistant/light/orva_FT-12ab_x/light/config") << QStringList() << 1
            << notOurs;
    QTest::newRow("one level more")
            << rejected("home.assistant/light/orva_FT-12ab_x/a/light/config") << QStringList() << 1
            << notOurs;
    QTest::newRow("not a configuration")
            << rejected("home.assistant/light/orva_FT-12ab_x/light/state") << QStringList() << 1
            << notOurs;
    QTest::newRow("a line feed after it")
            << rejected("home.assistant/light/orva_FT-12ab_x/light/config\\n") << QStringList() << 1
            << notOurs;
    QTest::newRow("half a surrogate pair")
            << rejected("home.assistant/light/orva_FT-12ab_x/\\ud800/config") << QStringList() << 1
            << notOurs;
    QTest::newRow("an object id of 65 characters") << rejected(
            qPrintable("home.assistant/light/orva_FT-12ab_x/" + QString(65, 'a') + "/config"))
                                                   << QStringList() << 1 << notOurs;
    QTest::newRow("twice") << QJsonDocument(QJsonArray{ light, light }).toJson()
                           << QStringList{ light } << 0 << "";
    QStringList many;
    QJsonArray manyJson;
    for (int i = 0; i < maxRecordedConfigs + 8; ++i) {
        many << QStringLiteral("home.assistant/button/orva_FT-12ab_x/b%1/config").arg(i);
        manyJson.append(many.last());
    }
    QTest::newRow("too many") << QJsonDocument(manyJson).toJson()
                              << QStringList(many.mid(0, maxRecordedConfigs)) << 8
                              << "more than 32";
}

// A record on the broker names what the bridge published before, to empty
// it: what it could not have published is never emptied, whoever wrote it,
// and the first thing wrong is told.
void tst_MqttUnits::recordedConfigs()
{
    QFETCH(QByteArray, configs);
    QFETCH(QStringList, kept);
    QFETCH(int, ignored);
    QFETCH(QString, problem);
    QJsonValue value(QJsonValue::Undefined);
    if (!configs.isEmpty()) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson("[" + configs + "]", &error);
        QVERIFY2(document.isArray(), qPrintable(error.errorString()));
        value = document.array().at(0);
    }
    const RecordedConfigs checked
            = OrvaMqtt::recordedConfigs(value, "home.assistant", "orva", "FT-12ab.x");
    QCOMPARE(checked.topics, kept);
    QCOMPARE(checked.ignored, ignored);
    QVERIFY2(problem.isEmpty() ? checked.problem.isEmpty() : checked.problem.contains(problem),
             qPrintable(checked.problem));
}

void tst_MqttUnits::sortFailure_data()
{
    QTest::addColumn<MqttStep>("step");
    QTest::addColumn<int>("code");
    QTest::addColumn<MqttFailure>("failure");

    QTest::newRow("request done") << MqttStep::Request << int(MOSQ_ERR_SUCCESS)
                                  << MqttFailure::None;
    QTest::newRow("topic refused")
            << MqttStep::Request << int(MOSQ_ERR_INVAL) << MqttFailure::Request;
    QTest::newRow("topic not UTF-8")
            << MqttStep::Request << int(MOSQ_ERR_MALFORMED_UTF8) << MqttFailure::Request;
    QTest::newRow("QoS over the broker's")
            << MqttStep::Request << int(MOSQ_ERR_QOS_NOT_SUPPORTED) << MqttFailure::Request;
    QTest::newRow("packet over the broker's")
            << MqttStep::Request << int(MOSQ_ERR_OVERSIZE_PACKET) << MqttFailure::Request;
    QTest::newRow("request without a connection")
            << MqttStep::Request << int(MOSQ_ERR_NO_CONN) << MqttFailure::Connection;
    QTest::newRow("request that found the connection reset")
            << MqttStep::Request << int(MOSQ_ERR_CONN_LOST) << MqttFailure::Connection;
    QTest::newRow("request that failed to write")
            << MqttStep::Request << int(MOSQ_ERR_ERRNO) << MqttFailure::Connection;
    // The library closes the connection on a packet it cannot take.
    QTest::newRow("broker sent bad UTF-8")
            << MqttStep::Traffic << int(MOSQ_ERR_MALFORMED_UTF8) << MqttFailure::Connection;
    QTest::newRow("keep-alive missed")
            << MqttStep::Traffic << int(MOSQ_ERR_KEEPALIVE) << MqttFailure::Connection;
    QTest::newRow("broker unreachable")
            << MqttStep::Traffic << int(MOSQ_ERR_ERRNO) << MqttFailure::Connection;
    QTest::newRow("accepted") << MqttStep::ConnectAnswer << int(MQTT_RC_SUCCESS)
                              << MqttFailure::None;
    QTest::newRow("bad password") << MqttStep::ConnectAnswer
                                  << int(MQTT_RC_BAD_USERNAME_OR_PASSWORD) << MqttFailure::Refusal;
    QTest::newRow("not authorized")
            << MqttStep::ConnectAnswer << int(MQTT_RC_NOT_AUTHORIZED) << MqttFailure::Refusal;
    QTest::newRow("server busy") << MqttStep::ConnectAnswer << int(MQTT_RC_SERVER_BUSY)
                                 << MqttFailure::Connection;
    QTest::newRow("will's QoS refused")
            << MqttStep::ConnectAnswer << int(MQTT_RC_QOS_NOT_SUPPORTED) << MqttFailure::Connection;
    QTest::newRow("our own DISCONNECT")
            << MqttStep::Disconnect << int(MOSQ_ERR_SUCCESS) << MqttFailure::None;
    QTest::newRow("session taken over")
            << MqttStep::Disconnect << int(MQTT_RC_SESSION_TAKEN_OVER) << MqttFailure::TakenOver;
    QTest::newRow("broker shutting down")
            << MqttStep::Disconnect << int(MQTT_RC_SERVER_SHUTTING_DOWN) << MqttFailure::Connection;
    QTest::newRow("connection reset")
            << MqttStep::Disconnect << int(MOSQ_ERR_CONN_LOST) << MqttFailure::Connection;
}

// One request that fails is no lost connection; only a refusal that would
// come again ends the client.
void tst_MqttUnits::sortFailure()
{
    QFETCH(MqttStep, step);
    QFETCH(int, code);
    QFETCH(MqttFailure, failure);
    QCOMPARE(OrvaMqtt::sortFailure(step, code), failure);
}

void tst_MqttUnits::quoted_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain") << "brightnes"
                           << R"("brightnes")";
    QTest::newRow("line feed") << "a\nb"
                               << R"("a\u000ab")";
    QTest::newRow("carriage return, escape") << "a\r\x1b[2Jb"
                                             << R"("a\u000d\u001b[2Jb")";
    QTest::newRow("line separator") << QString("a") + QChar(0x2028) + "b"
                                    << R"("a\u2028b")";
    QTest::newRow("right-to-left override") << QString("a") + QChar(0x202E) + "b"
                                            << R"("a\u202eb")";
    QTest::newRow("quote and backslash") << R"(a"b\c)"
                                         << R"("a\"b\\c")";
    QTest::newRow("long") << QString(100, 'x') << '"' + QString(64, 'x') + "\"... (100 characters)";
}

// What the log repeats of a stranger's message stays on its one line.
void tst_MqttUnits::quoted()
{
    QFETCH(QString, value);
    QFETCH(QString, expected);
    QCOMPARE(OrvaMqtt::quoted(value), expected);
}

QTEST_GUILESS_MAIN(tst_MqttUnits)
#include "tst_mqttunits.moc"
