// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "bridge.h"

#include "messages.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>

using namespace Orva;

namespace OrvaMqtt {

namespace {

constexpr int complaintIntervalMs = 1000;

// An entity id's object part: lower case letters, digits and underscores.
QString entityIdPart(const QString &text)
{
    static const QRegularExpression other(QStringLiteral("[^a-z0-9_]"));
    return text.toLower().replace(other, QStringLiteral("_"));
}

QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QJsonArray names(const char *const *table, int count)
{
    QJsonArray array;
    for (int i = 0; i < count; ++i)
        array.append(QLatin1String(table[i]));
    return array;
}

} // namespace

Bridge::Bridge(const Options &options, QObject *parent)
    : QObject(parent)
    , m_options(options)
    , m_client(options.broker)
{
    connect(&m_client, &MqttClient::connected, this, &Bridge::connected);
    connect(&m_client, &MqttClient::refused, this, &Bridge::refused);
    connect(&m_client, &MqttClient::message, this, &Bridge::received);
    connect(&m_client, &MqttClient::takenOver, this, &Bridge::takenOver);
    connect(&m_client, &MqttClient::connected, this, &Bridge::brokerChanged);
    connect(&m_client, &MqttClient::disconnected, this, &Bridge::brokerChanged);
    for (const ControllerEntry &entry : std::as_const(m_options.controllers)) {
        auto *link = new ControllerLink(entry.id, entry.settings, this);
        connect(link, &ControllerLink::stateChanged, this, [this, link] { publishState(link); });
        connect(link, &ControllerLink::availabilityChanged, this,
                [this, link] { publishAvailability(link); });
        connect(link, &ControllerLink::availabilityChanged, this, &Bridge::controllersChanged);
        m_links.append(link);
    }
}

bool Bridge::start(QString *error)
{
    if (!m_client.setUp(error))
        return false;
    for (ControllerLink *link : std::as_const(m_links))
        link->start();
    m_client.start();
    return true;
}

void Bridge::stop()
{
    for (ControllerLink *link : std::as_const(m_links))
        m_client.publish(topic(link->id(), "availability"), "offline", true);
    m_client.publish(bridgeTopic(), "offline", true);
    m_client.finish();
    qDeleteAll(m_links);
    m_links.clear();
}

int Bridge::onlineControllers() const
{
    return int(std::count_if(m_links.begin(), m_links.end(),
                             [](const ControllerLink *link) { return link->isOnline(); }));
}

QString Bridge::brokerAddress() const
{
    return QStringLiteral("%1:%2").arg(m_options.broker.host).arg(m_options.broker.port);
}

QString Bridge::topic(const QString &id, const char *leaf) const
{
    return m_options.topicPrefix + QLatin1Char('/') + id + QLatin1Char('/') + QLatin1String(leaf);
}

QString Bridge::bridgeTopic() const
{
    return m_options.broker.willTopic;
}

// Everything retained is published again: a broker that restarted without
// persistence has forgotten it.
//
// The discovery configurations that are retained from before and name this
// bridge's availability topic, but are not among those it publishes now (a
// controller given no more, an entity dropped), are emptied: that removes
// them from Home Assistant. The broker sends the retained ones right after
// each subscription, so our own "online", which we see live after them, ends
// the sweep.
void Bridge::connected()
{
    m_client.subscribe(m_options.topicPrefix + QLatin1String("/+/set"));
    if (m_options.discovery) {
        m_sweeping = true;
        m_client.subscribe(discoveryPattern());
        m_client.subscribe(bridgeTopic());
        m_client.subscribe(homeAssistantStatusTopic());
    }
    m_client.publish(bridgeTopic(), "online", true);
    publishAll();
}

// Home Assistant that starts (again) announces it with "online" on its
// status topic and then needs the discovery and the states once more: it
// may have missed them, or the broker may not retain them.
QString Bridge::homeAssistantStatusTopic() const
{
    return m_options.discoveryPrefix + QLatin1String("/status");
}

void Bridge::publishAll()
{
    for (ControllerLink *link : std::as_const(m_links)) {
        if (m_options.discovery)
            publishDiscovery(link);
        publishState(link);
        publishAvailability(link);
    }
}

QString Bridge::discoveryPattern() const
{
    return m_options.discoveryPrefix + QLatin1String("/+/+/+/config");
}

// True when the message belonged to the sweep.
bool Bridge::sweep(const QString &topic, const QByteArray &payload, bool retained)
{
    if (topic == bridgeTopic()) {
        if (!retained) {
            m_sweeping = false;
            m_client.unsubscribe(discoveryPattern());
            m_client.unsubscribe(bridgeTopic());
        }
        return true;
    }
    if (!topic.startsWith(m_options.discoveryPrefix + QLatin1Char('/')))
        return false;
    if (retained && !payload.isEmpty() && !m_discoveryTopics.contains(topic) && isOurs(payload)) {
        printMessage(tr("removing the discovery configuration %1").arg(topic));
        m_client.publish(topic, QByteArray(), true);
    }
    return true;
}

bool Bridge::isOurs(const QByteArray &config) const
{
    const QJsonArray availability = QJsonDocument::fromJson(config)
                                            .object()
                                            .value(QStringLiteral("availability"))
                                            .toArray();
    for (const QJsonValue &entry : availability) {
        if (entry.toObject().value(QStringLiteral("topic")).toString() == bridgeTopic())
            return true;
    }
    return false;
}

void Bridge::received(const QString &topic, const QByteArray &payload, bool retained)
{
    if (m_sweeping && sweep(topic, payload, retained))
        return;
    if (topic == homeAssistantStatusTopic()) {
        if (payload == "online")
            publishAll();
        return;
    }
    const QString head = m_options.topicPrefix + QLatin1Char('/');
    const QString tail = QStringLiteral("/set");
    if (!topic.startsWith(head) || !topic.endsWith(tail))
        return;
    const QString id = topic.mid(head.size(), topic.size() - head.size() - tail.size());
    const bool all = id == QLatin1String("all");
    QList<ControllerLink *> targets;
    for (ControllerLink *link : std::as_const(m_links)) {
        if (all || link->id() == id)
            targets.append(link);
    }
    if (targets.isEmpty())
        return; // another bridge's controller
    // A command kept by the broker would be carried out again at every
    // connection: after a restart of the broker, every light would go off
    // again. Only what is published now is a command.
    if (retained) {
        printMessage(tr("%1: a retained command is not carried out; clear it with"
                        " mosquitto_pub -r -n -t %1")
                             .arg(topic));
        return;
    }
    // An empty message is what clears a retained one.
    if (payload.isEmpty())
        return;
    Command command;
    QString error;
    if (!parseCommand(payload, &command, &error)) {
        complain(topic, error);
        // Home Assistant shows what it sent until it hears otherwise; the
        // fleet topic is no one entity's, and all would answer.
        if (!all)
            publishState(targets.first());
        return;
    }
    for (ControllerLink *link : std::as_const(targets))
        link->command(command);
}

void Bridge::complain(const QString &topic, const QString &error)
{
    Complaints &complaints = m_complaints[topic];
    if (complaints.lastTold.isValid() && !complaints.lastTold.hasExpired(complaintIntervalMs)) {
        if (complaints.held++ == 0) {
            QTimer::singleShot(int(complaintIntervalMs - complaints.lastTold.elapsed()), this,
                               [this, topic] { complainLater(topic); });
        }
        return;
    }
    printMessage(QStringLiteral("%1: %2").arg(topic, error));
    complaints.lastTold.start();
}

void Bridge::complainLater(const QString &topic)
{
    Complaints &complaints = m_complaints[topic];
    if (complaints.held > 0) {
        printMessage(
                tr("%1: %n more invalid command(s) in the last second", nullptr, complaints.held)
                        .arg(topic));
    }
    complaints.held = 0;
    complaints.lastTold.start();
}

void Bridge::publishState(ControllerLink *link)
{
    if (link->hasState())
        m_client.publish(topic(link->id(), "state"), link->state(), true);
}

void Bridge::publishAvailability(ControllerLink *link)
{
    m_client.publish(topic(link->id(), "availability"),
                     link->isOnline() ? QByteArray("online") : QByteArray("offline"), true);
}

// The controller's device in Home Assistant and the node of its discovery
// topics.
QString Bridge::nodeId(ControllerLink *link) const
{
    return QString(m_options.topicPrefix + QLatin1Char('_') + link->id())
            .replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_-]")), QStringLiteral("_"));
}

