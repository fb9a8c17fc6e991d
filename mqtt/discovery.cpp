// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "discovery.h"

#include "messages.h"
#include "orvaprotocol.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

using namespace Orva;

namespace OrvaMqtt {

namespace {

// An entity id's object part: lower case letters, digits and underscores.
QString entityIdPart(const QString &text)
{
    static const QRegularExpression other(QStringLiteral("[^a-z0-9_]"));
    return text.toLower().replace(other, QStringLiteral("_"));
}

QJsonArray nameList(const char *const *table, int count)
{
    QJsonArray array;
    for (int i = 0; i < count; ++i)
        array.append(QLatin1String(table[i]));
    return array;
}

QString controllerTopic(const DiscoveryNames &names, const char *leaf)
{
    return names.topicPrefix + QLatin1Char('/') + names.controllerId + QLatin1Char('/')
            + QLatin1String(leaf);
}

// What every entity of a controller shares: its device, the publisher,
// both availability topics and the controller's topics. Home Assistant
// makes the entity id from default_entity_id once, when it first sees the
// entity; the user may rename it later.
QJsonObject entity(const DiscoveryNames &names, const char *component, const char *object)
{
    const QString node = discoveryNode(names.topicPrefix, names.controllerId);
    const QString id = node + QLatin1Char('_') + QLatin1String(object);
    const QJsonObject device = {
        { QStringLiteral("identifiers"), QJsonArray{ node } },
        { QStringLiteral("name"), QStringLiteral("ORVA ") + names.controllerId },
        { QStringLiteral("model"), QStringLiteral("ORVA LED controller") },
    };
    const QJsonObject origin = {
        { QStringLiteral("name"), QStringLiteral("orva-mqtt") },
        { QStringLiteral("sw_version"), QStringLiteral(ORVA_VERSION) },
        { QStringLiteral("support_url"), QStringLiteral(ORVA_HOMEPAGE) },
    };
    const QJsonArray availability = {
        QJsonObject{ { QStringLiteral("topic"), controllerTopic(names, "availability") } },
        QJsonObject{ { QStringLiteral("topic"), names.bridgeAvailability } },
    };
    return {
        { QStringLiteral("unique_id"), id },
        { QStringLiteral("default_entity_id"),
          QLatin1String(component) + QLatin1Char('.') + entityIdPart(id) },
        { QStringLiteral("device"), device },
        { QStringLiteral("origin"), origin },
        { QStringLiteral("availability"), availability },
        { QStringLiteral("availability_mode"), QStringLiteral("all") },
        { QStringLiteral("command_topic"), controllerTopic(names, "set") },
        { QStringLiteral("state_topic"), controllerTopic(names, "state") },
    };
}

} // namespace

QString discoveryNode(const QString &topicPrefix, const QString &controllerId)
{
    static const QRegularExpression other(QStringLiteral("[^A-Za-z0-9_-]"));
    return QString(topicPrefix + QLatin1Char('_') + controllerId)
            .replace(other, QStringLiteral("_"));
}

QList<DiscoveryConfig> discoveryConfigs(const DiscoveryNames &names)
{
    // The light is the device's main feature: it takes the device's name.
    // The rest set the controller up.
    struct Entity
    {
        const char *component;
        const char *object;
        const char *name; // nullptr: the device's
        QJsonObject fields;
    };
    // Every value a controller may report, or Home Assistant drops the
    // state as invalid.
    const auto number = [](const char *field) {
        return QJsonObject{
            { QStringLiteral("command_template"),
              QStringLiteral("{\"config\":{\"%1\":{{ value | int }}}}").arg(QLatin1String(field)) },
            { QStringLiteral("value_template"),
              QStringLiteral("{{ value_json.config.%1 }}").arg(QLatin1String(field)) },
            { QStringLiteral("min"), 0 },
            { QStringLiteral("max"), 255 },
            { QStringLiteral("step"), 1 },
            { QStringLiteral("mode"), QStringLiteral("box") },
        };
    };
    const auto button = [](const char *command) {
        return QJsonObject{
            { QStringLiteral("payload_press"),
              QStringLiteral("{\"command\":\"%1\"}").arg(QLatin1String(command)) },
        };
    };
    const Entity entities[] = {
        { "light",
          "light",
          nullptr,
          { { QStringLiteral("schema"), QStringLiteral("json") },
            { QStringLiteral("brightness"), true },
            { QStringLiteral("brightness_scale"), 255 },
            { QStringLiteral("supported_color_modes"), QJsonArray{ QStringLiteral("rgb") } },
            { QStringLiteral("effect"), true },
            { QStringLiteral("effect_list"), nameList(programNames, programCount) },
            { QStringLiteral("transition"), true },
            { QStringLiteral("flash"), true } } },
        { "number", "speed", "Speed", number("speed") },
        { "number", "leds", "LEDs per channel", number("leds") },
        { "select",
          "color_order",
          "Colour order",
          { { QStringLiteral("options"), nameList(colorOrderNames, colorOrderCount) },
            { QStringLiteral("command_template"),
              QStringLiteral("{\"config\":{\"colorOrderName\":\"{{ value }}\"}}") },
            { QStringLiteral("value_template"),
              QStringLiteral("{{ value_json.config.colorOrderName }}") } } },
        { "button", "save", "Save", button("save") },
        { "button", "run", "Run", button("run") },
    };
    const QString node = discoveryNode(names.topicPrefix, names.controllerId);
    QList<DiscoveryConfig> configs;
    for (const Entity &entity : entities) {
        QJsonObject config = OrvaMqtt::entity(names, entity.component, entity.object);
        config.insert(QStringLiteral("name"),
                      entity.name ? QJsonValue(QLatin1String(entity.name))
                                  : QJsonValue(QJsonValue::Null));
        for (auto it = entity.fields.begin(); it != entity.fields.end(); ++it)
            config.insert(it.key(), it.value());
        if (QLatin1String(entity.component) != QLatin1String("light"))
            config.insert(QStringLiteral("entity_category"), QStringLiteral("config"));
        // Buttons have no state.
        if (QLatin1String(entity.component) == QLatin1String("button"))
            config.remove(QStringLiteral("state_topic"));
        configs.append({ QStringLiteral("%1/%2/%3/%4/config")
                                 .arg(names.discoveryPrefix, QLatin1String(entity.component), node,
                                      QLatin1String(entity.object)),
                         QJsonDocument(config).toJson(QJsonDocument::Compact) });
    }
    return configs;
}

RecordedConfigs recordedConfigs(const QJsonValue &recorded, const QString &discoveryPrefix,
                                const QString &topicPrefix, const QString &controllerId)
{
    // Home Assistant's components are lower case words; its object ids, like
    // our node, take letters, digits, "_" and "-". The bounds keep a topic
    // near the length of those we publish.
    const QRegularExpression own(QRegularExpression::anchoredPattern(
            QStringLiteral("%1/[a-z_]{1,32}/%2/[A-Za-z0-9_-]{1,64}/config")
                    .arg(QRegularExpression::escape(discoveryPrefix),
                         QRegularExpression::escape(discoveryNode(topicPrefix, controllerId)))));
    RecordedConfigs result;
    const auto ignore = [&result](const QString &problem) {
        if (result.ignored++ == 0)
            result.problem = problem;
    };
    if (recorded.isUndefined() || recorded.isNull())
        return result;
    if (!recorded.isArray()) {
        ignore(Texts::tr("the configurations are not a list"));
        return result;
    }
    for (const QJsonValue &value : recorded.toArray()) {
        const QString topic = value.toString();
        if (topic.isEmpty()) {
            const QByteArray json
                    = QJsonDocument(QJsonArray{ value }).toJson(QJsonDocument::Compact);
            ignore(Texts::tr("%1 is not a topic")
                           .arg(quoted(QString::fromUtf8(json.mid(1, json.size() - 2)))));
        } else if (!own.match(topic).hasMatch()) {
            ignore(Texts::tr("%1 is not a discovery topic of %2").arg(quoted(topic), controllerId));
        } else if (result.topics.contains(topic)) {
            continue;
        } else if (result.topics.size() == maxRecordedConfigs) {
            ignore(Texts::tr("more than %1 configurations").arg(maxRecordedConfigs));
        } else {
            result.topics.append(topic);
        }
    }
    return result;
}

} // namespace OrvaMqtt
