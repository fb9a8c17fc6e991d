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
    // Lower-casing comes first, or every capital would turn into an underscore:
    // "orva_FT1234AB_light" becomes "orva_ft1234ab_light". Two ids may end up the same here;
    // unique_id keeps them apart with its original spelling.
    return text.toLower().replace(other, QStringLiteral("_"));
}

// The table has no end mark that is looked for, so `count` must not exceed its length. The list
// keeps the table's order.
QJsonArray nameList(const char *const *table, int count)
{
    QJsonArray array;
    for (int i = 0; i < count; ++i)
        array.append(QLatin1String(table[i]));
    return array;
}

QString controllerTopic(const DiscoveryNames &names, const char *leaf)
{
    // The controller's ID goes in as it is, unlike in discoveryNode(): "orva", "FT1234AB" and
    // "set" give "orva/FT1234AB/set".
    return names.topicPrefix + QLatin1Char('/') + names.controllerId + QLatin1Char('/')
            + QLatin1String(leaf);
}

QJsonObject origin()
{
    // QStringLiteral takes string literals only, so ORVA_VERSION and ORVA_HOMEPAGE must be macros
    // that expand to one.
    return {
        { QStringLiteral("name"), QStringLiteral("orva-mqtt") },
        { QStringLiteral("sw_version"), QStringLiteral(ORVA_VERSION) },
        { QStringLiteral("support_url"), QStringLiteral(ORVA_HOMEPAGE) },
    };
}

// One entity of the device `device` under `node`. Home Assistant makes the
// entity id from default_entity_id once, when it first sees the entity; the
// user may rename it later.
QJsonObject entity(const QString &node, const QJsonObject &device, const char *component,
                   const char *object)
{
    // Home Assistant recognises an entity by this id, so another node or object name makes a new
    // entity instead of changing the old one.
    const QString id = node + QLatin1Char('_') + QLatin1String(object);
    return {
        { QStringLiteral("unique_id"), id },
        { QStringLiteral("default_entity_id"),
          QLatin1String(component) + QLatin1Char('.') + entityIdPart(id) },
        { QStringLiteral("device"), device },
        { QStringLiteral("origin"), origin() },
    };
}

QString configTopic(const QString &discoveryPrefix, const char *component, const QString &node,
                    const char *object)
{
    // The shape must stay within the pattern in recordedConfigs(), or our own topics would be
    // refused when read back. One arg() call with all four texts replaces them in a single pass,
    // so a "%2" inside a prefix is not filled in by mistake.
    return QStringLiteral("%1/%2/%3/%4/config")
            .arg(discoveryPrefix, QLatin1String(component), node, QLatin1String(object));
}

QJsonArray availabilityOf(const QStringList &topics)
{
    // The order of the topics does not matter while the caller sets availability_mode to "all";
    // with a single topic no mode is needed.
    QJsonArray availability;
    for (const QString &topic : topics)
        availability.append(QJsonObject{ { QStringLiteral("topic"), topic } });
    return availability;
}

// A diagnostic sensor reading one key of a retained JSON object.
QJsonObject diagnostic(const QString &topic, const char *key)
{
    return {
        { QStringLiteral("state_topic"), topic },
        { QStringLiteral("value_template"),
          QStringLiteral("{{ value_json.%1 }}").arg(QLatin1String(key)) },
    };
}

} // namespace

// The node serves as device identifier, as the start of each unique_id and as a topic level, so it
// is limited to the characters Home Assistant takes there: "home/orva" and "FT1234AB" give
// "home_orva_FT1234AB". Changing the mapping makes recordedConfigs() refuse topics recorded under
// the old one.
QString discoveryNode(const QString &topicPrefix, const QString &controllerId)
{
    static const QRegularExpression other(QStringLiteral("[^A-Za-z0-9_-]"));
    return QString(topicPrefix + QLatin1Char('_') + controllerId)
            .replace(other, QStringLiteral("_"));
}

QString bridgeNode(const QString &topicPrefix, const QString &clientId)
{
    // The suffix goes on the prefix, not on the client ID: "orva" and "pi" give "orva-bridge_pi",
    // while a controller with the ID "pi" gets "orva_pi".
    return discoveryNode(topicPrefix + QLatin1String("-bridge"), clientId);
}

