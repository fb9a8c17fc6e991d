// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "bridge.h"

#include "messages.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <algorithm>

using namespace Orva;

namespace OrvaMqtt {

namespace {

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
    }
    m_client.publish(bridgeTopic(), "online", true);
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
    Command command;
    QString error;
    if (!parseCommand(payload, &command, &error)) {
        printMessage(QStringLiteral("%1: %2").arg(topic, error));
        // Home Assistant shows what it sent until it hears otherwise.
        for (ControllerLink *link : std::as_const(targets))
            publishState(link);
        return;
    }
    for (ControllerLink *link : std::as_const(targets))
        link->command(command);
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

// What every entity of a controller shares: its device, both availability
// topics and the controller's topics.
QJsonObject Bridge::entity(ControllerLink *link, const char *object, const QString &name) const
{
    const QString node = nodeId(link);
    const QJsonObject device = {
        { QStringLiteral("identifiers"), QJsonArray{ node } },
        { QStringLiteral("name"), QStringLiteral("ORVA ") + link->id() },
        { QStringLiteral("model"), QStringLiteral("ORVA LED controller") },
        { QStringLiteral("sw_version"), QStringLiteral("orva-mqtt " ORVA_VERSION) },
    };
    const QJsonArray availability = {
        QJsonObject{ { QStringLiteral("topic"), topic(link->id(), "availability") } },
        QJsonObject{ { QStringLiteral("topic"), bridgeTopic() } },
    };
    return {
        { QStringLiteral("name"), name },
        { QStringLiteral("unique_id"), node + QLatin1Char('_') + QLatin1String(object) },
        { QStringLiteral("object_id"), node + QLatin1Char('_') + QLatin1String(object) },
        { QStringLiteral("device"), device },
        { QStringLiteral("availability"), availability },
        { QStringLiteral("availability_mode"), QStringLiteral("all") },
        { QStringLiteral("command_topic"), topic(link->id(), "set") },
        { QStringLiteral("state_topic"), topic(link->id(), "state") },
    };
}

void Bridge::publishDiscovery(ControllerLink *link)
{
    struct Entity
    {
        const char *component;
        const char *object;
        const char *name;
        QJsonObject fields;
    };
    const auto number = [](const char *field, Range range) {
        return QJsonObject{
            { QStringLiteral("command_template"),
              QStringLiteral("{\"config\":{\"%1\":{{ value | int }}}}").arg(QLatin1String(field)) },
            { QStringLiteral("value_template"),
              QStringLiteral("{{ value_json.config.%1 }}").arg(QLatin1String(field)) },
            { QStringLiteral("min"), range.minimum },
            { QStringLiteral("max"), range.maximum },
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
          "Light",
          { { QStringLiteral("schema"), QStringLiteral("json") },
            { QStringLiteral("brightness"), true },
            { QStringLiteral("brightness_scale"), 255 },
            { QStringLiteral("supported_color_modes"), QJsonArray{ QStringLiteral("rgb") } },
            { QStringLiteral("effect"), true },
            { QStringLiteral("effect_list"), names(programNames, programCount) } } },
        { "number", "speed", "Speed", number("speed", speedRange) },
        { "number", "leds", "LEDs per channel", number("leds", ledsRange) },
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
        QJsonObject config = this->entity(link, entity.object, QLatin1String(entity.name));
        for (auto it = entity.fields.begin(); it != entity.fields.end(); ++it)
            config.insert(it.key(), it.value());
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
