// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include <QtTest>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "animation.h"
#include "commands.h"
#include "complaintlimiter.h"
#include "controllerid.h"
#include "discovery.h"
#include "forgetbridge.h"
#include "holders.h"
#include "jobqueue.h"
#include "jsonkeys.h"
#include "light.h"
#include "messages.h"
#include "mqttclient.h"
#include "paces.h"
#include "portmatch.h"
#include "sweepplan.h"
#include "savepacing.h"
#include "sessionmark.h"

#include <mqtt_protocol.h>

#include <functional>

using namespace OrvaMqtt;

// The bridge's pure parts, in-process: what a set message means, how the
// jobs that wait for a controller merge, the animations, the discovery
// payloads, what the bridge believes of its record on the broker, the names
// of the controllers, which other bridge serves a controller, how the MQTT
// client sorts a failure and what the log quotes of a stranger's message.

namespace {

// Turns 16 hex digits into a configuration, so the tables can spell a whole controller record as
// text. The rows further down show the layout they rely on: byte 0 is the program, bytes 1 to 3
// the colour, byte 4 the brightness, byte 5 the speed and byte 7 the LED count. In
// "0164C8FFC8030001" that gives program 1, colour 64C8FF, brightness 200, speed 3 and 1 LED. The
// decoder's result is not looked at here, so the text must spell a whole record.
Orva::Config record(const char *hex)
{
    Orva::Config config;
    Orva::decodeRecord(QByteArray::fromHex(hex), &config);
    return config;
}

// Builds a write job from field and value pairs. The order of the pairs is passed on as given, and
// a job made this way carries its changes in the job itself, unlike those from action().
Job write(std::initializer_list<Orva::Assignment> changes)
{
    return { Job::Write, Orva::Assignments(changes) };
}

// Builds a job that carries no assignments, for the kinds that need none: save, run and read in
// these tests.
Job action(Job::Kind kind)
{
    return { kind, {} };
}

// The inverse of record(), in upper case. The tests compare records as strings, so literals in the
// tables must use upper-case digits and no spaces wherever they are compared with this result.
QString hex(const Orva::Config &config)
{
    return QString::fromLatin1(Orva::encodeRecord(config).toHex().toUpper());
}

// A command at a moment of a light's life: `payload` at `at` ms.
struct Step
{
    qint64 at;
    QByteArray payload;
};

// A light on an idle line: each command's write goes out at once and each
// frame the moment it is due. Time is this fixture's own.
struct Player
{
    // The light learns its first record the way it learns one after a lost connection: through
    // reconnected(), with an empty job queue. After that, the live record and the target both
    // equal `initial`, which the light() test takes as its first seen target.
    explicit Player(const QString &initial) { light.reconnected(record(initial.toLatin1()), {}); }

    // Writes the frames due up to `until`, -1: to the end; `frame` is told
    // of each.
    void play(qint64 until, const std::function<void(const Orva::Config &)> &frame = {})
    {
        // The count is a stop for an animation that would never run out of frames. An ordinary run
        // leaves the loop through the break below, as soon as nothing more is due in the time
        // asked for.
        for (int count = 0; count < 10000; ++count) {
            // Stays -1 when the light has nothing to wait for. That value ends the loop even when
            // playing "to the end", so it has to be set afresh on each pass.
            qint64 wake = -1;
            // Asks for a frame at the present moment first. If there is one, it is reported as
            // written before the callback runs, so the callback sees the light as it is after the
            // frame. The loop then asks again without moving the clock.
            if (const std::optional<Orva::Config> next = light.frameAt(now, &wake)) {
                light.written(*next);
                if (frame)
                    frame(*next);
                continue;
            }
            // A frame due exactly at `until` is still written, as only a later one ends the loop.
            // With changes every 500 ms, play(700) writes those at 0 and 500 and stops because the
            // next is due at 1000.
            if (wake < 0 || (until >= 0 && wake > until))
                break;
            // The clock jumps straight to the next due moment, so a ten-second animation costs no
            // real time and the frames land on exact, repeatable times.
            now = wake;
        }
        // Moves the clock on to the moment asked for even when the last frame came earlier, so
        // that a command sent next is timed at `until`. Callers pass times that do not go back.
        // When playing to the end the clock stays at the last frame.
        if (until >= 0)
            now = until;
    }

    // Parses a payload and hands the command to the light at the present time. Returns false when
    // the payload is refused, in which case the light is not touched.
    bool send(const QByteArray &payload)
    {
        SetMessage command;
        QString error;
        if (!OrvaMqtt::parseSetMessage(payload, &command, &error))
            return false;
        // The light answers with changes when there is something to write at once and with nothing
        // otherwise. Such changes are written straight away, which is what an idle line would do;
        // frames of a fade or flash come later, through play().
        if (const std::optional<Orva::Assignments> changes = light.command(command, now))
            write(*changes);
        return true;
    }

    // Stands in for a write that succeeded: the changes go on top of what the controller shows
    // now, and the light is told the whole resulting record. Starting from the live record rather
    // than the target matters while an animation runs, when the two differ.
    void write(const Orva::Assignments &changes)
    {
        Orva::Config written = light.live();
        Orva::apply(changes, &written);
        light.written(written);
    }

    // Public and not const, so that tests can call identify(), failed(), reconnected() and
    // finish() on it directly, beside the commands sent through send().
    Light light;
    qint64 now = 0;
};

// What befalls a controller's saves at `at` ms: a save asked for, the timer
// for the held one ringing, a failure or a return while the light is meant
// to be `light`, or the bridge stopping.
struct SaveEvent
{
    // Save, Timer and Finish use the moment or nothing at all; Failure and Back also read `light`,
    // as the record meant and the record read back.
    enum Kind { Save, Timer, Failure, Back, Finish };
    qint64 at;
    Kind kind;
    // Hex as record() takes it. Rows leave it out for the kinds that do not look at it.
    const char *light = "";
};

// What the pace makes of `event`: "goes" for a save made now, "held",
// "dropped" or "-", and then when a held save is due.
QString paced(SavePacing *pacing, const SaveEvent &event)
{
    // A dash stands for "nothing happened", so a timer that rings too early and a failure show up
    // in the list of outcomes instead of being left out.
    QString outcome = QStringLiteral("-");
    switch (event.kind) {
    case SaveEvent::Save:
        // A request that may not go now is not refused but held, and the due time added at the end
        // tells until when.
        outcome = pacing->request(event.at) ? "goes" : "held";
        break;
    case SaveEvent::Timer:
        if (pacing->takeDue(event.at))
            outcome = "goes";
        break;
    case SaveEvent::Failure:
        pacing->failed(record(event.light));
        break;
    case SaveEvent::Back:
        // The comparison of the record read back with the one meant decides what becomes of a held
        // save: made now, dropped, or left as it was. In the last case the dash stays, and a due
        // time may still follow it.
        switch (pacing->reconnected(record(event.light), event.at)) {
        case SavePacing::Reconnection::SaveNow:
            outcome = "goes";
            break;
        case SavePacing::Reconnection::Dropped:
            outcome = "dropped";
            break;
        case SavePacing::Reconnection::Unchanged:
            break;
        }
        break;
    case SaveEvent::Finish:
        if (pacing->finish())
            outcome = "goes";
        break;
    }
    // Added after every kind of event, so each outcome also checks what the pace still has to do.
    // "- @10000" means that nothing happened but a save is due at 10000; a plain "-" means that no
    // timer is needed.
    if (const std::optional<qint64> due = pacing->dueAt())
        outcome += QStringLiteral(" @%1").arg(*due);
    return outcome;
}

} // namespace

// Qt Test keeps table cells by their meta type, so types used as columns, or as elements of list
// columns, are declared to it. The macro belongs at global scope, which is why these lines stand
// after the unnamed namespace and before the first test that uses them.
Q_DECLARE_METATYPE(Job)
Q_DECLARE_METATYPE(Step)
Q_DECLARE_METATYPE(SaveEvent)
Q_DECLARE_METATYPE(PortIdentity)
Q_DECLARE_METATYPE(MqttStep)
Q_DECLARE_METATYPE(MqttFailure)

class tst_MqttUnits : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs private slots as tests in the order of their declaration. A slot whose name
    // ends in _data is not a test itself: it fills the table for the slot of the same name, which
    // then runs once per row. A pair therefore has to keep its names in step, and a slot without a
    // partner runs once.
    void repeatedKeys_data();
    void repeatedKeys();
    void parseSetMessageErrors_data();
    void parseSetMessageErrors();
    void parseSetMessage_data();
    void parseSetMessage();
    void resolve_data();
    void resolve();
    void jobQueue_data();
    void jobQueue();
    void jobQueueIsBounded();
    void savePacing_data();
    void savePacing();
    void fade_data();
    void fade();
    void fadeChangesWhenItSays();
    void flash();
    void light_data();
    void light();
    void identify_data();
    void identify();
    void cutShort_data();
    void cutShort();
    void finish_data();
    void finish();
    void discoveryConfigs();
    void diagnosticConfigs_data();
    void diagnosticConfigs();
    void recordedConfigs_data();
    void recordedConfigs();
    void recordedBridgeConfigs_data();
    void recordedBridgeConfigs();
    void sortFailure_data();
    void sortFailure();
    void sessionMark_data();
    void sessionMark();
    void quoted_data();
    void quoted();
    void controllerIds_data();
    void controllerIds();
    void usbPaths_data();
    void usbPaths();
    void byPathLinkPresentOrNot_data();
    void byPathLinkPresentOrNot();
    void holders_data();
    void holders();
    void planForget_data();
    void planForget();
    void complaintLimiter_data();
    void complaintLimiter();
    void sweep_data();
    void sweep();
    void matchPorts_data();
    void matchPorts();
};

// Rows for the key scan. Besides plain repeats they cover what a scan of raw text can get wrong:
// escapes, nesting, strings that contain JSON punctuation, and text that is no JSON.
void tst_MqttUnits::repeatedKeys_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("repeated"); // "" for none

    // The key "a" stands here three times, but once per object, so nothing is repeated. The
    // payload is wrapped in QByteArray because Qt Test stores a bare string literal as a QString,
    // which suits the second column but not the first.
    QTest::newRow("each key once") << QByteArray(R"({"a":1,"b":{"a":2},"c":[{"a":3}]})") << "";
    QTest::newRow("a key twice") << QByteArray(R"({"brightness":11,"brightness":22})")
                                 << "brightness";
    QTest::newRow("the first key repeated, after others")
            << QByteArray(R"({"a":1,"b":2,"c":3,"a":4})") << "a";
    QTest::newRow("the same key escaped") << QByteArray(R"({"leds":1,"\u006Ceds":2})") << "leds";
    QTest::newRow("in a nested object") << QByteArray(R"({"config":{"r":1,"r":2}})") << "r";
    QTest::newRow("in an object in an array") << QByteArray(R"([1,{"x":[],"x":{}}])") << "x";
    // The keys seen so far belong to one object and must be forgotten when it closes. Otherwise
    // the second "k" would count as a repeat of the first.
    QTest::newRow("in sibling objects, once in each")
            << QByteArray(R"({"a":{"k":1},"b":{"k":2}})") << "";
    QTest::newRow("in another case") << QByteArray(R"({"leds":1,"LEDS":2})") << "";
    // Text in value position or inside an array is no key, even when it equals one. The value of
    // "c" also holds escaped quotes followed by what looks like another "c" key, so a scan that
    // ended the string at the first quote would report it.
    QTest::newRow("values that look like keys")
            << QByteArray(R"({"a":"a","b":["b","b"],"c":"\",\"c\":"})") << "";
    // The key is a closing brace, a quote and an opening brace. Brackets within a string must not
    // change the depth, and the space before the second colon must not hide that a key came before
    // it.
    QTest::newRow("quotes and brackets inside a key")
            << QByteArray(R"({"}\"{":1, "}\"{" : 2})") << "}\"{";
    QTest::newRow("pretty-printed")
            << QByteArray("{\n  \"a\": 1,\n  \"b\": [\n    2\n  ],\n  \"a\": 3\n}\n") << "a";
    // The input ends inside a string. The scan has to stop there and report nothing, as the
    // half-read "a" is no complete key.
    QTest::newRow("no JSON: an unclosed string") << QByteArray(R"({"a":1,"a)") << "";
    // More brackets close than were opened, so the scan must cope with closing a level it never
    // entered. The two strings after them belong to no object and so are no keys.
    QTest::newRow("no JSON: closing brackets only") << QByteArray("]]}}\"a\",\"a\"") << "";
}

// QJsonDocument keeps the last of a repeated key; the scan finds it in the
// text, unescaped as QJsonDocument reads it, in objects at any depth.
void tst_MqttUnits::repeatedKeys()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, repeated);
    // A value no row expects: if the scan reported a repeat without filling in the key, the
    // comparison below would show it.
    QString key = "unset";
    QCOMPARE(Orva::findRepeatedKey(json, &key), !repeated.isEmpty());
    if (!repeated.isEmpty())
        QCOMPARE(key, repeated);
}

