// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "commands.h"

#include "jsonkeys.h"
#include "messages.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Orva;

namespace OrvaMqtt {

namespace {

// A JSON number that is a whole number within [minimum, maximum].
bool wholeNumber(const QJsonValue &value, int minimum, int maximum, int *number)
{
    if (!value.isDouble())
        return false;
    const double d = value.toDouble();
    if (d != double(qint64(d)) || d < minimum || d > maximum)
        return false;
    *number = int(d);
    return true;
}

bool parseColor(const QJsonValue &value, int *color, QString *error)
{
    const QJsonObject object = value.toObject();
    const char *const channels[] = { "r", "g", "b" };
    *color = 0;
    bool ok = value.isObject() && object.size() == 3;
    for (const char *channel : channels) {
        int part = 0;
        ok = ok && wholeNumber(object.value(QLatin1String(channel)), 0, 255, &part);
        *color = (*color << 8) | part;
    }
    if (!ok)
        *error = Texts::tr("\"color\" must be an object {\"r\",\"g\",\"b\"} of 0 to 255");
    return ok;
}

bool parseEffect(const QJsonValue &value, int *program, QString *error)
{
    if (value.isString() && parseProgramName(value.toString(), program))
        return true;
    *error = Texts::tr("\"effect\" must be the name of a program");
    return false;
}

bool parseAction(const QJsonValue &value, Action *action, QString *error)
{
    const QString text = value.toString();
    if (text == QLatin1String("save"))
        *action = Action::Save;
    else if (text == QLatin1String("run"))
        *action = Action::Run;
    else if (text == QLatin1String("read"))
        *action = Action::Read;
    else
        *error = Texts::tr("\"command\" must be \"save\", \"run\" or \"read\", or alone"
                           " \"identify\" or \"forget\"");
    return *action != Action::None;
}

bool parseState(const QJsonValue &value, int *on, QString *error)
{
    if (value == QJsonValue(QStringLiteral("ON")))
        *on = 1;
    else if (value == QJsonValue(QStringLiteral("OFF")))
        *on = 0;
    else
        *error = Texts::tr("\"state\" must be \"ON\" or \"OFF\"");
    return *on >= 0;
}

// Seconds as Home Assistant sends them: a number, fractions allowed.
bool parseSeconds(const QJsonValue &value, int maximum, int *ms)
{
    if (!value.isDouble() || !(value.toDouble() >= 0) || value.toDouble() > maximum)
        return false;
    *ms = qRound(value.toDouble() * 1000);
    return true;
}

bool parseTransition(const QJsonValue &value, int *ms, QString *error)
{
    if (parseSeconds(value, maxTransitionSeconds, ms))
        return true;
    *error = Texts::tr("\"transition\" must be a number of seconds from 0 to %1")
                     .arg(maxTransitionSeconds);
    return false;
}

// Home Assistant sends the seconds of its flash_time_short or
// flash_time_long; "short" and "long" are its defaults.
bool parseFlash(const QJsonValue &value, int *ms, QString *error)
{
    if (value == QJsonValue(QStringLiteral("short"))) {
        *ms = 2000;
        return true;
    }
    if (value == QJsonValue(QStringLiteral("long"))) {
        *ms = 10000;
        return true;
    }
    if (parseSeconds(value, maxFlashSeconds, ms) && *ms > 0)
        return true;
    *error = Texts::tr("\"flash\" must be \"short\", \"long\" or a number of seconds up to %1")
                     .arg(maxFlashSeconds);
    return false;
}

bool parseMember(const QString &key, const QJsonValue &value, SetMessage *command, QString *error)
{
    if (key == QLatin1String("state"))
        return parseState(value, &command->on, error);
    if (key == QLatin1String("brightness")) {
        if (wholeNumber(value, brightnessRange.minimum, brightnessRange.maximum,
                        &command->brightness))
            return true;
        *error = Texts::tr("\"brightness\" must be a whole number from 0 to 255");
        return false;
    }
    if (key == QLatin1String("color"))
        return parseColor(value, &command->color, error);
    if (key == QLatin1String("effect"))
        return parseEffect(value, &command->effect, error);
    if (key == QLatin1String("command"))
        return parseAction(value, &command->action, error);
    if (key == QLatin1String("transition"))
        return parseTransition(value, &command->transitionMs, error);
    if (key == QLatin1String("flash"))
        return parseFlash(value, &command->flashMs, error);
    if (key == QLatin1String("config")) {
        if (!value.isObject()) {
            *error = Texts::tr("\"config\" must be an object");
            return false;
        }
        if (parseAssignments(value.toObject(), &command->config, error))
            return true;
        *error = QStringLiteral("\"config\": ") + *error;
        return false;
    }
    *error = Texts::tr("unknown key %1; the keys are: state, brightness, color, effect,"
                       " transition, flash, config, command")
                     .arg(quoted(key));
    return false;
}

// The value `changes` give `field`, else `otherwise`.
int valueOf(const Assignments &changes, Field field, int otherwise)
{
    for (const Assignment &change : changes) {
        if (change.field == field)
            return change.value;
    }
    return otherwise;
}

} // namespace

bool parseSetMessage(const QByteArray &payload, SetMessage *command, QString *error)
{
    if (payload.size() > maxPayloadSize) {
        *error = Texts::tr("payload of %1 bytes is over the limit of %2")
                         .arg(payload.size())
                         .arg(maxPayloadSize);
        return false;
    }
    // A round trip through UTF-16 changes any byte sequence that is not UTF-8.
    if (QString::fromUtf8(payload).toUtf8() != payload) {
        *error = Texts::tr("payload is not valid UTF-8");
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(payload, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        *error = Texts::tr("payload is not JSON: %1").arg(parseError.errorString());
        return false;
    }
    if (!document.isObject()) {
        *error = Texts::tr("payload is not a JSON object");
        return false;
    }
    // The document holds the last of a repeated key only.
    QString repeated;
    if (findRepeatedKey(payload, &repeated)) {
        *error = Vocabulary::tr("%1 is given more than once").arg(quoted(repeated));
        return false;
    }
    const QJsonObject object = document.object();
    SetMessage parsed;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!parseMember(it.key(), it.value(), &parsed, error))
            return false;
    }
    if (!parsed.changesFields() && parsed.action == Action::None && parsed.flashMs == 0) {
        *error = Texts::tr("payload is an empty command");
        return false;
    }
    *command = parsed;
    return true;
}