QString controllerDiagnosticsTopic(const QString &topicPrefix, const QString &controllerId)
{
    return topicPrefix + QLatin1Char('/') + controllerId + QLatin1String("/diagnostics");
}

QString bridgeDiagnosticsTopic(const QString &topicPrefix, const QString &clientId)
{
    // The "bridge" level cannot meet a controller's own, as isReservedId() sets that ID aside. The
    // client ID below it keeps several bridges under one prefix apart.
    return topicPrefix + QLatin1String("/bridge/") + clientId + QLatin1String("/diagnostics");
}

// Builds a table of the entities with what is particular to each, then completes every row in one
// loop: identity from entity(), availability and topics by its kind, and its own fields last. A
// new entity normally needs only a new row.
QList<DiscoveryConfig> discoveryConfigs(const DiscoveryNames &names)
{
    // The light is the device's main feature: it takes the device's name.
    // The rest set the controller up, or tell how it fares.
    enum Kind {
        Light, // the controller's state and commands
        Setting, // the same, set up
        Button, // commands only
        Diagnostic, // the controller's diagnostics
    };
    struct Entity
    {
        // Decides which common fields the loop below adds: availability, command and state topics,
        // and category.
        Kind kind;
        const char *component;
        const char *object;
        const char *name; // nullptr: the device's
        QJsonObject fields;
    };
    // Every value a controller may report, or Home Assistant drops the
    // state as invalid.
    const auto number = [](const char *field) {
        // For "speed" and a value of 12 the command renders as {"config":{"speed":12}}. The int
        // filter matters because Home Assistant may hand over a number as 12.0.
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
        // The press sends a fixed payload, {"command":"save"} for "save", to the set topic the
        // loop adds.
        return QJsonObject{
            { QStringLiteral("payload_press"),
              QStringLiteral("{\"command\":\"%1\"}").arg(QLatin1String(command)) },
        };
    };
    const QString diagnostics = controllerDiagnosticsTopic(names.topicPrefix, names.controllerId);
    QJsonObject identify = button("identify");
    identify.insert(QStringLiteral("device_class"), QStringLiteral("identify"));
    QJsonObject eepromWrites = diagnostic(diagnostics, "eeprom_writes");
    // With this class Home Assistant takes a falling count as a counter that started again, not as
    // a negative amount.
    eepromWrites.insert(QStringLiteral("state_class"), QStringLiteral("total_increasing"));
    // The text is translated; automations read the code, an attribute.
    QJsonObject lastError = diagnostic(diagnostics, "last_error");
    lastError.insert(QStringLiteral("json_attributes_topic"), diagnostics);
    // Home Assistant expects the attributes as a JSON object; tojson quotes the code properly
    // whatever its type.
    lastError.insert(QStringLiteral("json_attributes_template"),
                     QStringLiteral("{{ {\"code\": value_json.last_error_code} | tojson }}"));
    // An object name goes into both the unique_id and the config topic, so renaming one here makes
    // a new entity. The visible name can change freely.
    const Entity entities[] = {
        { Light,
          "light",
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
        { Setting, "number", "speed", "Speed", number("speed") },
        { Setting, "number", "leds", "LEDs per channel", number("leds") },
        { Setting,
          "select",
          "color_order",
          "Colour order",
          { { QStringLiteral("options"), nameList(colorOrderNames, colorOrderCount) },
            { QStringLiteral("command_template"),
              QStringLiteral("{\"config\":{\"colorOrderName\":\"{{ value }}\"}}") },
            { QStringLiteral("value_template"),
              QStringLiteral("{{ value_json.config.colorOrderName }}") } } },
        { Button, "button", "save", "Save", button("save") },
        { Button, "button", "run", "Run", button("run") },
        { Button, "button", "identify", "Identify", identify },
        { Diagnostic, "sensor", "eeprom_writes", "EEPROM writes", eepromWrites },
        { Diagnostic, "sensor", "last_error", "Last error", lastError },
    };
    const QString node = discoveryNode(names.topicPrefix, names.controllerId);
    // Sharing one identifier is what gathers all these entities into one device. via_device has to
    // equal the identifier bridgeDiscoveryConfigs() gives the bridge's device, so both come from
    // bridgeNode().
    const QJsonObject device = {
        { QStringLiteral("identifiers"), QJsonArray{ node } },
        { QStringLiteral("name"), QStringLiteral("ORVA ") + names.controllerId },
        { QStringLiteral("model"), QStringLiteral("ORVA LED controller") },
        { QStringLiteral("via_device"), bridgeNode(names.topicPrefix, names.clientId) },
    };
    const QString availability = controllerTopic(names, "availability");
    QList<DiscoveryConfig> configs;
    for (const Entity &entity : entities) {
        // The loop variable hides the function of the same name, hence the qualified call.
        QJsonObject config = OrvaMqtt::entity(node, device, entity.component, entity.object);
        // An explicit null tells Home Assistant to use the device's name alone; leaving the key
        // out would give the entity a default name instead.
        config.insert(QStringLiteral("name"),
                      entity.name ? QJsonValue(QLatin1String(entity.name))
                                  : QJsonValue(QJsonValue::Null));
        if (entity.kind == Diagnostic) {
            // What went wrong matters most while the controller is offline:
            // only the bridge's going away makes these unknown.
            config.insert(QStringLiteral("availability"),
                          availabilityOf({ names.bridgeAvailability }));
            config.insert(QStringLiteral("entity_category"), QStringLiteral("diagnostic"));
        } else {
            config.insert(QStringLiteral("availability"),
                          availabilityOf({ availability, names.bridgeAvailability }));
            // Both topics must say online. By default the latest message on either would decide,
            // and a controller's "online" could outweigh a bridge that is gone.
            config.insert(QStringLiteral("availability_mode"), QStringLiteral("all"));
            // All entities that command share one topic; the payload tells which field or action
            // is meant.
            config.insert(QStringLiteral("command_topic"), controllerTopic(names, "set"));
            // Buttons have no state.
            if (entity.kind != Button)
                config.insert(QStringLiteral("state_topic"), controllerTopic(names, "state"));
            if (entity.kind != Light)
                config.insert(QStringLiteral("entity_category"), QStringLiteral("config"));
        }
        // Inserted last, so an entity's own field replaces a common one of the same key. A
        // diagnostic gets its state_topic only here.
        for (auto it = entity.fields.begin(); it != entity.fields.end(); ++it)
            config.insert(it.key(), it.value());
        configs.append({ configTopic(names.discoveryPrefix, entity.component, node, entity.object),
                         QJsonDocument(config).toJson(QJsonDocument::Compact) });
    }
    return configs;
}

QList<DiscoveryConfig> bridgeDiscoveryConfigs(const DiscoveryNames &names)
{
    // The client ID makes the bridge's identity, the host name is only shown: a renamed host keeps
    // its entities.
    const QString node = bridgeNode(names.topicPrefix, names.clientId);
    const QJsonObject device = {
        { QStringLiteral("identifiers"), QJsonArray{ node } },
        { QStringLiteral("name"), QStringLiteral("ORVA bridge ") + names.hostName },
        { QStringLiteral("model"), QStringLiteral("orva-mqtt") },
        { QStringLiteral("sw_version"), QStringLiteral(ORVA_VERSION) },
    };
    // The connection reads the bridge's availability itself, will included,
    // and has none of its own: a bridge that is gone shows as disconnected,
    // not as unknown.
    QJsonObject connection = entity(node, device, "binary_sensor", "connection");
    connection.insert(QStringLiteral("name"), QStringLiteral("Connection"));
    connection.insert(QStringLiteral("device_class"), QStringLiteral("connectivity"));
    connection.insert(QStringLiteral("entity_category"), QStringLiteral("diagnostic"));
    connection.insert(QStringLiteral("state_topic"), names.bridgeAvailability);
    // A binary sensor expects "ON" and "OFF" unless told otherwise, and the availability topic
    // carries these words instead.
    connection.insert(QStringLiteral("payload_on"), QStringLiteral("online"));
    connection.insert(QStringLiteral("payload_off"), QStringLiteral("offline"));
    QJsonObject online = entity(node, device, "sensor", "controllers_online");
    online.insert(QStringLiteral("name"), QStringLiteral("Controllers online"));
    online.insert(QStringLiteral("entity_category"), QStringLiteral("diagnostic"));
    online.insert(QStringLiteral("state_class"), QStringLiteral("measurement"));
    // Unlike the connection, the count means nothing once the bridge is gone, so it becomes
    // unavailable then.
    online.insert(QStringLiteral("availability"), availabilityOf({ names.bridgeAvailability }));
    const QJsonObject read = diagnostic(bridgeDiagnosticsTopic(names.topicPrefix, names.clientId),
                                        "controllers_online");
    // Adds the state topic and the template that picks the count out of the bridge's diagnostics.
    for (auto it = read.begin(); it != read.end(); ++it)
        online.insert(it.key(), it.value());
    // Component and object name are repeated from the entity() calls above and must agree with
    // them, or topic and ids drift apart.
    return {
        { configTopic(names.discoveryPrefix, "binary_sensor", node, "connection"),
          QJsonDocument(connection).toJson(QJsonDocument::Compact) },
        { configTopic(names.discoveryPrefix, "sensor", node, "controllers_online"),
          QJsonDocument(online).toJson(QJsonDocument::Compact) },
    };
}

// Filters a recorded list down to discovery topics of this one controller, without repeats and up
// to maxRecordedConfigs. The pattern must match the whole topic and the prefixes are escaped, so
// they count as plain text. With "homeassistant", "orva" and "FT1234AB",
// "homeassistant/number/orva_FT1234AB/speed/config" passes and the same topic under "orva_other"
// does not.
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
        // Each refused entry is counted but only the first is described: three bad ones give a
        // count of 3 and one text.
        if (result.ignored++ == 0)
            result.problem = problem;
    };
    // No record at all is an ordinary case, with an empty result and nothing counted.
    if (recorded.isUndefined() || recorded.isNull())
        return result;
    if (!recorded.isArray()) {
        ignore(Texts::tr("the configurations are not a list"));
        return result;
    }
    const QJsonArray topics = recorded.toArray();
    for (const QJsonValue &value : topics) {
        // toString() gives an empty text for anything that is not a string, so a number and ""
        // both land in the next branch.
        const QString topic = value.toString();
        if (topic.isEmpty()) {
            // A JSON document holds only an array or an object, so the value is wrapped in a list
            // and the brackets are cut off again: 5 becomes "[5]", then "5".
            const QByteArray json
                    = QJsonDocument(QJsonArray{ value }).toJson(QJsonDocument::Compact);
            ignore(Texts::tr("%1 is not a topic")
                           .arg(quoted(QString::fromUtf8(json.mid(1, json.size() - 2)))));
        } else if (!own.match(topic).hasMatch()) {
            ignore(Texts::tr("%1 is not a discovery topic of %2").arg(quoted(topic), controllerId));
        } else if (result.topics.contains(topic)) {
            // Checked before the limit, so a repeat in a full list is passed over without counting
            // as a problem.
            continue;
        } else if (result.topics.size() == maxRecordedConfigs) {
            // The loop goes on, so every further new topic is counted too: three beyond the limit
            // add 3.
            ignore(Texts::tr("more than %1 configurations").arg(maxRecordedConfigs));
        } else {
            result.topics.append(topic);
        }
    }
    return result;
}

// Works because bridgeNode() builds its node the same way: "orva-bridge" and "pi" give
// "orva-bridge_pi" on both paths. The two must change together.
RecordedConfigs recordedBridgeConfigs(const QJsonValue &recorded, const QString &discoveryPrefix,
                                      const QString &topicPrefix, const QString &clientId)
{
    // The bridge's node is a controller's node of a prefix of its own.
    return recordedConfigs(recorded, discoveryPrefix, topicPrefix + QLatin1String("-bridge"),
                           clientId);
}

} // namespace OrvaMqtt