// One row per way a set message can be refused, with a part of the error expected. Mostly the part
// is the quoted field name, so the wording around it may change without breaking the table.
void tst_MqttUnits::parseSetMessageErrors_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("message");

    QTest::newRow("not JSON") << QByteArray("ON") << "not JSON";
    QTest::newRow("empty object") << QByteArray("{}") << "empty command";
    // A transition only says how to make a change. Without a change beside it there is nothing to
    // do, so it counts as empty.
    QTest::newRow("only a transition") << QByteArray(R"({"transition":2})") << "empty command";
    QTest::newRow("transition negative")
            << QByteArray(R"({"brightness":3,"transition":-1})") << "\"transition\"";
    QTest::newRow("transition text")
            << QByteArray(R"({"brightness":3,"transition":"2"})") << "\"transition\"";
    // A flash needs a length above zero, whereas a transition of 0 is accepted, as a row of
    // parseSetMessage_data shows.
    QTest::newRow("flash zero") << QByteArray(R"({"flash":0})") << "\"flash\"";
    QTest::newRow("flash unknown") << QByteArray(R"({"flash":"medium"})") << "\"flash\"";
    // The state is matched by case: "ON" is taken in the tables below and "on" is refused.
    QTest::newRow("state lower case") << QByteArray(R"({"state":"on"})") << "\"state\"";
    QTest::newRow("brightness text") << QByteArray(R"({"brightness":"7"})") << "\"brightness\"";
    // One above the largest value a brightness byte can hold.
    QTest::newRow("brightness over") << QByteArray(R"({"brightness":256})") << "\"brightness\"";
    QTest::newRow("brightness fraction") << QByteArray(R"({"brightness":1.5})") << "\"brightness\"";
    QTest::newRow("colour short") << QByteArray(R"({"color":{"r":1,"g":2}})") << "\"color\"";
    // The three channels are all present, so it is the range of one of them that causes the
    // refusal, where the row before lacks a channel.
    QTest::newRow("colour over") << QByteArray(R"({"color":{"r":1,"g":2,"b":300}})") << "\"color\"";
    QTest::newRow("unknown effect") << QByteArray(R"({"effect":"strobe"})") << "\"effect\"";
    QTest::newRow("config not object") << QByteArray(R"({"config":3})") << "\"config\"";
    QTest::newRow("a key twice") << QByteArray(R"({"brightness":11,"brightness":22})")
                                 << R"("brightness" is given more than once)";
    // The message has all three channels, and a JSON parser that keeps the last "r" would find a
    // complete colour. The repeat has to be looked for in the text of nested objects as well.
    QTest::newRow("a colour channel twice") << QByteArray(R"({"color":{"r":1,"r":2,"g":3,"b":4}})")
                                            << R"("r" is given more than once)";
    QTest::newRow("a config field twice") << QByteArray(R"({"config":{"leds":1,"leds":2}})")
                                          << R"("leds" is given more than once)";
    QTest::newRow("config unknown field")
            << QByteArray(R"({"config":{"volume":3}})") << "unknown field";
    QTest::newRow("config out of range")
            << QByteArray(R"({"config":{"speed":256}})") << "speed must be";
    // The digits would make a plausible hex colour if they were text. As a JSON number they are
    // refused rather than read as one.
    QTest::newRow("config colour as a number")
            << QByteArray(R"({"config":{"color":102030}})") << "not a number";
    QTest::newRow("config unknown name")
            << QByteArray(R"({"config":{"colorOrderName":"XYZ"}})") << "colorOrderName";
    // Every command the bridge takes is named, those it takes alone too.
    QTest::newRow("unknown command")
            << QByteArray(R"({"command":"reboot"})")
            << R"("command" must be "save", "run" or "read", or alone "identify" or "forget")";
    QTest::newRow("identify with a field")
            << QByteArray(R"({"command":"identify","brightness":3})") << R"(alone "identify")";
    // 70000 characters of filler put the payload past 65536 bytes. The expected error speaks of
    // the limit, not of the unknown effect that the same payload names, so the size has to be
    // checked first.
    QTest::newRow("over 64 KiB") << QByteArray(R"({"effect":")") + QByteArray(70000, 'x') + "\"}"
                                 << "over the limit";
    // The byte 0xFF cannot occur in UTF-8. The C++ escape \xff would swallow further hex digits,
    // but the backslash after it ends it.
    QTest::newRow("invalid UTF-8") << QByteArray("{\"effect\":\"fire\xff\"}") << "UTF-8";
}

// Each fault is named, and nothing of the message is taken.
void tst_MqttUnits::parseSetMessageErrors()
{
    QFETCH(QByteArray, payload);
    QFETCH(QString, message);
    SetMessage command;
    // A value set beforehand shows whether a refused payload writes into the caller's command. The
    // last check expects 42 to be there still, also for rows that carry a valid brightness of 3
    // next to a wrong transition.
    command.brightness = 42;
    QString error;
    QVERIFY(!OrvaMqtt::parseSetMessage(payload, &command, &error));
    // A part is enough, and the whole error is printed on a mismatch, so a failing row shows what
    // the parser said instead.
    QVERIFY2(error.contains(message), qPrintable(error));
    QCOMPARE(command.brightness, 42);
}

// Accepted payloads and the fields they must fill. -1 in the brightness and on columns means that
// the message does not mention them; the two times are 0 when absent.
void tst_MqttUnits::parseSetMessage_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<int>("brightness");
    QTest::addColumn<int>("on");
    QTest::addColumn<int>("transitionMs");
    QTest::addColumn<int>("flashMs");
    QTest::addColumn<int>("action");

    // The action goes through the table as an int, so its enum needs no meta type declaration of
    // its own.
    const int none = int(Action::None);
    // As Home Assistant sends them: transitions in seconds with fractions,
    // flashes as the seconds of its flash_time_short and flash_time_long.
    QTest::newRow("scene") << QByteArray(R"({"state":"ON","brightness":120,"transition":1.5})")
                           << 120 << 1 << 1500 << 0 << none;
    QTest::newRow("off, fading") << QByteArray(R"({"state":"OFF","transition":0.25})") << -1 << 0
                                 << 250 << 0 << none;
    // An explicit transition of 0 ends up the same as none at all: 0 ms, an immediate change.
    QTest::newRow("transition 0") << QByteArray(R"({"brightness":1,"transition":0})") << 1 << -1
                                  << 0 << 0 << none;
    QTest::newRow("flash short") << QByteArray(R"({"state":"ON","flash":2})") << -1 << 1 << 0
                                 << 2000 << none;
    QTest::newRow("flash long") << QByteArray(R"({"flash":10})") << -1 << -1 << 0 << 10000 << none;
    // The name gives the same 10000 ms as the number 10 in the row before.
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
    // Unset fields are compared too, so a parser that filled in a default, such as switching the
    // light on for a mere brightness, would fail here.
    QCOMPARE(command.brightness, brightness);
    QCOMPARE(command.on, on);
    QCOMPARE(command.transitionMs, transitionMs);
    QCOMPARE(command.flashMs, flashMs);
    QCOMPARE(int(command.action), action);
}

// Each row gives the record before, the brightness remembered from before the light went off, and
// both afterwards. -1 stands for nothing remembered. A space parts the light's five bytes from the
// settings after them, for reading only.
void tst_MqttUnits::resolve_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("remembered");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("rememberedAfter");

    // The light goes off by setting brightness 0x80 to 00, and 0x80, which is 128, is what a later
    // ON has to bring back. Program and colour stay in the record.
    QTest::newRow("off remembers") << QByteArray(R"({"state":"OFF"})") << "0510203080 0A013C" << -1
                                   << "0510203000 0A013C" << 0x80;
    // The light is dark already, so its brightness of 0 must not replace the remembered 0x40.
    // Otherwise a second OFF would leave ON with nothing to restore.
    QTest::newRow("off when off keeps") << QByteArray(R"({"state":"OFF"})") << "0510203000 0A013C"
                                        << 0x40 << "0510203000 0A013C" << 0x40;
    QTest::newRow("on brings back") << QByteArray(R"({"state":"ON"})") << "0510203000 0A013C"
                                    << 0x40 << "0510203040 0A013C" << 0x40;
    // With no earlier brightness to go back to, ON means full: FF. What is remembered stays
    // unknown, as nothing was switched off.
    QTest::newRow("on, nothing known") << QByteArray(R"({"state":"ON"})") << "0510203000 0A013C"
                                       << -1 << "05102030FF 0A013C" << -1;
    // A colour is visible only in the program that shows one, so the program byte changes from 05
    // to 01 along with the colour bytes.
    QTest::newRow("colour is fixed color")
            << QByteArray(R"({"color":{"r":1,"g":2,"b":3}})") << "0510203080 0A013C" << -1
            << "0101020380 0A013C" << -1;
    // Both are applied: the colour bytes become 010203, but the program is the effect's 0B and not
    // the 01 a colour alone would select.
    QTest::newRow("effect wins over colour")
            << QByteArray(R"({"effect":"fire","color":{"r":1,"g":2,"b":3}})") << "0510203080 0A013C"
            << -1 << "0B01020380 0A013C" << -1;
    // The message's own brightness of 100 is what ON should bring back later, not the 128 the
    // light had before.
    QTest::newRow("off remembers the brightness it comes with")
            << QByteArray(R"({"state":"OFF","brightness":100})") << "0510203080 0A013C" << -1
            << "0510203000 0A013C" << 100;
    // Both places name a brightness: 50 would be 32 in hex, and the record must hold 46, which is
    // 70.
    QTest::newRow("the light's brightness wins over the configuration's")
            << QByteArray(R"({"config":{"brightness":50},"brightness":70})") << "0510203080 0A013C"
            << -1 << "0510203046 0A013C" << -1;
    // The configuration sets brightness 0, and ON then finds a dark light and restores the
    // remembered 0x40. The 0x80 from the record before plays no part, and the remembered value is
    // not changed.
    QTest::newRow("on after a configuration that darkens brings back")
            << QByteArray(R"({"state":"ON","config":{"brightness":0}})") << "0510203080 0A013C"
            << 0x40 << "0510203040 0A013C" << 0x40;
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
    // The space is taken out of this run's own copy of the cell. The pointer handed to record()
    // stays valid until the end of the statement, which is long enough since record() decodes at
    // once.
    Orva::Config config = record(before.remove(' ').toLatin1().constData());
    // The changes are worked out from the record as it was and then applied to the same variable.
    // resolve() also updates the remembered brightness in place, which is why that is compared as
    // a second result.
    Orva::apply(OrvaMqtt::resolve(command, config, &remembered), &config);
    QCOMPARE(config, record(after.remove(' ').toLatin1().constData()));
    QCOMPARE(remembered, rememberedAfter);
}

// The starting record has brightness 0x80, speed 3 and 1 LED; each row tells which jobs wait after
// the additions and what the record will be once they have run.
void tst_MqttUnits::jobQueue_data()
{
    using Orva::Field;
    QTest::addColumn<QList<Job>>("added");
    QTest::addColumn<QList<int>>("kinds"); // what waits then
    QTest::addColumn<QString>("expected"); // after all, from 0000000080030001

    // Three writes become one job. Brightness 1 is overwritten by 2, and the speed set in between
    // is kept, giving 02 and 09 in the record.
    QTest::newRow("writes merge, the later value winning")
            << QList<Job>{ write({ { Field::Brightness, 1 } }), write({ { Field::Speed, 9 } }),
                           write({ { Field::Brightness, 2 } }) }
            << QList<int>{ Job::Write } << "0000000002090001";
    // The second save makes the first pointless, so the first is taken out and the writes on
    // either side of it become neighbours. Two jobs remain, and the one save comes after the
    // brightness it is meant to keep.
    QTest::newRow("a save moves to the end, the writes it parted merge")
            << QList<Job>{ write({ { Field::Brightness, 1 } }), action(Job::Save),
                           write({ { Field::Brightness, 2 } }), action(Job::Save) }
            << QList<int>{ Job::Write, Job::Save } << "0000000002030001";
    // The LED count came after the save was asked for, so it must not slip in front of it: merging
    // it into the first write would store a value nobody asked to save.
    QTest::newRow("a write after a save stays after it")
            << QList<Job>{ write({ { Field::Brightness, 1 } }), action(Job::Save),
                           write({ { Field::Leds, 5 } }) }
            << QList<int>{ Job::Write, Job::Save, Job::Write } << "0000000001030005";
    // A run is not passed by writes either. The expected record still takes in the writes on both
    // sides of it, so the brightness ends at 2.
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
    // Each addition must be accepted; these rows stay below the bound that jobQueueIsBounded()
    // reaches.
    for (const Job &job : std::as_const(added))
        QVERIFY(queue.add(job));
    QList<int> waiting;
    for (const Job &job : queue.jobs())
        waiting.append(job.kind);
    // The kinds in order show both what merged and what did not, while the expected record below
    // shows that merging lost no value.
    QCOMPARE(waiting, kinds);
    QCOMPARE(queue.expectedAfter(record("0000000080030001")), record(expected.toLatin1()));
}

// Alternating kinds add jobs up to the bound; past it a job of another kind
// than the last is refused, and one of the same kind still merges.
void tst_MqttUnits::jobQueueIsBounded()
{
    JobQueue queue;
    int refused = 0;
    // Even numbers are writes and odd ones runs. Jobs 0 to 15 fill the queue with 8 writes and 8
    // runs. From 16 on, each write meets a run at the end of a full queue and is refused, while
    // each run merges into that last one.
    for (int i = 0; i < 100; ++i) {
        const Job job = i % 2 ? action(Job::Run) : write({ { Orva::Field::Brightness, i } });
        refused += queue.add(job) ? 0 : 1;
    }
    QCOMPARE(queue.size(), JobQueue::maxJobs);
    QCOMPARE(refused, 42); // every write after the 8th
    // The eighth and last write accepted is number 14, which set the brightness to its own number.
    // The refused ones after it leave no trace.
    QCOMPARE(queue.expectedAfter(record("0000000080030001")).brightness, 14);
    QCOMPARE(queue.jobs().last().kind, Job::Run);
}