// The light's fields come after the configuration's and win over them;
// "ON" and "OFF" then act on the brightness the others leave.
Assignments resolve(const SetMessage &command, const Config &expected, int *remembered)
{
    Assignments changes;
    merge(&changes, command.config);
    if (command.effect >= 0)
        merge(&changes, { { Field::Program, command.effect } });
    else if (command.color >= 0)
        merge(&changes, { { Field::Program, fixedColorProgram } });
    if (command.color >= 0)
        merge(&changes, { { Field::Color, command.color } });
    if (command.brightness >= 0)
        merge(&changes, { { Field::Brightness, command.brightness } });
    const int brightness = valueOf(changes, Field::Brightness, expected.brightness);
    if (command.on == 0) {
        if (brightness > 0)
            *remembered = brightness;
        merge(&changes, { { Field::Brightness, 0 } });
    } else if (command.on == 1 && command.brightness < 0 && brightness == 0) {
        merge(&changes, { { Field::Brightness, *remembered > 0 ? *remembered : 255 } });
    }
    return changes;
}

void merge(Assignments *into, const Assignments &more)
{
    for (const Assignment &assignment : more) {
        bool replaced = false;
        for (Assignment &earlier : *into) {
            if (earlier.field == assignment.field) {
                earlier.value = assignment.value;
                replaced = true;
            }
        }
        if (!replaced)
            into->append(assignment);
    }
}

QByteArray stateJson(const Config &config, int status, const QString &port)
{
    const char *effect = programName(config.program);
    const QJsonObject object = {
        { QStringLiteral("state"), config.brightness > 0 ? "ON" : "OFF" },
        { QStringLiteral("brightness"), config.brightness },
        { QStringLiteral("color_mode"), "rgb" },
        { QStringLiteral("color"),
          QJsonObject{ { QStringLiteral("r"), config.red },
                       { QStringLiteral("g"), config.green },
                       { QStringLiteral("b"), config.blue } } },
        { QStringLiteral("effect"),
          effect ? QJsonValue(QLatin1String(effect)) : QJsonValue(QJsonValue::Null) },
        { QStringLiteral("config"),
          QJsonDocument::fromJson(configJson(config, status, port)).object() },
    };
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace OrvaMqtt