// What every entity of a controller shares: its device, the publisher,
// both availability topics and the controller's topics. Home Assistant
// makes the entity id from default_entity_id once, when it first sees the
// entity; the user may rename it later.
QJsonObject Bridge::entity(ControllerLink *link, const char *component, const char *object) const
{
    const QString node = nodeId(link);
    const QString id = node + QLatin1Char('_') + QLatin1String(object);
    const QJsonObject device = {
        { QStringLiteral("identifiers"), QJsonArray{ node } },
        { QStringLiteral("name"), QStringLiteral("ORVA ") + link->id() },
        { QStringLiteral("model"), QStringLiteral("ORVA LED controller") },
    };
    const QJsonObject origin = {
        { QStringLiteral("name"), QStringLiteral("orva-mqtt") },
        { QStringLiteral("sw_version"), QStringLiteral(ORVA_VERSION) },
        { QStringLiteral("support_url"), QStringLiteral(ORVA_HOMEPAGE) },
    };
    const QJsonArray availability = {
        QJsonObject{ { QStringLiteral("topic"), topic(link->id(), "availability") } },
        QJsonObject{ { QStringLiteral("topic"), bridgeTopic() } },
    };
    return {
        { QStringLiteral("unique_id"), id },
        { QStringLiteral("default_entity_id"),
          QLatin1String(component) + QLatin1Char('.') + entityIdPart(id) },
        { QStringLiteral("device"), device },
        { QStringLiteral("origin"), origin },
        { QStringLiteral("availability"), availability },
        { QStringLiteral("availability_mode"), QStringLiteral("all") },
        { QStringLiteral("command_topic"), topic(link->id(), "set") },
        { QStringLiteral("state_topic"), topic(link->id(), "state") },
    };
}