// Each row is a story of events with the outcome of each, written as paced() puts it. The interval
// is 10000 ms, set in the test.
void tst_MqttUnits::savePacing_data()
{
    QTest::addColumn<QList<SaveEvent>>("events");
    QTest::addColumn<QStringList>("outcomes"); // one per event

    using E = SaveEvent;
    // The record the light was meant to have when the line failed, and one that differs from it in
    // program and brightness, as though the controller had been changed while it was away.
    const char *meant = "0000000064030001", *other = "0B000000FF030001";
    QTest::newRow("the first save goes") << QList<E>{ { 0, E::Save } } << QStringList{ "goes" };
    // The save at 4000 is due at 0 + 10000. A timer that rings one millisecond early takes nothing
    // and leaves the due time standing, so it can simply be set again.
    QTest::newRow("a second within the interval is held to its end") << QList<E>{
        { 0, E::Save }, { 4000, E::Save }, { 9999, E::Timer }, { 10000, E::Timer }
    } << QStringList{ "goes", "held @10000", "- @10000", "goes" };
    // The requests at 3000 and 6000 share one due time and one save. The request at 10000 goes as
    // well, directly after the timer has taken the held one, and the next at 12000 is held to
    // 20000, counted from 10000 and not from the first save.
    QTest::newRow("saves held meanwhile are one, and the interval starts again")
            << QList<E>{ { 0, E::Save },      { 3000, E::Save },  { 6000, E::Save },
                         { 10000, E::Timer }, { 10000, E::Save }, { 12000, E::Save } }
            << QStringList{ "goes", "held @10000", "held @10000", "goes", "goes", "held @20000" };
    // The end of the interval belongs to the next one: a request at exactly 10000 is not held.
    QTest::newRow("at the interval's end a save goes at once")
            << QList<E>{ { 0, E::Save }, { 10000, E::Save } } << QStringList{ "goes", "goes" };
    // While the controller is away there is no due time, and the timer at 10000 gets nothing. The
    // debt itself is kept. At 12000 the interval is over and the record is the one meant, so the
    // save goes on return.
    QTest::newRow("held past a failure: made when back with the record meant")
            << QList<E>{ { 0, E::Save },
                         { 4000, E::Save },
                         { 5000, E::Failure, meant },
                         { 10000, E::Timer },
                         { 12000, E::Back, meant } }
            << QStringList{ "goes", "held @10000", "-", "-", "goes" };
    // At 6000 the record is right but the interval is not over, so the return only brings the due
    // time of 10000 back. The timer then makes the save.
    QTest::newRow("back with the record meant before the end: it waits for the end")
            << QList<E>{ { 0, E::Save },
                         { 4000, E::Save },
                         { 5000, E::Failure, meant },
                         { 6000, E::Back, meant },
                         { 10000, E::Timer } }
            << QStringList{ "goes", "held @10000", "-", "- @10000", "goes" };
    // Saving now would store a record the request was not made for, so the held save is given up.
    // The finish afterwards shows that it is really gone and not just postponed.
    QTest::newRow("back with another record: dropped")
            << QList<E>{ { 0, E::Save },
                         { 4000, E::Save },
                         { 5000, E::Failure, meant },
                         { 12000, E::Back, other },
                         { 12000, E::Finish } }
            << QStringList{ "goes", "held @10000", "-", "dropped", "-" };
    // The failure at 7000 names another record but must not replace the one from 5000, when the
    // save was held. Were it replaced, the return at 12000 would drop the save.
    QTest::newRow("a retry that fails again keeps the record meant")
            << QList<E>{ { 0, E::Save },
                         { 4000, E::Save },
                         { 5000, E::Failure, meant },
                         { 7000, E::Failure, other },
                         { 12000, E::Back, meant } }
            << QStringList{ "goes", "held @10000", "-", "-", "goes" };
    // The return brings a different record, yet the outcome is a dash and not "dropped": there was
    // no held save to drop.
    QTest::newRow("a failure with nothing held owes nothing")
            << QList<E>{ { 0, E::Save }, { 5000, E::Failure, meant }, { 6000, E::Back, other } }
            << QStringList{ "goes", "-", "-" };
    // Stopping does not wait for 10000, since a held save would be lost with the process. A
    // request after that goes at once too.
    QTest::newRow("finish makes a held save at once")
            << QList<E>{ { 0, E::Save }, { 4000, E::Save }, { 5000, E::Finish }, { 5000, E::Save } }
            << QStringList{ "goes", "held @10000", "goes", "goes" };
    QTest::newRow("finish with nothing held makes none")
            << QList<E>{ { 0, E::Save }, { 5000, E::Finish } } << QStringList{ "goes", "-" };
}

// The EEPROM wears out: at most one save per interval, and no save owed is
// lost, nor made over a record it was not meant for.
void tst_MqttUnits::savePacing()
{
    QFETCH(QList<SaveEvent>, events);
    QFETCH(QStringList, outcomes);
    // One pacing object lives through all events of a row, so every outcome depends on those
    // before it.
    SavePacing pacing(10000);
    QStringList seen;
    for (const SaveEvent &event : std::as_const(events))
        seen.append(paced(&pacing, event));
    QCOMPARE(seen, outcomes);
}

void tst_MqttUnits::fade_data()
{
    QTest::addColumn<int>("elapsedMs");
    QTest::addColumn<QString>("expected");

    // Brightness 0 to 200 and colour 000000 to 64C8FF over 1000 ms; the
    // program is the target's from the start.
    QTest::newRow("start") << 0 << "0100000000030001";
    // A quarter of 64C8FF is 25, 50 and 63.75, rounded to 19, 32 and 40 in hex; a quarter of
    // brightness 200 is 50, again 32.
    QTest::newRow("a quarter") << 250 << "01193240 32030001";
    // The blue channel falls on 127.5 here and goes up to 128, or 80 in hex.
    QTest::newRow("half") << 500 << "01326480 64030001";
    QTest::newRow("end") << 1000 << "0164C8FFC8030001";
    // A time past the end gives the target and does not run on beyond it, so a late caller still
    // gets a valid record.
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
    // The full range up, the full range down, and a short way with long pauses between changes.
    for (const auto &ends :
         { std::make_pair(0, 255), std::make_pair(255, 0), std::make_pair(77, 80) }) {
        Orva::Config from = record("0100000000030001");
        Orva::Config to = from;
        from.brightness = ends.first;
        to.brightness = ends.second;
        const Animation fade = Animation::fade(from, to, 60000);
        QList<int> seen{ fade.at(0).brightness };
        // The loop moves by what nextChange() returns, so it ends only if that is later than the
        // present time. The check inside leaves the test at once when it is not.
        for (qint64 t = 0; t < fade.duration();) {
            const qint64 next = fade.nextChange(t);
            QVERIFY2(next > t, qPrintable(QString::number(t)));
            // One millisecond before the announced change the brightness must still be the old
            // one; otherwise a bridge that sleeps until then would be late.
            QCOMPARE(fade.at(next - 1).brightness, fade.at(t).brightness);
            // Only the end may come without a change.
            if (fade.at(next).brightness != fade.at(t).brightness)
                seen.append(fade.at(next).brightness);
            else
                QCOMPARE(next, fade.duration());
            t = next;
        }
        // The distance plus one counts both ends: 77, 78, 79 and 80 make 4. A skipped value would
        // make the list shorter and a repeated change longer.
        QCOMPARE(seen.size(), qAbs(ends.second - ends.first) + 1);
        QCOMPARE(seen.last(), ends.second);
    }
}

void tst_MqttUnits::flash()
{
    // `before` has its own program, colour and brightness, so that the frame at the end cannot be
    // mistaken for a lit or a dark one.
    const Orva::Config lit = record("0110203080030001"), dark = record("0110203000030001"),
                       before = record("0500000040030001");
    const Animation flash = Animation::flash(lit, dark, before, 2000);
    QVERIFY(flash.isFlash());
    const QList<Orva::Config> expected{ lit, lit, dark, lit, dark, before };
    // In 2000 ms the light changes every 500: lit from 0, dark from 500, lit from 1000, dark from
    // 1500. At 2000 the record from before is back. The times probe both sides of the first and
    // the last change.
    const QList<qint64> times{ 0, 499, 500, 1000, 1999, 2000 };
    for (int i = 0; i < times.size(); ++i)
        QCOMPARE(flash.at(times[i]), expected[i]);
    QCOMPARE(flash.nextChange(0), 500);
    // From 1700, in the last dark stretch, the next event is the end itself.
    QCOMPARE(flash.nextChange(1700), 2000);
}

// Steps are commands with their time in ms. The targets column lists changes of the target only,
// so a command that leaves it as it was adds no entry.
void tst_MqttUnits::light_data()
{
    QTest::addColumn<QString>("initial");
    QTest::addColumn<QList<Step>>("steps");
    // Each target the light had, in turn: what the state topic shows.
    QTest::addColumn<QStringList>("targets");
    QTest::addColumn<QString>("live"); // at the end
    QTest::addColumn<int>("remembered");

    // The target jumps to brightness 40, which is 28 in hex, when the command arrives; the frames
    // in between do not appear in the list.
    QTest::newRow("a fade shows its target from the start")
            << "01FFFFFFC8030001" << QList<Step>{ { 0, R"({"brightness":40,"transition":2})" } }
            << QStringList{ "01FFFFFFC8030001", "01FFFFFF28030001" } << "01FFFFFF28030001" << -1;
    QTest::newRow("a flash leaves the target alone")
            << "01FFFFFFC8030001"
            << QList<Step>{ { 0, R"({"flash":2,"color":{"r":255,"g":0,"b":0}})" } }
            << QStringList{ "01FFFFFFC8030001" } << "01FFFFFFC8030001" << -1;
    // At 700 the strip is in the middle of a red flash. The new speed must be applied to the white
    // record the flash would return to, so no red is left in the result.
    QTest::newRow("a newer command ends a flash with what was there before")
            << "01FFFFFFC8030001"
            << QList<Step>{ { 0, R"({"flash":10,"color":{"r":255,"g":0,"b":0}})" },
                            { 700, R"({"config":{"speed":9}})" } }
            << QStringList{ "01FFFFFFC8030001", "01FFFFFFC8090001" } << "01FFFFFFC8090001" << -1;
    // Brightness goes from 200 to 0 in 2000 ms and stands at 100, or 64 in hex, when the speed
    // comes at 1000. It stays there: the target moves from 00 to 64 with the new speed.
    QTest::newRow("a newer command ends a fade where the light has come")
            << "01000000C8030001"
            << QList<Step>{ { 0, R"({"brightness":0,"transition":2})" },
                            { 1000, R"({"config":{"speed":9}})" } }
            << QStringList{ "01000000C8030001", "0100000000030001", "0100000064090001" }
            << "0100000064090001" << -1;
    // At 1000 the light has faded to 100, but the OFF noted 200 when it came. ON therefore returns
    // to C8 and not to the halfway value.
    QTest::newRow("ON during an OFF fade brings back the brightness from before")
            << "01FFFFFFC8030001"
            << QList<Step>{ { 0, R"({"state":"OFF","transition":2})" },
                            { 1000, R"({"state":"ON"})" } }
            << QStringList{ "01FFFFFFC8030001", "01FFFFFF00030001", "01FFFFFFC8030001" }
            << "01FFFFFFC8030001" << 200;
    // The second OFF comes while the light still shows 100. Taking that for the brightness to
    // remember would make ON come back at half. As the target stays dark, the second OFF adds no
    // entry to the list.
    QTest::newRow("a second OFF during an OFF fade keeps the brightness from before")
            << "01FFFFFFC8030001"
            << QList<Step>{ { 0, R"({"state":"OFF","transition":2})" },
                            { 1000, R"({"state":"OFF"})" },
                            { 1500, R"({"state":"ON"})" } }
            << QStringList{ "01FFFFFFC8030001", "01FFFFFF00030001", "01FFFFFFC8030001" }
            << "01FFFFFFC8030001" << 200;
    // When OFF comes at 500, the light has reached only 50 of 200. What is remembered is where the
    // fade was heading, so ON at 800 leads to 200.
    QTest::newRow("OFF during an ON fade remembers its target")
            << "01FFFFFF00030001"
            << QList<Step>{ { 0, R"({"brightness":200,"transition":2})" },
                            { 500, R"({"state":"OFF"})" },
                            { 800, R"({"state":"ON"})" } }
            << QStringList{ "01FFFFFF00030001", "01FFFFFFC8030001", "01FFFFFF00030001",
                            "01FFFFFFC8030001" }
            << "01FFFFFFC8030001" << 200;
    // A save changes nothing about the light, so it must not count as a newer command that ends
    // the fade.
    QTest::newRow("a save leaves a fade to finish")
            << "01FFFFFFC8030001"
            << QList<Step>{ { 0, R"({"brightness":40,"transition":2})" },
                            { 500, R"({"command":"save"})" } }
            << QStringList{ "01FFFFFFC8030001", "01FFFFFF28030001" } << "01FFFFFF28030001" << -1;
}

// What a light is meant to be through fades, flashes and the commands that
// end them: each command's write goes out at once and every frame the moment
// it is due, as on an idle line.
void tst_MqttUnits::light()
{
    QFETCH(QString, initial);
    QFETCH(QList<Step>, steps);
    QFETCH(QStringList, targets);
    QFETCH(QString, live);
    QFETCH(int, remembered);
    Player player(initial);
    const Light &light = player.light;
    // The starting target is the first entry, and note() compares with the last one, so the list
    // holds changes and no repeats.
    QStringList seen{ hex(light.target()) };
    const auto note = [&] {
        if (hex(light.target()) != seen.last())
            seen.append(hex(light.target()));
    };
    for (const Step &step : std::as_const(steps)) {
        // Each later command in these rows comes before the running animation is over, so the
        // light must still be animating at any frame played here. The callback for the final
        // stretch below leaves that out, as the last frame ends the animation.
        player.play(step.at, [&](const Orva::Config &) {
            QVERIFY(light.isAnimating());
            note();
        });
        QVERIFY(player.send(step.payload));
        note();
    }
    player.play(-1, [&](const Orva::Config &) { note(); });
    QVERIFY(!light.isAnimating());
    QCOMPARE(seen, targets);
    // When all is played, the controller shows what it is meant to show: live record and target
    // are the same.
    QCOMPARE(hex(light.live()), live);
    QCOMPARE(hex(light.target()), live);
    QCOMPARE(light.remembered(), remembered);
}

// Rows for Identify on a light in various states. Its two records are full white and, if the light
// shows that already, dark; the remaining settings are taken from the light.
void tst_MqttUnits::identify_data()
{
    QTest::addColumn<QString>("initial");
    QTest::addColumn<QList<Step>>("before"); // commands before Identify
    QTest::addColumn<qint64>("at"); // when Identify is pressed
    QTest::addColumn<QString>("first"); // its first frame
    QTest::addColumn<QString>("end"); // the record it puts back, the target throughout

    const QString white = "01FFFFFFFF030001", dark = "01FFFFFF00030001";
    // The first frame changes the program, colour and brightness but keeps the speed of 0A, so
    // only the visible part of the record differs.
    QTest::newRow("a program shown in full white, then put back")
            << "0B102030400A0001" << QList<Step>{} << qint64(0) << "01FFFFFFFF0A0001"
            << "0B102030400A0001";
    QTest::newRow("a light that is off lights up")
            << "0100000000030001" << QList<Step>{} << qint64(0) << white << "0100000000030001";
    // A white first frame would not be noticed on a light that is full white already, so the order
    // is turned round.
    QTest::newRow("full white starts dark") << white << QList<Step>{} << qint64(0) << dark << white;
    // The flash is showing its own frames at 700. Identify has to end at the white C8 record the
    // flash would have restored, not at a red or dark frame.
    QTest::newRow("a flash it ends is not returned to")
            << "01FFFFFFC8030001"
            << QList<Step>{ { 0, R"({"flash":10,"color":{"r":255,"g":0,"b":0}})" } } << qint64(700)
            << white << "01FFFFFFC8030001";
    // At 1000 the fade has come to 100. Identify leads on to the fade's target of 0 and does not
    // resume the fade or return to the halfway point.
    QTest::newRow("a fade it interrupts ends at its target")
            << "01000000C8030001" << QList<Step>{ { 0, R"({"brightness":0,"transition":2})" } }
            << qint64(1000) << "01FFFFFFFF030001"
            << "0100000000030001";
}

// Identify is seen on any light: at least four changes between two records,
// then exactly the target before it, which it never changes.
void tst_MqttUnits::identify()
{
    QFETCH(QString, initial);
    QFETCH(QList<Step>, before);
    QFETCH(qint64, at);
    QFETCH(QString, first);
    QFETCH(QString, end);
    Player player(initial);
    const Light &light = player.light;
    QStringList frames;
    const auto keep = [&frames](const Orva::Config &frame) { frames.append(hex(frame)); };
    for (const Step &step : std::as_const(before)) {
        player.play(step.at, keep);
        QVERIFY(player.send(step.payload));
    }
    player.play(at, keep);
    // Frames of the flash or fade before are dropped here, so that the checks below see those of
    // Identify alone.
    frames.clear();
    // The length comes from the bridge's default paces, so the test follows if that is changed, as
    // long as there is room for the changes required below.
    const qint64 length = OrvaMqtt::Paces().identifyMs;
    player.light.identify(player.now, length);
    QVERIFY(light.isAnimating());
    // Checked before any frame is played: the target is the end record from the first moment, so
    // the state never shows the white or dark frames.
    QCOMPARE(hex(light.target()), end);
    player.play(-1, keep);
    QVERIFY(!light.isAnimating());
    // Four changes between two records make four frames, and the restored record is at least the
    // fifth.
    QVERIFY2(frames.size() >= 5, qPrintable(frames.join(' ')));
    QCOMPARE(frames.first(), first);
    QCOMPARE(frames.last(), end);
    // Apart from the last frame, even positions must equal frame 0 and odd ones frame 1. The bound
    // leaves the last one out, as it is the restored record.
    for (int i = 1; i + 1 < frames.size(); ++i)
        QCOMPARE(frames.at(i), frames.at(i % 2));
    QVERIFY(frames.at(0) != frames.at(1));
    QCOMPARE(hex(light.target()), end);
    QCOMPARE(hex(light.live()), end);
    // The clock starts at 0 or later, so finishing earlier than `length` would mean that Identify
    // was cut short.
    QVERIFY(player.now >= length);
}

// Rows for a line that fails in the middle of an animation. They part what the state shows while
// the controller is away from what is written when it returns, as a flash has something to put
// back and a fade has not.
void tst_MqttUnits::cutShort_data()
{
    QTest::addColumn<QString>("initial");
    QTest::addColumn<QByteArray>("payload"); // at 0; empty: Identify
    QTest::addColumn<qint64>("failsAt");
    QTest::addColumn<int>("failedRetries");
    QTest::addColumn<QString>("backWith"); // the record read back; empty: what was left
    QTest::addColumn<QString>("away"); // the target while the controller is away
    QTest::addColumn<QString>("written"); // on its return; empty: nothing
    QTest::addColumn<QString>("after"); // the target once back

    const QString program = "0B102030400A0001", red = "01FFFFFFC8030001";
    const QByteArray redFlash = R"({"flash":10,"color":{"r":255,"g":0,"b":0}})";
    // No record is given for the return, so the test takes the light's live one: the last frame
    // that was written successfully. That is a frame of Identify, so the program has to be written
    // back.
    QTest::newRow("Identify, back showing its frame: put back")
            << program << QByteArray() << qint64(700) << 0 << QString() << program << program
            << program;
    // A write can reach the controller although its answer is lost. It then returns with a frame
    // that was not reported as written, and that must be recognised as Identify's too.
    QTest::newRow("Identify, back showing the frame whose write failed")
            << program << QByteArray() << qint64(700) << 0 << "01FFFFFFFF0A0001" << program
            << program << program;
    // The failure and two failed retries make three calls of failed(). None of them may make the
    // light forget what the flash returns to.
    QTest::newRow("a flash, after retries that failed again: put back")
            << red << redFlash << qint64(1200) << 2 << QString() << red << red << red;
    // The record read back is neither of Identify's frames, so someone or something else has set
    // it. Writing the old program would undo that; the light takes over what it finds instead.
    QTest::newRow("switched off and on meanwhile: what it holds is the light")
            << program << QByteArray() << qint64(700) << 0 << "0500000080030001" << program
            << QString() << "0500000080030001";
    // Halfway through, brightness 200 has come down to 100, which is 64 in hex. A fade's frame is
    // a real state of the light, so it becomes the target and nothing is owed.
    QTest::newRow("a fade stays where it has come")
            << "01000000C8030001" << QByteArray(R"({"brightness":0,"transition":2})")
            << qint64(1000) << 0 << QString() << "0100000064030001" << QString()
            << "0100000064030001";
}

// A frame of a flash is never the light, not even when the line fails in
// the middle of it: the state keeps what the flash returns to, and the
// controller gets it back when it returns showing the frame.
void tst_MqttUnits::cutShort()
{
    QFETCH(QString, initial);
    QFETCH(QByteArray, payload);
    QFETCH(qint64, failsAt);
    QFETCH(int, failedRetries);
    QFETCH(QString, backWith);
    QFETCH(QString, away);
    QFETCH(QString, written);
    QFETCH(QString, after);
    Player player(initial);
    Light &light = player.light;
    if (payload.isEmpty())
        light.identify(0, OrvaMqtt::Paces().identifyMs);
    else
        QVERIFY(player.send(payload));
    player.play(failsAt);
    // Makes sure that the failure really falls within the animation; otherwise the row would pass
    // without testing anything.
    QVERIFY(light.isAnimating());
    // Runs once for the failure itself and once more for each failed retry. The target is compared
    // every time, as each call could spoil it.
    for (int i = 0; i <= failedRetries; ++i) {
        light.failed();
        QCOMPARE(hex(light.target()), away);
    }
    const Orva::Config back = backWith.isEmpty() ? light.live() : record(backWith.toLatin1());
    // An empty queue means that no other write is waiting for the controller, so the changes
    // returned are the light's own.
    const std::optional<Orva::Assignments> restore = light.reconnected(back, JobQueue());
    QCOMPARE(restore.has_value(), !written.isEmpty());
    if (restore) {
        // The restoring write is a set of changes, so it is applied to the live record and the
        // result compared as a whole.
        player.write(*restore);
        QCOMPARE(hex(light.live()), written);
    }
    QCOMPARE(hex(light.target()), after);
    // Once back, nothing more is owed.
    light.failed();
    // The record offered is the same as at the first return, in the first rows still a frame of
    // the animation. It no longer leads to a write, because what was owed has been paid.
    QVERIFY(!light.reconnected(back, JobQueue()));
}

// Rows for the bridge stopping, with the record written on the way out and the target left behind.
void tst_MqttUnits::finish_data()
{
    QTest::addColumn<QString>("initial");
    QTest::addColumn<QList<Step>>("steps"); // an empty payload: Identify
    QTest::addColumn<qint64>("at"); // when the bridge stops
    QTest::addColumn<QString>("written"); // on the way out; empty: nothing
    QTest::addColumn<QString>("target"); // at the end

    const QString red = "01FFFFFFC8030001";
    // At 700 the strip may be showing a blue or a dark frame. The write on the way out brings the
    // white one back without waiting for the ten seconds to end.
    QTest::newRow("a flash is put back")
            << red << QList<Step>{ { 0, R"({"flash":10,"color":{"r":0,"g":0,"b":255}})" } }
            << qint64(700) << red << red;
    // The fade starts at 0, Identify follows at 1000 and the stop at 1700. What is put back is
    // brightness 0, where the fade was heading, not the 100 it had reached.
    QTest::newRow("Identify during a fade ends at the fade's target")
            << "01000000C8030001"
            << QList<Step>{ { 0, R"({"brightness":0,"transition":2})" }, { 1000, "" } }
            << qint64(1700) << "0100000000030001"
            << "0100000000030001";
    // The light has come to 100 by 1000. That is a fair state to leave it in, so nothing is
    // written and the target settles on it.
    QTest::newRow("a fade stays where it has come")
            << "01000000C8030001" << QList<Step>{ { 0, R"({"brightness":0,"transition":2})" } }
            << qint64(1000) << QString() << "0100000064030001";
    // The brightness was written when the command came, long before the stop, so live record and
    // target agree already.
    QTest::newRow("nothing running: nothing written")
            << red << QList<Step>{ { 0, R"({"brightness":9})" } } << qint64(5000) << QString()
            << "01FFFFFF09030001";
}

// A restart during Identify or a flash would leave the strip white or dark,
// and Home Assistant would show it so after the restart.
void tst_MqttUnits::finish()
{
    QFETCH(QString, initial);
    QFETCH(QList<Step>, steps);
    QFETCH(qint64, at);
    QFETCH(QString, written);
    QFETCH(QString, target);
    Player player(initial);
    Light &light = player.light;
    for (const Step &step : std::as_const(steps)) {
        player.play(step.at);
        if (step.payload.isEmpty())
            light.identify(player.now, OrvaMqtt::Paces().identifyMs);
        else
            QVERIFY(player.send(step.payload));
    }
    player.play(at);
    // Ends the animation at once and returns what still has to be written, if anything. The caller
    // has to make that write; the light does not know of it until it is reported as written.
    const std::optional<Orva::Assignments> restore = light.finish(player.now);
    QVERIFY(!light.isAnimating());
    QCOMPARE(restore.has_value(), !written.isEmpty());
    if (restore) {
        player.write(*restore);
        QCOMPARE(hex(light.live()), written);
    }
    QCOMPARE(hex(light.target()), target);
}

// One configuration per entity, under the node of the prefix and the ID,
// with entity ids as Home Assistant takes them; the controller's device is
// reached through the bridge's.
void tst_MqttUnits::discoveryConfigs()
{
    // The ID holds a capital, a hyphen and a dot on purpose. In node names the dot becomes an
    // underscore; in entity ids letters are lowered and the hyphen becomes an underscore as well.
    const DiscoveryNames names{
        "homeassistant", "orva", "FT-12ab.x", "orva/bridge/b/availability", "b", "pi"
    };
    const QList<DiscoveryConfig> configs = OrvaMqtt::discoveryConfigs(names);
    QStringList topics;
    QStringList ids;
    for (const DiscoveryConfig &config : configs) {
        topics.append(config.topic);
        const QJsonObject object = QJsonDocument::fromJson(config.payload).object();
        ids.append(object.value("default_entity_id").toString());
        const QJsonObject device = object.value("device").toObject();
        // The identifiers are the same for every entity, so that they end up under one device, and
        // via_device names the bridge's identifier.
        QCOMPARE(device.value("identifiers").toArray(), QJsonArray{ "orva_FT-12ab_x" });
        QCOMPARE(device.value("via_device").toString(), QString("orva-bridge_b"));
    }
    // The order counts as well as the content, so adding an entity means adding it here at its
    // place and to the ids below.
    QCOMPARE(topics,
             QStringList({ "homeassistant/light/orva_FT-12ab_x/light/config",
                           "homeassistant/number/orva_FT-12ab_x/speed/config",
                           "homeassistant/number/orva_FT-12ab_x/leds/config",
                           "homeassistant/select/orva_FT-12ab_x/color_order/config",
                           "homeassistant/button/orva_FT-12ab_x/save/config",
                           "homeassistant/button/orva_FT-12ab_x/run/config",
                           "homeassistant/button/orva_FT-12ab_x/identify/config",
                           "homeassistant/sensor/orva_FT-12ab_x/eeprom_writes/config",
                           "homeassistant/sensor/orva_FT-12ab_x/last_error/config" }));
    QCOMPARE(ids,
             QStringList({ "light.orva_ft_12ab_x_light", "number.orva_ft_12ab_x_speed",
                           "number.orva_ft_12ab_x_leds", "select.orva_ft_12ab_x_color_order",
                           "button.orva_ft_12ab_x_save", "button.orva_ft_12ab_x_run",
                           "button.orva_ft_12ab_x_identify", "sensor.orva_ft_12ab_x_eeprom_writes",
                           "sensor.orva_ft_12ab_x_last_error" }));
    // The topics are noted in a record that is cut at this bound when it is read back. More
    // entities than that could not be cleaned up completely later.
    QVERIFY(topics.size() <= maxRecordedConfigs);
}