void Bridge::publishDiscovery(ControllerLink *link)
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
            { QStringLiteral("effect_list"), names(programNames, programCount) },
            { QStringLiteral("transition"), true },
            { QStringLiteral("flash"), true } } },
        { "number", "speed", "Speed", number("speed") },
        { "number", "leds", "LEDs per channel", number("leds") },
        { "select",
          "color_order",
          "Colour order",
          { { QStringLiteral("options"), names(colorOrderNames, colorOrderCount) },
            { QStringLiteral("command_template"),
              QStringLiteral("{\"config\":{\"colorOrderName\":\"{{ value }}\"}}") },
            { QStringLiteral("value_template"),
              QStringLiteral("{{ value_json.config.colorOrderName }}") } } },
        { "button", "save", "Save", button("save") },
        { "button", "run", "Run", button("run") },
    };
    for (const Entity &entity : entities) {
        QJsonObject config = this->entity(link, entity.component, entity.object);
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
        const QString topic
                = QStringLiteral("%1/%2/%3/%4/config")
                          .arg(m_options.discoveryPrefix, QLatin1String(entity.component),
                               nodeId(link), QLatin1String(entity.object));
        m_discoveryTopics.insert(topic);
        m_client.publish(topic, compact(config), true);
    }
}

} // namespace OrvaMqtt