// Expected fields for the entities that report on the controller and the bridge, and for Identify.
// unique_id, device and origin are checked on their own in the test and so do not stand in the
// fields.
void tst_MqttUnits::diagnosticConfigs_data()
{
    QTest::addColumn<QString>("topic");
    QTest::addColumn<QJsonObject>("fields"); // beside unique_id, device and origin
    QTest::addColumn<QJsonObject>("device");

    // The device shows the ID as it is, dot included, while its identifier uses the cleaned form.
    const QJsonObject controller{ { "identifiers", QJsonArray{ "orva_FT-12ab_x" } },
                                  { "name", "ORVA FT-12ab.x" },
                                  { "model", "ORVA LED controller" },
                                  { "via_device", "orva-bridge_b" } };
    // The bridge's device has a version and no via_device, as it is the one the controllers refer
    // to.
    const QJsonObject bridge{ { "identifiers", QJsonArray{ "orva-bridge_b" } },
                              { "name", "ORVA bridge pi" },
                              { "model", "orva-mqtt" },
                              { "sw_version", ORVA_VERSION } };
    // Two sources, for entities that need both the controller and the bridge to be there. They go
    // with availability_mode "all", without which one of them being online could be enough.
    const QJsonArray both{ QJsonObject{ { "topic", "orva/FT-12ab.x/availability" } },
                           QJsonObject{ { "topic", "orva/bridge/b/availability" } } };
    const QJsonArray bridgeOnly{ QJsonObject{ { "topic", "orva/bridge/b/availability" } } };
    // The payload for a press is the same set message that parseSetMessage() takes, sent to the
    // controller's own set topic.
    QTest::newRow("identify") << "homeassistant/button/orva_FT-12ab_x/identify/config"
                              << QJsonObject{ { "default_entity_id",
                                                "button.orva_ft_12ab_x_identify" },
                                              { "name", "Identify" },
                                              { "device_class", "identify" },
                                              { "entity_category", "config" },
                                              { "availability", both },
                                              { "availability_mode", "all" },
                                              { "command_topic", "orva/FT-12ab.x/set" },
                                              { "payload_press", "{\"command\":\"identify\"}" } }
                              << controller;
    // A controller's diagnostics say most while it is offline, so only the
    // bridge's availability counts for them.
    QTest::newRow("EEPROM writes")
            << "homeassistant/sensor/orva_FT-12ab_x/eeprom_writes/config"
            << QJsonObject{ { "default_entity_id", "sensor.orva_ft_12ab_x_eeprom_writes" },
                            { "name", "EEPROM writes" },
                            { "entity_category", "diagnostic" },
                            { "state_class", "total_increasing" },
                            { "availability", bridgeOnly },
                            { "state_topic", "orva/FT-12ab.x/diagnostics" },
                            { "value_template", "{{ value_json.eeprom_writes }}" } }
            << controller;
    QTest::newRow("last error")
            << "homeassistant/sensor/orva_FT-12ab_x/last_error/config"
            << QJsonObject{ { "default_entity_id", "sensor.orva_ft_12ab_x_last_error" },
                            { "name", "Last error" },
                            { "entity_category", "diagnostic" },
                            { "availability", bridgeOnly },
                            { "state_topic", "orva/FT-12ab.x/diagnostics" },
                            { "value_template", "{{ value_json.last_error }}" },
                            { "json_attributes_topic", "orva/FT-12ab.x/diagnostics" },
                            { "json_attributes_template",
                              R"({{ {"code": value_json.last_error_code} | tojson }})" } }
            << controller;
    // The connection reads the bridge's availability, will included, and
    // has none of its own: a bridge that is gone is off, not unknown.
    QTest::newRow("bridge connection")
            << "homeassistant/binary_sensor/orva-bridge_b/connection/config"
            << QJsonObject{ { "default_entity_id", "binary_sensor.orva_bridge_b_connection" },
                            { "name", "Connection" },
                            { "device_class", "connectivity" },
                            { "entity_category", "diagnostic" },
                            { "state_topic", "orva/bridge/b/availability" },
                            { "payload_on", "online" },
                            { "payload_off", "offline" } }
            << bridge;
    // The value comes from the bridge's diagnostics topic, with "controllers_online" picked out of
    // its JSON.
    QTest::newRow("controllers online")
            << "homeassistant/sensor/orva-bridge_b/controllers_online/config"
            << QJsonObject{ { "default_entity_id", "sensor.orva_bridge_b_controllers_online" },
                            { "name", "Controllers online" },
                            { "entity_category", "diagnostic" },
                            { "state_class", "measurement" },
                            { "availability", bridgeOnly },
                            { "state_topic", "orva/bridge/b/diagnostics" },
                            { "value_template", "{{ value_json.controllers_online }}" } }
            << bridge;
}

// The new entities, field by field: nothing more, nothing less than Home
// Assistant needs for each.
void tst_MqttUnits::diagnosticConfigs()
{
    QFETCH(QString, topic);
    QFETCH(QJsonObject, fields);
    QFETCH(QJsonObject, device);
    const DiscoveryNames names{
        "homeassistant", "orva", "FT-12ab.x", "orva/bridge/b/availability", "b", "pi"
    };
    QJsonObject found;
    // Controller and bridge entities are searched together, as the topic alone tells which list a
    // row belongs to.
    for (const DiscoveryConfig &config :
         OrvaMqtt::discoveryConfigs(names) + OrvaMqtt::bridgeDiscoveryConfigs(names)) {
        if (config.topic == topic)
            found = QJsonDocument::fromJson(config.payload).object();
    }
    // A topic that no configuration uses leaves the object empty, and the message names it.
    QVERIFY2(!found.isEmpty(), qPrintable(topic));
    QCOMPARE(found.value("device").toObject(), device);
    // The id is made of the topic's third and fourth levels, for example
    // "orva_FT-12ab_x_identify". It must be unique for Home Assistant and stay the same between
    // runs.
    QCOMPARE(found.value("unique_id").toString(),
             topic.section('/', 2, 2) + '_' + topic.section('/', 3, 3));
    QCOMPARE(found.value("origin").toObject().value("name").toString(), QString("orva-mqtt"));
    // With the common parts gone, the rest is compared as a whole object, so a field too many
    // fails just like one missing or different.
    for (const char *common : { "unique_id", "device", "origin" })
        found.remove(common);
    QCOMPARE(found, fields);
}

// Records as they could stand on the broker, with the topics kept, the number ignored and a part
// of the first problem. The cell is the value of "configs" alone, as JSON text.
void tst_MqttUnits::recordedConfigs_data()
{
    QTest::addColumn<QByteArray>("configs"); // JSON; empty: no "configs" at all
    QTest::addColumn<QStringList>("kept");
    QTest::addColumn<int>("ignored");
    QTest::addColumn<QString>("problem"); // a part of it

    // The discovery prefix has a dot so that a pattern which does not escape it would be caught by
    // the "homeXassistant" row below.
    const QString light = "home.assistant/light/orva_FT-12ab_x/light/config";
    // An entity the bridge no longer has. Its topic has the right shape and node, so it must be
    // kept: such entities are just what the record is read for.
    const QString dropped = "home.assistant/button/orva_FT-12ab_x/old-1/config";
    QTest::newRow("this version's and an earlier one's")
            << QJsonDocument(QJsonArray{ light, dropped }).toJson() << QStringList{ light, dropped }
            << 0 << "";
    QTest::newRow("none recorded") << QByteArray() << QStringList() << 0 << "";
    // A single topic in place of the list is not taken as a list of one. It counts as one thing
    // ignored.
    QTest::newRow("a topic, not a list")
            << '"' + light.toUtf8() + '"' << QStringList() << 1 << "not a list";
    // The wrong element is skipped and counted, and the valid topic after it is still kept.
    QTest::newRow("a number") << QByteArray("[5, \"" + light.toUtf8() + "\"]")
                              << QStringList{ light } << 1 << "\"5\" is not a topic";
    QTest::newRow("an empty string")
            << QByteArray("[\"\"]") << QStringList() << 1 << "is not a topic";
    QTest::newRow("null") << QByteArray("[null]") << QStringList() << 1 << "\"null\"";
    // Wraps a topic in a JSON list of one. The topic is put in as it stands, so an escape meant
    // for JSON is written with a double backslash in C++.
    const auto rejected = [](const char *topic) { return QByteArray("[\"") + topic + "\"]"; };
    const QString notOurs = "is not a discovery topic of FT-12ab.x";
    // The plus is an MQTT wildcard and not allowed in a topic that is published to, so it cannot
    // have been the bridge's.
    QTest::newRow("wildcard object") << rejected("home.assistant/light/orva_FT-12ab_x/+/config")
                                     << QStringList() << 1 << notOurs;
    QTest::newRow("wildcard component") << rejected("home.assistant/#/orva_FT-12ab_x/light/config")
                                        << QStringList() << 1 << notOurs;
    QTest::newRow("everything") << rejected("#") << QStringList() << 1 << "\"#\"";
    // The ID differs in its last letter. Emptying this topic would remove an entity of another
    // controller.
    QTest::newRow("another controller")
            << rejected("home.assistant/light/orva_FT-12ab_y/light/config") << QStringList() << 1
            << notOurs;
    QTest::newRow("another bridge's topic prefix")
            << rejected("home.assistant/light/other_FT-12ab_x/light/config") << QStringList() << 1
            << notOurs;
    // Differs from the prefix in the place of the dot, where a regular expression's dot would
    // match any character.
    QTest::newRow("another discovery prefix")
            << rejected("homeXassistant/light/orva_FT-12ab_x/light/config") << QStringList() << 1
            << notOurs;
    QTest::newRow("one level more")
            << rejected("home.assistant/light/orva_FT-12ab_x/a/light/config") << QStringList() << 1
            << notOurs;
    QTest::newRow("not a configuration")
            << rejected("home.assistant/light/orva_FT-12ab_x/light/state") << QStringList() << 1
            << notOurs;
    // The JSON escape becomes a real line feed at the end of the topic. A regular expression
    // ending in $ accepts a match in front of a final line feed, so the check has to be stricter
    // than that.
    QTest::newRow("a line feed after it")
            << rejected("home.assistant/light/orva_FT-12ab_x/light/config\\n") << QStringList() << 1
            << notOurs;
    // A lone surrogate has no valid UTF-8 form, so the topic could not have been published under
    // that name.
    QTest::newRow("half a surrogate pair")
            << rejected("home.assistant/light/orva_FT-12ab_x/\\ud800/config") << QStringList() << 1
            << notOurs;
    QTest::newRow("an object id of 65 characters") << rejected(
            qPrintable("home.assistant/light/orva_FT-12ab_x/" + QString(65, 'a') + "/config"))
                                                   << QStringList() << 1 << notOurs;
    // The second copy is dropped without being counted as a fault, as emptying a topic once is
    // enough.
    QTest::newRow("twice") << QJsonDocument(QJsonArray{ light, light }).toJson()
                           << QStringList{ light } << 0 << "";
    QStringList many;
    QJsonArray manyJson;
    // Makes 40 valid topics. The first 32 are kept in their order and the other 8 are counted as
    // ignored, which bounds what one record can make the bridge do.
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
    // Undefined is what a JSON object gives for a key it does not have, so an empty cell stands
    // for a record without "configs".
    QJsonValue value(QJsonValue::Undefined);
    if (!configs.isEmpty()) {
        QJsonParseError error;
        // Qt's parser takes an array or an object at the top, not a lone string or number. The
        // brackets make every cell parse, and the first element is the value meant.
        const QJsonDocument document = QJsonDocument::fromJson("[" + configs + "]", &error);
        QVERIFY2(document.isArray(), qPrintable(error.errorString()));
        value = document.array().at(0);
    }
    const RecordedConfigs checked
            = OrvaMqtt::recordedConfigs(value, "home.assistant", "orva", "FT-12ab.x");
    QCOMPARE(checked.topics, kept);
    QCOMPARE(checked.ignored, ignored);
    // When no problem is expected, the text must be empty. A plain contains() would let any text
    // through, since every string contains the empty one.
    QVERIFY2(problem.isEmpty() ? checked.problem.isEmpty() : checked.problem.contains(problem),
             qPrintable(checked.problem));
}

// Topics offered to the bridge with client id "b". The hyphen in "orva-bridge_b" is what sets its
// node apart from those of controllers, which join prefix and ID by an underscore.
void tst_MqttUnits::recordedBridgeConfigs_data()
{
    QTest::addColumn<QString>("topic");
    QTest::addColumn<bool>("kept");

    QTest::newRow("the bridge's connection")
            << "homeassistant/binary_sensor/orva-bridge_b/connection/config" << true;
    QTest::newRow("an entity an earlier version made")
            << "homeassistant/sensor/orva-bridge_b/old/config" << true;
    // Differs in the client id alone, so it belongs to a bridge that may well be running.
    QTest::newRow("another bridge's") << "homeassistant/sensor/orva-bridge_c/old/config" << false;
    // A controller may be called "bridge_b": its entities are not the bridge's.
    QTest::newRow("a controller called bridge_b")
            << "homeassistant/light/orva_bridge_b/light/config" << false;
}

// The bridge's own entities are emptied only where they are its own.
void tst_MqttUnits::recordedBridgeConfigs()
{
    QFETCH(QString, topic);
    QFETCH(bool, kept);
    const RecordedConfigs checked
            = OrvaMqtt::recordedBridgeConfigs(QJsonArray{ topic }, "homeassistant", "orva", "b");
    QCOMPARE(checked.topics, kept ? QStringList{ topic } : QStringList());
    QCOMPARE(checked.ignored, kept ? 0 : 1);
}

// The same number can mean different things, so each row gives the step at which it came up.
// Library errors and MQTT reason codes share the int column, and the step tells which of the two a
// code is.
void tst_MqttUnits::sortFailure_data()
{
    QTest::addColumn<MqttStep>("step");
    QTest::addColumn<int>("code");
    QTest::addColumn<MqttFailure>("failure");

    QTest::newRow("request done") << MqttStep::Request << int(MOSQ_ERR_SUCCESS)
                                  << MqttFailure::None;
    // Concerns the one message and not the line: the connection goes on and the request is given
    // up.
    QTest::newRow("topic refused")
            << MqttStep::Request << int(MOSQ_ERR_INVAL) << MqttFailure::Request;
    QTest::newRow("topic not UTF-8")
            << MqttStep::Request << int(MOSQ_ERR_MALFORMED_UTF8) << MqttFailure::Request;
    QTest::newRow("QoS over the broker's")
            << MqttStep::Request << int(MOSQ_ERR_QOS_NOT_SUPPORTED) << MqttFailure::Request;
    QTest::newRow("packet over the broker's")
            << MqttStep::Request << int(MOSQ_ERR_OVERSIZE_PACKET) << MqttFailure::Request;
    // The request was fine but there was nobody to send it to, so this counts as a lost connection
    // and not as a fault of the request.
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
    // Trying again with the same credentials would get the same answer, so this is a refusal. A
    // busy server further down is not, as it may take the client later.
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
    // Kept apart from an ordinary loss: another client connected with the same id, and
    // reconnecting blindly would make the two push each other out in turn.
    QTest::newRow("session taken over")
            << MqttStep::Disconnect << int(MQTT_RC_SESSION_TAKEN_OVER) << MqttFailure::TakenOver;
    QTest::newRow("broker shutting down")
            << MqttStep::Disconnect << int(MQTT_RC_SERVER_SHUTTING_DOWN) << MqttFailure::Connection;
    // The codes at this step can be the library's as well as the broker's, as this row and the one
    // before show.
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

// Each row reads back an availability message and asks whether another process published it since
// this one connected. The marks are made with the same class that reads them, so the format is not
// spelled out here.
void tst_MqttUnits::sessionMark_data()
{
    QTest::addColumn<qint64>("connectedAt"); // -1: never connected
    QTest::addColumn<QList<UserProperty>>("properties"); // of the message read back
    QTest::addColumn<bool>("taken");
    const SessionMark ours("ours");
    const SessionMark other("other");
    // The mark carries our own name, so its time after the connection does not matter.
    QTest::newRow("our own availability") << qint64(1000) << ours.stamp(2000) << false;
    QTest::newRow("another process's, since we connected")
            << qint64(1000) << other.stamp(2000) << true;
    // The moment of connecting belongs to our session, so 1000 counts as taken and the 999 of the
    // next row does not.
    QTest::newRow("another's, the moment we connected")
            << qint64(1000) << other.stamp(1000) << true;
    QTest::newRow("an earlier run's, kept by the broker")
            << qint64(1000) << other.stamp(999) << false;
    // Without the second property there is no time to compare. The message could be older than our
    // connection, so it proves nothing.
    QTest::newRow("an older bridge's, without its time")
            << qint64(1000) << other.stamp(2000).mid(0, 1) << false;
    QTest::newRow("no marks at all") << qint64(1000) << QList<UserProperty>() << false;
    // There is no session yet that could have been taken.
    QTest::newRow("before any connection") << qint64(-1) << other.stamp(2000) << false;
}

// What tells, on a reconnection, that another client with our id took the
// session while we were away.
void tst_MqttUnits::sessionMark()
{
    QFETCH(qint64, connectedAt);
    QFETCH(QList<UserProperty>, properties);
    QFETCH(bool, taken);
    SessionMark mark("ours");
    if (connectedAt >= 0) {
        mark.connected(connectedAt);
        // Moves the clock to 6000 for a first connection at 1000. If that replaced the first time,
        // the other process's mark of 2000 would look like one from an earlier run and the
        // takeover would be missed.
        mark.connected(connectedAt + 5000); // a reconnection: the first one counts
    }
    QCOMPARE(mark.takenBy(properties), taken);
}

// Strings that could break up or disguise a log line, with the form they must be quoted in.
void tst_MqttUnits::quoted_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain") << "brightnes"
                           << R"("brightnes")";
    QTest::newRow("line feed") << "a\nb"
                               << R"("a\u000ab")";
    // The escape character starts terminal control sequences. Escaped, the rest of the sequence is
    // left as harmless plain text.
    QTest::newRow("carriage return, escape") << "a\r\x1b[2Jb"
                                             << R"("a\u000d\u001b[2Jb")";
    // U+2028 is not a control character, but some viewers break the line at it, so it is escaped
    // like a line feed.
    QTest::newRow("line separator") << QString("a") + QChar(0x2028) + "b"
                                    << R"("a\u2028b")";
    // This character turns the direction of the text after it, so the log could read differently
    // from what was sent.
    QTest::newRow("right-to-left override") << QString("a") + QChar(0x202E) + "b"
                                            << R"("a\u202eb")";
    QTest::newRow("quote and backslash") << R"(a"b\c)"
                                         << R"("a\"b\\c")";
    // 64 characters are quoted, and the full length follows outside the quotes, so nobody takes
    // the shortened text for the whole value.
    QTest::newRow("long") << QString(100, 'x') << '"' + QString(64, 'x') + "\"... (100 characters)";
}

// What the log repeats of a stranger's message stays on its one line.
void tst_MqttUnits::quoted()
{
    QFETCH(QString, value);
    QFETCH(QString, expected);
    QCOMPARE(OrvaMqtt::quoted(value), expected);
}

namespace {

// A port as the system tells it; `kernelName` empty: not looked up, named
// by its path alone.
PortIdentity port(const QString &path, const QString &kernelName, const QString &serial = {},
                  const QString &interfaceNumber = {}, const QString &usbPath = {})
{
    PortIdentity identity;
    identity.path = path;
    identity.kernelName = kernelName;
    identity.serial = serial;
    identity.interfaceNumber = interfaceNumber;
    identity.usbPath = usbPath;
    identity.host = QStringLiteral("pi");
    return identity;
}

// Marks a serial number shared by several ports of one adapter. Like the two functions after it,
// this takes a copy and returns it changed, so rows can wrap port() in it.
PortIdentity shared(PortIdentity identity)
{
    identity.sharedSerial = true;
    return identity;
}

// Marks a serial number that several separate adapters report. This is a different case from a
// shared one: the interface number does not tell such adapters apart.
PortIdentity cloned(PortIdentity identity)
{
    identity.clonedSerial = true;
    return identity;
}

PortIdentity onHost(PortIdentity identity, const QString &host)
{
    identity.host = host;
    return identity;
}

// Names as udev makes them under /dev/serial/by-id, which hold the serial number and the interface
// if the adapter has them. The second has a place for the interface digit, and the third is of an
// adapter without a serial number.
const QString ft232
        = QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
const QString ft2232
        = QStringLiteral("/dev/serial/by-id/usb-FTDI_Dual_RS232-HS_FT1234AB-if0%1-port0");
const QString ch340 = QStringLiteral("/dev/serial/by-id/usb-1a86_USB_Serial-if00-port0");
// The same adapter place but for the socket: 2 and 3. The names have the form used under
// /dev/serial/by-path, so they serve as link names and as expected results of usbPathOf().
const QString socket2 = QStringLiteral("pci-0000:00:14.0-usb-0:2:1.0-port0");
const QString socket3 = QStringLiteral("pci-0000:00:14.0-usb-0:3:1.0-port0");
const QString byPath = QStringLiteral("/dev/serial/by-path/");

} // namespace

// Ports with the ID each must get. IDs become part of topics and entities, so a changed result
// here would make a known controller appear as a new one.
void tst_MqttUnits::controllerIds_data()
{
    QTest::addColumn<PortIdentity>("port");
    QTest::addColumn<QString>("id");

    // The interface is 00 and nothing shares the serial number, so no suffix is needed.
    QTest::newRow("single-port adapter keeps its serial alone")
            << port(ft232, "ttyUSB0", "A50285BI", "00") << "A50285BI";
    // As soon as another port has the same serial number, the first port needs its interface too,
    // not just the second.
    QTest::newRow("first port of a dual adapter")
            << shared(port(ft2232.arg(0), "ttyUSB0", "FT1234AB", "00")) << "FT1234AB_if00";
    QTest::newRow("second port of a dual adapter")
            << shared(port(ft2232.arg(1), "ttyUSB1", "FT1234AB", "01")) << "FT1234AB_if01";
    // The port is not marked as shared here, but its interface of 01 shows that it is not the
    // first. It gets the same ID as when both are there, so it keeps its controller when the other
    // goes.
    QTest::newRow("second port alone, the first unbound")
            << port(ft2232.arg(1), "ttyUSB0", "FT1234AB", "01") << "FT1234AB_if01";
    QTest::newRow("fourth port of a quad adapter, by its kernel name")
            << shared(port("/dev/ttyUSB3", "ttyUSB3", "FT4321CD", "03", socket2))
            << "FT4321CD_if03";
    QTest::newRow("ACM device by its kernel name keeps its serial")
            << port("/dev/ttyACM0", "ttyACM0", "5543733", "00") << "5543733";
    // With no kernel name nothing was looked up, so the serial number is read from the link's
    // name. The result matches that of the first row, where the system told it.
    QTest::newRow("by-id link given: the serial its name carries") << port(ft232, "") << "A50285BI";
    QTest::newRow("by-id link of a second port given")
            << port(ft2232.arg(1), "") << "FT1234AB_if01";
    // Colon, slash and space each become an underscore. A slash would otherwise add a level to the
    // topic.
    QTest::newRow("serial sanitized")
            << port("/dev/ttyUSB0", "ttyUSB0", "A5:0/2 x", "00") << "A5_0_2_x";

    // Clones report one serial number; their USB sockets tell them apart.
    QTest::newRow("clone in socket 2") << cloned(port(ft232, "ttyUSB0", "A50285BI", "00", socket2))
                                       << "pi_pci-0000_00_14_0-usb-0_2_1_0-port0";
    QTest::newRow("clone in socket 3")
            << cloned(port("/dev/ttyUSB1", "ttyUSB1", "A50285BI", "00", socket3))
            << "pi_pci-0000_00_14_0-usb-0_3_1_0-port0";
    // Without a path the serial number and kernel name together at least keep two clones apart on
    // one machine.
    QTest::newRow("clone where sysfs tells no socket")
            << cloned(port("/dev/ttyUSB1", "ttyUSB1", "A50285BI", "00")) << "A50285BI_ttyUSB1";
    // A link outside /dev/serial was named by the user, and that name is more telling than the
    // socket, so it is used even though the socket is known.
    QTest::newRow("clone behind a link of the user's")
            << cloned(port("/run/orva/porch", "ttyUSB1", "A50285BI", "00", socket3)) << "porch";

    // Without a serial number the kernel name and the one by-id link of
    // all such adapters change with the order of plugging in.
    QTest::newRow("no serial, kernel name: the USB socket")
            << port("/dev/ttyUSB0", "ttyUSB0", "", "", socket2)
            << "pi_pci-0000_00_14_0-usb-0_2_1_0-port0";
    // The link's name is the same here as in the next row. Only the socket differs, so the ID must
    // come from the socket and not from the link.
    QTest::newRow("no serial, by-id link to socket 2")
            << port(ch340, "ttyUSB1", "", "", socket2) << "pi_pci-0000_00_14_0-usb-0_2_1_0-port0";
    QTest::newRow("no serial, by-id link to socket 3")
            << port(ch340, "ttyUSB0", "", "", socket3) << "pi_pci-0000_00_14_0-usb-0_3_1_0-port0";
    QTest::newRow("no serial, by-path link") << port(byPath + socket3, "ttyUSB0", "", "", socket3)
                                             << "pi_pci-0000_00_14_0-usb-0_3_1_0-port0";
    // Nothing was looked up, but a by-path link's name holds the place itself, so it leads to the
    // same ID as the row before.
    QTest::newRow("by-path link given")
            << port(byPath + socket3, "") << "pi_pci-0000_00_14_0-usb-0_3_1_0-port0";
    QTest::newRow("by-path link of an ACM device given")
            << port(byPath + "pci-0000:00:14.0-usb-0:4.1:1.0", "")
            << "pi_pci-0000_00_14_0-usb-0_4_1_1_0";
    // The part before the PCI address is left out, because the path worked out from sysfs starts
    // at that address. Otherwise one port would have two IDs.
    QTest::newRow("by-path link through a PCIe bridge given")
            << port(byPath + "platform-fd500000.pcie-pci-0000:01:00.0-usb-0:1.3:1.0-port0", "")
            << "pi_pci-0000_01_00_0-usb-0_1_3_1_0-port0";
    // There is no PCI address in this name, so the platform part is all that tells the controller
    // and it stays.
    QTest::newRow("by-path link of a platform controller given")
            << port(byPath + "platform-xhci-hcd.0.auto-usb-0:1:1.0-port0", "")
            << "pi_platform-xhci-hcd_0_auto-usb-0_1_1_0-port0";
    // Without a USB part this is treated as any other link: its cleaned name, with no host in
    // front.
    QTest::newRow("by-path link of no USB device keeps its name")
            << port(byPath + "pci-0000:00:16.3", "") << "pci-0000_00_16_3";
    QTest::newRow("a link of the user's to an adapter without serial keeps its name")
            << port("/run/orva/kitchen", "ttyUSB0", "", "", socket2) << "kitchen";

    QTest::newRow("no serial, kernel name: qualified by the host")
            << port("/dev/ttyUSB0", "ttyUSB0") << "pi_ttyUSB0";
    // The dot in the host's name is replaced like those in the rest of the ID.
    QTest::newRow("host name sanitized")
            << onHost(port("/dev/ttyS0", "ttyS0"), "pi.local") << "pi_local_ttyS0";
    QTest::newRow("kernel name given still qualified") << port("/dev/ttyAMA0", "") << "pi_ttyAMA0";
    // The kernel name is a bare number here, as pseudo-terminals have. The link's name is taken
    // and not the number.
    QTest::newRow("a link keeps its own name") << port("/run/orva/stage1", "3") << "stage1";
    // What counts is where the link stands, not what it looks like: outside /dev, "ttyUSB0" is a
    // name somebody chose, and it is not qualified by the host.
    QTest::newRow("a link named like a device keeps its own name")
            << port("/run/orva/ttyUSB0", "ttyUSB1") << "ttyUSB0";
    QTest::newRow("a link named like a device, given")
            << port("/run/orva/ttyORVA5", "") << "ttyORVA5";
    QTest::newRow("pseudo-terminal by its number") << port("/dev/pts/3", "3") << "3";
}

void tst_MqttUnits::controllerIds()
{
    QFETCH(PortIdentity, port);
    QFETCH(QString, id);
    QCOMPARE(controllerId(port), id);
}

// Device paths from sysfs with the by-path style name to be made of them. The port number is empty
// for devices that have none, and then the name has no port part.
void tst_MqttUnits::usbPaths_data()
{
    QTest::addColumn<QString>("sysfsDevice");
    QTest::addColumn<QString>("portNumber");
    QTest::addColumn<QString>("usbPath");

    // In "1-2:1.0" the first digit is the bus number, which becomes 0; 2 is the socket and 1.0 the
    // interface. With the PCI address in front and the port number behind, this gives the name in
    // `socket2`.
    QTest::newRow("usb-serial on a PC")
            << "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/ttyUSB0"
            << "0" << socket2;
    // "3-1.4" is socket 4 of a hub in socket 1, and the dots of the hub chain are kept. The two
    // ports of the adapter differ in the interface, 1.0 and 1.1, while the port number stays 0.
    QTest::newRow("second port of a dual adapter behind a hub")
            << "/sys/devices/pci0000:00/0000:00:14.0/usb3/3-1/3-1.4/3-1.4:1.1/ttyUSB1"
            << "0"
            << "pci-0000:00:14.0-usb-0:1.4:1.1-port0";
    // The path ends at the interface, with no tty directory of its own below it, and no port
    // number is given.
    QTest::newRow("ACM device") << "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-4/1-4.1/1-4.1:1.0"
                                << ""
                                << "pci-0000:00:14.0-usb-0:4.1:1.0";
    // There is no PCI address above the USB bus, so the platform device next to it names the
    // controller.
    QTest::newRow("Raspberry Pi 3")
            << "/sys/devices/platform/soc/3f980000.usb/usb1/1-1/1-1.3/1-1.3:1.0/ttyUSB0"
            << "0"
            << "platform-3f980000.usb-usb-0:1.3:1.0-port0";
    // Two PCI levels and a platform device stand above the bus. The address nearest to the USB
    // bus, 0000:01:00.0, is the one used.
    QTest::newRow("Raspberry Pi 4")
            << "/sys/devices/platform/scb/fd500000.pcie/pci0000:01/0000:01:00.0/usb1/1-1/1-1.3/"
               "1-1.3:1.0/ttyUSB0"
            << "0"
            << "pci-0000:01:00.0-usb-0:1.3:1.0-port0";
    // No USB bus in the path gives an empty result, which lets the caller fall back on other
    // names.
    QTest::newRow("on-board UART") << "/sys/devices/pnp0/00:01"
                                   << ""
                                   << "";
    QTest::newRow("platform UART") << "/sys/devices/platform/soc/fe201000.serial"
                                   << ""
                                   << "";
    QTest::newRow("no device") << ""
                               << ""
                               << "";
}

void tst_MqttUnits::usbPaths()
{
    QFETCH(QString, sysfsDevice);
    QFETCH(QString, portNumber);
    QFETCH(QString, usbPath);
    QCOMPARE(usbPathOf(sysfsDevice, portNumber), usbPath);
}

// A /dev/serial/by-path link has one ID, whether a pattern matched it
// (sysfs tells its place) or it was given and read from its name.
void tst_MqttUnits::byPathLinkPresentOrNot_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("sysfsDevice");
    QTest::addColumn<QString>("portNumber");

    QTest::newRow("usb-serial on a PC")
            << socket2 << "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/ttyUSB0"
            << "0";
    QTest::newRow("ACM device") << "pci-0000:00:14.0-usb-0:4.1:1.0"
                                << "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-4/1-4.1/1-4.1:1.0"
                                << "";
    QTest::newRow("Raspberry Pi 3")
            << "platform-3f980000.usb-usb-0:1.3:1.0-port0"
            << "/sys/devices/platform/soc/3f980000.usb/usb1/1-1/1-1.3/1-1.3:1.0/ttyUSB0"
            << "0";
    // The link's name starts with a platform part that the path worked out from sysfs does not
    // have. The two can agree only if that part is left out when the name is read.
    QTest::newRow("Raspberry Pi 4")
            << "platform-fd500000.pcie-pci-0000:01:00.0-usb-0:1.3:1.0-port0"
            << "/sys/devices/platform/scb/fd500000.pcie/pci0000:01/0000:01:00.0/usb1/1-1/1-1.3/"
               "1-1.3:1.0/ttyUSB0"
            << "0";
}

void tst_MqttUnits::byPathLinkPresentOrNot()
{
    QFETCH(QString, name);
    QFETCH(QString, sysfsDevice);
    QFETCH(QString, portNumber);
    // First the ID for a link that was merely given: the empty kernel name says that nothing was
    // looked up, so the name is all there is.
    const QString id = controllerId(port(byPath + name, ""));
    // Without this, both sides could agree by falling back on the link's own name, and the
    // comparison would prove nothing about the USB path.
    QVERIFY(id.startsWith("pi_"));
    // Then the same link as a matched port, with the USB path from sysfs. A difference would give
    // one controller two IDs depending on how it was found.
    QCOMPARE(controllerId(
                     port(byPath + name, "ttyUSB0", "", "", usbPathOf(sysfsDevice, portNumber))),
             id);
}

void tst_MqttUnits::holders_data()
{
    // Each event: "ID PAYLOAD [BRIDGE]" for a controller's availability as
    // BRIDGE published it, "bridge BRIDGE PAYLOAD" for a bridge's own.
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QString>("holder"); // of controller x; this bridge is "me"

    QTest::newRow("nothing heard") << QStringList() << "";
    QTest::newRow("online on another bridge") << QStringList{ "x online b" } << "b";
    QTest::newRow("online on this bridge") << QStringList{ "x online me" } << "";
    // An offline message says that the other bridge does not serve the controller now, so it is
    // free to be taken.
    QTest::newRow("offline on another bridge") << QStringList{ "x offline b" } << "";
    // Without the publisher's name it cannot be told from one of our own earlier messages, so it
    // names no holder.
    QTest::newRow("online from a publisher that does not say") << QStringList{ "x online" } << "";
    QTest::newRow("another controller") << QStringList{ "y online b" } << "";
    // The two spaces are meant: split() keeps the empty word between them, which makes the payload
    // empty, as when a retained message is deleted.
    QTest::newRow("emptied") << QStringList{ "x online b", "x  b" } << "";
    QTest::newRow("taken back by this bridge") << QStringList{ "x online b", "x offline me" } << "";
    QTest::newRow("moved on to a third bridge") << QStringList{ "x online b", "x online c" } << "c";
    // A bridge that dies cannot correct its controllers' availability. Its own offline message
    // therefore overrules their "online".
    QTest::newRow("the holder died: its online is stale")
            << QStringList{ "x online b", "bridge b offline" } << "";
    // The controller's message is not repeated, so it has to be remembered while the bridge is
    // offline and count again once it returns.
    QTest::newRow("the holder is back")
            << QStringList{ "x online b", "bridge b offline", "bridge b online" } << "b";
    QTest::newRow("another bridge died") << QStringList{ "x online b", "bridge c offline" } << "b";
    // The offline message came before "b" held anything and is not noted, so the later "online" is
    // believed.
    QTest::newRow("a bridge's state before it held anything is not kept")
            << QStringList{ "bridge b offline", "x online b" } << "b";
    // With "x offline b" the bridge holds nothing any more, and its own offline state goes too.
    // Otherwise the last event would be judged by stale knowledge and give no holder.
    QTest::newRow("a dead holder forgotten with what it held")
            << QStringList{ "x online b", "bridge b offline", "x offline b", "x online b" } << "b";
}

void tst_MqttUnits::holders()
{
    QFETCH(QStringList, events);
    QFETCH(QString, holder);
    // The name given is this bridge's own, which is how its own messages are told from others'.
    Holders holders(QStringLiteral("me"));
    for (const QString &event : std::as_const(events)) {
        const QStringList words = event.split(QLatin1Char(' '));
        if (words.first() == QLatin1String("bridge"))
            holders.bridgeAvailability(words.at(1), words.at(2).toUtf8());
        else
            holders.controllerAvailability(words.first(), words.at(1).toUtf8(), words.value(2));
    }
    QCOMPARE(holders.holder(QStringLiteral("x")), holder);
}

// Rows for removing what another bridge left on the broker: its record, whether it is online, and
// who serves its controllers now. Topics are compared in order, the controllers' before the
// bridge's own.
void tst_MqttUnits::planForget_data()
{
    QTest::addColumn<QByteArray>("record"); // of the bridge "old" under "p"
    QTest::addColumn<bool>("online");
    QTest::addColumn<QStringList>("held"); // controllers another bridge serves online
    QTest::addColumn<QStringList>("topics");
    QTest::addColumn<QStringList>("kept");
    QTest::addColumn<QString>("refusal"); // a part of it

    // One controller with one configuration, and one entity of the bridge itself. The record does
    // not list state, availability or diagnostics; the plan adds those from the prefix and the ID.
    const QByteArray record
            = R"({"host":"h","controllers":{"c":{"port":"/dev/x",)"
              R"("configs":["ha/light/p_c/light/config"]}},)"
              R"("bridge":{"configs":["ha/sensor/p-bridge_old/controllers_online/config"]}})";
    const QStringList bridgeTopics
            = { "ha/sensor/p-bridge_old/controllers_online/config", "p/bridge/old/diagnostics",
                "p/bridge/old/availability", "p/bridge/old/discovery" };
    QTest::newRow("gone: everything it recorded")
            << record << false << QStringList()
            << QStringList{ "ha/light/p_c/light/config", "p/c/state", "p/c/availability",
                            "p/c/diagnostics" }
                    + bridgeTopics
            << QStringList() << QString();
    // The four topics of "c" are missing from the plan and the ID is in `kept`. The other bridge
    // uses the same topics, so emptying them would take the controller from it.
    QTest::newRow("a controller another bridge serves: left to it")
            << record << false << QStringList{ "c" } << bridgeTopics << QStringList{ "c" }
            << QString();
    // A refusal goes with an empty plan. A running bridge would only publish its topics again.
    QTest::newRow("online: nothing")
            << record << true << QStringList() << QStringList() << QStringList() << "is online";
    // The text "holds no record" also covers the next row, where there is something but it cannot
    // be parsed.
    QTest::newRow("no record: nothing") << QByteArray() << false << QStringList() << QStringList()
                                        << QStringList() << "holds no record";
    QTest::newRow("no JSON: nothing") << QByteArray("{\"controllers\":") << false << QStringList()
                                      << QStringList() << QStringList() << "holds no record";
    // What a record names is anyone's word: only what the bridge could
    // have published goes.
    QTest::newRow("a wildcard ID and a stranger's configuration are skipped")
            << QByteArray(R"({"controllers":{"+":{"configs":[]},"d":{"configs":)"
                          R"(["ha/light/other/light/config"]}}})")
            << false << QStringList()
            << QStringList{ "p/d/state",
                            "p/d/availability",
                            "p/d/diagnostics",
                            "p/bridge/old/diagnostics",
                            "p/bridge/old/availability",
                            "p/bridge/old/discovery" }
            << QStringList() << QString();
}

void tst_MqttUnits::planForget()
{
    QFETCH(QByteArray, record);
    QFETCH(bool, online);
    QFETCH(QStringList, held);
    QFETCH(QStringList, topics);
    QFETCH(QStringList, kept);
    QFETCH(QString, refusal);
    // Set up under the name of the bridge to be forgotten, so its own claims on a controller do
    // not count as another's. The loop below lets a bridge "new" serve the controllers in `held`.
    Holders holders(QStringLiteral("old"));
    for (const QString &id : std::as_const(held))
        holders.controllerAvailability(id, "online", QStringLiteral("new"));
    const ForgetPlan plan = OrvaMqtt::planForget(record, online, holders, "ha", "p", "old");
    QCOMPARE(plan.topics, topics);
    QCOMPARE(plan.kept, kept);
    // Needed beside the text check: an empty refusal is contained in any text, so that check alone
    // would not notice an unexpected refusal.
    QCOMPARE(plan.refusal.isEmpty(), refusal.isEmpty());
    QVERIFY2(plan.refusal.contains(refusal), qPrintable(plan.refusal));
}

void tst_MqttUnits::complaintLimiter_data()
{
    // "KEY@MS" a complaint, "take KEY@MS" the count told when it is due;
    // each gives "told", "held until MS", "held" or "N held".
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QStringList>("results");

    // The first complaint opens a window to 1000. The next returns that end so a timer can be set
    // once, and the one at 999 returns none. Taking the count at 1000 gives 2 and opens a new
    // window, which is why 1500 is held until 2000.
    QTest::newRow("the first at once, the rest counted to the window's end") << QStringList{
        "a@0", "a@10", "a@999", "take a@1000", "a@1500", "a@2000"
    } << QStringList{ "told", "held until 1000", "held", "2 held", "held until 2000", "told" };
    // A window ends at exactly 1000 ms, so the complaint at that moment is told already and opens
    // the next one.
    QTest::newRow("a window passed without more: told at once again")
            << QStringList{ "a@0", "a@1000", "a@2500" } << QStringList{ "told", "told", "told" };
    // The windows end at 1000 and 1010, each counted from the first complaint of its own key.
    QTest::newRow("each key its own window")
            << QStringList{ "a@0", "b@10", "a@20", "b@30" }
            << QStringList{ "told", "told", "held until 1000", "held until 1010" };
}

void tst_MqttUnits::complaintLimiter()
{
    QFETCH(QStringList, events);
    QFETCH(QStringList, results);
    ComplaintLimiter limiter(1000);
    QStringList seen;
    for (const QString &event : std::as_const(events)) {
        const bool take = event.startsWith("take ");
        // The five characters cut off are "take " with its space. What remains has the form KEY@MS
        // in both cases.
        const QStringList parts = event.mid(take ? 5 : 0).split('@');
        const qint64 at = parts.at(1).toLongLong();
        if (take) {
            seen << QString("%1 held").arg(limiter.takeHeld(parts.at(0), at));
            continue;
        }
        // Stays -1 unless the limiter sets it, which parts the first held complaint, for which a
        // timer is needed, from those that merely raise the count.
        qint64 due = -1;
        if (limiter.complain(parts.at(0), at, &due))
            seen << "told";
        else
            seen << (due >= 0 ? QString("held until %1").arg(due) : QString("held"));
    }
    QCOMPARE(seen, results);
}

void tst_MqttUnits::sweep_data()
{
    // The bridge of client id "b" under prefix "p", discovery prefix "ha",
    // on host "h", given the port "/dev/c"; it serves "c" with its light.
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QStringList>("held"); // IDs another bridge serves online
    QTest::addColumn<QStringList>("withheld");
    QTest::addColumn<QString>("notOurs"); // a part of it; empty: the record is ours
    QTest::addColumn<QStringList>("serveAgain");
    QTest::addColumn<QStringList>("emptied"); // IDs
    QTest::addColumn<QStringList>("removed"); // configurations
    QTest::addColumn<int>("ignored");

    // A controller "g" on a port the bridge was not given, from the same host. Host and port
    // decide together whether a record is ours and what is left over in it.
    const QByteArray gone = R"({"host":"h","controllers":{"g":{"port":"/dev/g","configs":)"
                            R"(["ha/light/p_g/light/config"]}}})";
    // The host matches, so the record is the bridge's own and "g" is something it served earlier.
    // Nobody serves it now, so its topics go.
    QTest::newRow("a controller no option names: emptied")
            << gone << QStringList() << QStringList() << QString() << QStringList()
            << QStringList{ "g" } << QStringList() << 0;
    // The same record as before, but since another bridge has the controller online, nothing is
    // planned for it.
    QTest::newRow("a controller another bridge serves: left to it")
            << gone << QStringList{ "g" } << QStringList() << QString() << QStringList()
            << QStringList() << QStringList() << 0;
    // The light's configuration is still published and stays; the switch is not and goes. The
    // bridge's own entity is treated the same way.
    QTest::newRow("an entity no longer published: removed")
            << QByteArray(R"({"host":"h","controllers":{"c":{"port":"/dev/c","configs":)"
                          R"(["ha/light/p_c/light/config","ha/switch/p_c/old/config"]}},)"
                          R"("bridge":{"configs":["ha/sensor/p-bridge_b/gone/config"]}})")
            << QStringList() << QStringList() << QString() << QStringList() << QStringList()
            << QStringList{ "ha/switch/p_c/old/config", "ha/sensor/p-bridge_b/gone/config" } << 0;
    // The outdated switch would be removed if "c" were served normally. While it is withheld, its
    // recorded topics are handed on in the plan instead, which the end of the test checks.
    QTest::newRow("a withheld controller keeps what was recorded")
            << QByteArray(R"({"host":"h","controllers":{"c":{"port":"/dev/c","configs":)"
                          R"(["ha/switch/p_c/old/config"]}}})")
            << QStringList() << QStringList{ "c" } << QString() << QStringList() << QStringList()
            << QStringList() << 0;
    // The port given is known to the record under the ID "d", so the controller is served under
    // that ID again and is not among those to be emptied.
    QTest::newRow("a recorded controller of a given port: served again")
            << QByteArray(R"({"host":"h","controllers":{"d":{"port":"/dev/c","configs":[]}}})")
            << QStringList() << QStringList() << QString() << QStringList{ "d" } << QStringList()
            << QStringList() << 0;
    // Counts two: the controller whose ID is a wildcard and the configuration with a wildcard in
    // its topic. There is no host in this record, but the one port to go by is the one given, so
    // it still passes as ours.
    QTest::newRow("what the bridge cannot have recorded: counted, kept")
            << QByteArray(R"({"controllers":{"+":{"port":"/dev/c"},"c":{"port":"/dev/c",)"
                          R"("configs":["ha/light/+/light/config"]}}})")
            << QStringList() << QStringList() << QString() << QStringList() << QStringList()
            << QStringList() << 2;
    QTest::newRow("not JSON: counted")
            << QByteArray("{") << QStringList() << QStringList() << QString() << QStringList()
            << QStringList() << QStringList() << 1;
    QTest::newRow("another host's: left alone")
            << QByteArray(R"({"host":"x","controllers":{"g":{"port":"/dev/g"}}})") << QStringList()
            << QStringList() << "another host" << QStringList() << QStringList() << QStringList()
            << 0;
    // With no host written in it, such a record is judged by its ports. "/dev/g" is not one of
    // ours, so it may be another machine's and nothing is touched.
    QTest::newRow("an older bridge's naming a port not given: left alone")
            << QByteArray(R"({"controllers":{"g":{"port":"/dev/g"}}})") << QStringList()
            << QStringList() << "was not given" << QStringList() << QStringList() << QStringList()
            << 0;
}

// The end of the sweep, as a plan from what the bridge read and knows.
void tst_MqttUnits::sweep()
{
    QFETCH(QByteArray, record);
    QFETCH(QStringList, held);
    QFETCH(QStringList, withheld);
    QFETCH(QString, notOurs);
    QFETCH(QStringList, serveAgain);
    QFETCH(QStringList, emptied);
    QFETCH(QStringList, removed);
    QFETCH(int, ignored);
    // The one port this bridge serves. It is used both to judge whose record it is and to find
    // controllers to serve again.
    const QStringList given = { "/dev/c" };
    const RecordRead read = readRecord(record, "h", given);
    QCOMPARE(read.notOurs.isEmpty(), notOurs.isEmpty());
    QVERIFY2(read.notOurs.contains(notOurs), qPrintable(read.notOurs));
    QStringList again;
    // Gives pairs with the controller's ID first; "c" is passed as known already, so it is not
    // returned in the rows that record it.
    for (const auto &serve : recordedToServe(read, given, { "c" }, {}))
        again << serve.first;
    QCOMPARE(again, serveAgain);
    // Served again before the plan, as the bridge does.
    SweepState state;
    state.discoveryPrefix = "ha";
    state.topicPrefix = "p";
    state.clientId = "b";
    // "c" is served with its light alone. Whatever else the record has for it is outdated.
    state.served.insert("c", { "ha/light/p_c/light/config" });
    // Entered with no configurations, as they are not published yet in this test. Being in
    // `served` is what keeps the controller from being emptied.
    for (const QString &id : std::as_const(again))
        state.served.insert(id, {});
    state.withheld = QSet<QString>(withheld.cbegin(), withheld.cend());
    state.held = QSet<QString>(held.cbegin(), held.cend());
    const SweepPlan plan = planSweep(read, state);
    QStringList ids;
    for (const auto &controller : plan.toEmpty)
        ids << controller.first;
    QCOMPARE(ids, emptied);
    QCOMPARE(plan.configsToRemove, removed);
    QCOMPARE(plan.ignored, ignored);
    // A problem is told exactly when something was ignored, so the log cannot stay silent about it
    // or complain without a cause.
    QCOMPARE(plan.problem.isEmpty(), ignored == 0);
    if (withheld.contains("c"))
        QCOMPARE(plan.withheldConfigs.value("c"), QStringList{ "ha/switch/p_c/old/config" });
}

void tst_MqttUnits::matchPorts_data()
{
    // Found ports as "PATH DEVICE ID", served ones as "ID PATH DEVICE".
    QTest::addColumn<QStringList>("found");
    QTest::addColumn<QStringList>("served");
    QTest::addColumn<QStringList>("forgotten"); // devices
    QTest::addColumn<QStringList>("toldBefore"); // paths
    QTest::addColumn<QStringList>("paths"); // "ID PATH", sorted
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<QStringList>("clashes");
    QTest::addColumn<int>("told");

    // Nothing is served yet, so the port's own ID becomes a controller and the path goes with it.
    QTest::newRow("a new port: a new controller")
            << QStringList{ "/p/a /d/1 a" } << QStringList() << QStringList() << QStringList()
            << QStringList{ "a /p/a" } << QStringList{ "a" } << QStringList() << 0;
    // The path is being served as "x", so the ID "b" it would get today is not used. Otherwise a
    // changed rule for IDs would rename a running controller.
    QTest::newRow("a port keeps its controller, whatever ID it gives now")
            << QStringList{ "/p/a /d/1 b" } << QStringList{ "x /p/a /d/1" } << QStringList()
            << QStringList() << QStringList{ "x /p/a" } << QStringList() << QStringList() << 0;
    // "/p/a" is no longer found, and a port elsewhere gives the same ID: the adapter was moved or
    // renumbered. The controller gets the new path and is not added as a new one.
    QTest::newRow("a missing controller's ID comes back on a new path")
            << QStringList{ "/p/b /d/2 x" } << QStringList{ "x /p/a /d/1" } << QStringList()
            << QStringList() << QStringList{ "x /p/b" } << QStringList() << QStringList() << 0;
    // Both names lead to the device "/d/1". The first one found is served, and the second is not a
    // clash either, as it is no other port.
    QTest::newRow("one device under two names: once")
            << QStringList{ "/p/a /d/1 a", "/p/b /d/1 b" } << QStringList() << QStringList()
            << QStringList() << QStringList{ "a /p/a" } << QStringList{ "a" } << QStringList() << 0;
    QTest::newRow("two ports, one ID: the second told and not served")
            << QStringList{ "/p/a /d/1 a", "/q/a /d/2 a" } << QStringList() << QStringList()
            << QStringList() << QStringList{ "a /p/a" } << QStringList{ "a" }
            << QStringList{ "/q/a" } << 1;
    // The clash still stands and is listed, but nothing is told: the list of clashes is what the
    // next round gets as `toldBefore`.
    QTest::newRow("a clash told before: not told again")
            << QStringList{ "/p/a /d/1 a", "/q/a /d/2 a" } << QStringList() << QStringList()
            << QStringList{ "/q/a" } << QStringList{ "a /p/a" } << QStringList{ "a" }
            << QStringList{ "/q/a" } << 0;
    // Dot and underscore become the same character in entity ids, so "x.y" and "x_y" would collide
    // there. The IDs are not equal, though, so the port does not take over the missing
    // controller's place.
    QTest::newRow("an ID Home Assistant sees as another's")
            << QStringList{ "/p/x_y /d/2 x_y" } << QStringList{ "x.y /g /d/1" } << QStringList()
            << QStringList() << QStringList() << QStringList() << QStringList{ "/p/x_y" } << 1;
    // An ID of "all" is refused although nothing else uses it, and the port is treated like one
    // whose ID is taken.
    QTest::newRow("a reserved ID")
            << QStringList{ "/p/all /d/1 all" } << QStringList() << QStringList() << QStringList()
            << QStringList() << QStringList() << QStringList{ "/p/all" } << 1;
    // "/d/1" is still plugged in, so it stays forgotten and is not picked up again at once. "/d/9"
    // is no longer found, so it leaves the list and would be served afresh on its return.
    QTest::newRow("a forgotten device stays without a controller; a gone one is dropped")
            << QStringList{ "/p/a /d/1 a" } << QStringList() << QStringList{ "/d/1", "/d/9" }
            << QStringList() << QStringList() << QStringList() << QStringList() << 0;
    // The two spaces leave the device empty: the path was found, but what it led to has vanished.
    // It is passed over without a clash.
    QTest::newRow("a port gone meanwhile")
            << QStringList{ "/p/a  a" } << QStringList() << QStringList() << QStringList()
            << QStringList() << QStringList() << QStringList() << 0;
}

void tst_MqttUnits::matchPorts()
{
    QFETCH(QStringList, found);
    QFETCH(QStringList, served);
    QFETCH(QStringList, forgotten);
    QFETCH(QStringList, toldBefore);
    QFETCH(QStringList, paths);
    QFETCH(QStringList, added);
    QFETCH(QStringList, clashes);
    QFETCH(int, told);
    QList<FoundPort> ports;
    for (const QString &port : std::as_const(found)) {
        const QStringList words = port.split(' ');
        // The third part is the same for each port and is not checked by these rows.
        ports.append({ words.at(0), words.at(1), "opt", words.at(2) });
    }
    QList<ServedPort> controllers;
    for (const QString &controller : std::as_const(served)) {
        const QStringList words = controller.split(' ');
        controllers.append({ words.at(0), words.at(1), words.at(2) });
    }
    const PortMatch match = OrvaMqtt::matchPorts(
            ports, controllers, QSet<QString>(forgotten.cbegin(), forgotten.cend()),
            QSet<QString>(toldBefore.cbegin(), toldBefore.cend()), "p");
    // The paths are brought into one sorted list, since the rows compare text and should not
    // depend on the order in which the container is walked.
    QStringList seen;
    for (auto it = match.paths.cbegin(); it != match.paths.cend(); ++it)
        seen << it.key() + ' ' + it.value();
    seen.sort();
    QCOMPARE(seen, paths);
    QStringList ids;
    for (const auto &controller : match.added)
        ids << controller.first;
    QCOMPARE(ids, added);
    // Clashes are sorted for the same reason as the paths, while the added IDs above are compared
    // in the order they come.
    QStringList clashed(match.clashes.cbegin(), match.clashes.cend());
    clashed.sort();
    QCOMPARE(clashed, clashes);
    QCOMPARE(match.told.size(), told);
    // A forgotten device is kept while it is there, and only then.
    QStringList kept(match.forgottenDevices.cbegin(), match.forgottenDevices.cend());
    QStringList there;
    // Works out from the row itself which forgotten devices are still found, so the tables need no
    // column for it. The contains() keeps a device with two names from being listed twice.
    for (const QString &device : std::as_const(forgotten)) {
        for (const FoundPort &port : std::as_const(ports)) {
            if (port.device == device && !there.contains(device))
                there << device;
        }
    }
    kept.sort();
    QCOMPARE(kept, there);
}

// Gives the program a main() with a core application and no GUI, so the tests run without a
// display. The test class is declared in a source file and not a header, so its moc output has to
// be included after it.
QTEST_GUILESS_MAIN(tst_MqttUnits)
#include "tst_mqttunits.moc"
