// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "bridge.h"

#include "controllerid.h"
#include "discovery.h"
#include "messages.h"
#include "serialports.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QTimer>

#include <algorithm>

using namespace Orva;

namespace OrvaMqtt {

namespace {

constexpr int complaintIntervalMs = 1000;

QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// What to watch for the ports: --all-ports watches where USB serial ports
// appear, and the system says which of them are FTDI adapters.
QStringList patterns(const QList<PortOption> &ports)
{
    QStringList patterns;
    for (const PortOption &option : ports) {
        if (option.pattern.isEmpty())
            patterns << QStringLiteral("/dev/serial/by-id/*") << QStringLiteral("/dev/ttyUSB*");
        else
            patterns << option.pattern;
    }
    return patterns;
}

// An ID read back from the broker that can be a topic level of ours.
bool isUsableId(const QString &id)
{
    static const QRegularExpression wildcard(QStringLiteral("[/+#\\x{0}]"));
    return !id.isEmpty() && !isReservedId(id) && !id.contains(wildcard);
}

// {"command":"forget"} and nothing else.
bool isForget(const QByteArray &payload)
{
    if (payload.size() > 64)
        return false;
    const QJsonObject object = QJsonDocument::fromJson(payload).object();
    return object.size() == 1 && object.value(QStringLiteral("command")) == QLatin1String("forget");
}

} // namespace

Bridge::Bridge(const Options &options, QObject *parent)
    : QObject(parent)
    , m_options(options)
    , m_client(options.broker)
    , m_watcher(patterns(options.ports))
{
    connect(&m_client, &MqttClient::connected, this, &Bridge::connected);
    connect(&m_client, &MqttClient::refused, this, &Bridge::refused);
    connect(&m_client, &MqttClient::message, this, &Bridge::received);
    connect(&m_client, &MqttClient::takenOver, this, &Bridge::takenOver);
    connect(&m_client, &MqttClient::connected, this, &Bridge::brokerChanged);
    connect(&m_client, &MqttClient::disconnected, this, &Bridge::brokerChanged);
    connect(&m_watcher, &PortWatcher::changed, this, &Bridge::scan);
    // A controller named by its path is served from the start, there or not.
    for (const PortOption &option : std::as_const(m_options.ports)) {
        if (!option.id.isEmpty())
            addLink(option.id, option.text);
    }
}

bool Bridge::start(QString *error)
{
    if (!m_client.setUp(error))
        return false;
    {
        const QSignalBlocker quiet(&m_watcher);
        m_watcher.scan();
    }
    scan();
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
    return int(std::count_if(m_links.cbegin(), m_links.cend(),
                             [](const ControllerLink *link) { return link->isOnline(); }));
}

QString Bridge::brokerAddress() const
{
    return QStringLiteral("%1:%2").arg(m_options.broker.host).arg(m_options.broker.port);
}

ControllerLink *Bridge::addLink(const QString &id, const QString &givenAs)
{
    auto *link = new ControllerLink(id, m_options.controller, this);
    connect(link, &ControllerLink::stateChanged, this, [this, link] { publishState(link); });
    connect(link, &ControllerLink::availabilityChanged, this, [this, link] {
        publishAvailability(link);
        emit controllersChanged();
    });
    m_links.append(link);
    m_records[id].givenAs = givenAs;
    if (m_client.isConnected()) {
        if (m_options.discovery)
            publishDiscovery(link);
        publishAvailability(link);
        publishRecords();
    }
    emit controllersChanged();
    return link;
}

ControllerLink *Bridge::linkById(const QString &id) const
{
    for (ControllerLink *link : m_links) {
        if (link->id() == id)
            return link;
    }
    return nullptr;
}

// Gives every controller the port it has now. A port that appears keeps the
// controller it had, by its ID; a new ID is a new controller. A controller
// whose port vanished stays, offline.
void Bridge::scan()
{
    const auto infos = QSerialPortInfo::availablePorts();
    QHash<ControllerLink *, QString> found;
    QSet<QString> seen;
    QSet<QString> forgotten;
    QSet<QString> clashes;
    for (const PortOption &option : std::as_const(m_options.ports)) {
        const QStringList paths = portsOf(option, infos);
        for (const QString &path : paths) {
            const QString device = canonicalLocation(path);
            if (seen.contains(device))
                continue; // named twice
            seen.insert(device);
            if (m_forgotten.contains(device)) {
                forgotten.insert(device);
                continue;
            }
            ControllerLink *link = nullptr;
            for (ControllerLink *candidate : std::as_const(m_links)) {
                if (candidate->port() == path)
                    link = candidate;
            }
            if (!link) {
                const QString id
                        = option.id.isEmpty() ? controllerId(portIdentity(path, infos)) : option.id;
                link = linkById(id);
                if (!isUsableId(id) || (link && found.contains(link))) {
                    if (!m_clashes.contains(path))
                        printMessage(tr("%1 gives the topic %2, which is taken").arg(path, id));
                    clashes.insert(path);
                    continue;
                }
                if (!link)
                    link = addLink(id, option.text);
            }
            found.insert(link, path);
        }
    }
    m_forgotten = forgotten;
    m_clashes = clashes;
    for (ControllerLink *link : std::as_const(m_links))
        link->setPort(found.value(link));
}

QStringList Bridge::portsOf(const PortOption &option, const QList<QSerialPortInfo> &infos) const
{
    if (!option.pattern.isEmpty())
        return m_watcher.matches(option.pattern);
    QStringList adapters;
    for (const QSerialPortInfo &info : infos) {
        if (isPreferredPort({ info.portName(), info.systemLocation(), info.manufacturer() })
            && QFileInfo::exists(info.systemLocation()))
            adapters.append(info.systemLocation());
    }
    return adapters;
}

bool Bridge::isGiven(const QString &text) const
{
    return std::any_of(m_options.ports.cbegin(), m_options.ports.cend(),
                       [&text](const PortOption &given) { return given.text == text; });
}

// Stops serving a controller and empties all it had retained, so that Home
// Assistant removes it. Its port, if it is there, is left alone until it
// comes again.
void Bridge::forget(ControllerLink *link)
{
    const QString id = link->id();
    if (!link->port().isEmpty())
        m_forgotten.insert(canonicalLocation(link->port()));
    link->disconnect(this);
    m_links.removeOne(link);
    link->deleteLater();
    printMessage(tr("%1: forgotten").arg(id));
    empty(id, m_records.take(id).configs);
    m_forgottenIds.insert(id);
    publishRecords();
    emit controllersChanged();
}

void Bridge::empty(const QString &id, const QStringList &configs)
{
    for (const QString &config : configs) {
        printMessage(tr("removing the discovery configuration %1").arg(config));
        m_client.publish(config, QByteArray(), true);
    }
    m_client.publish(topic(id, "state"), QByteArray(), true);
    m_client.publish(topic(id, "availability"), QByteArray(), true);
}

QString Bridge::topic(const QString &id, const char *leaf) const
{
    return m_options.topicPrefix + QLatin1Char('/') + id + QLatin1Char('/') + QLatin1String(leaf);
}

QString Bridge::bridgeTopic() const
{
    return m_options.broker.willTopic;
}

// The controllers this bridge serves and the discovery configurations it
// publishes for them, retained beside its availability: the bridge reads
// them back on each connection, and so knows what it published before
// without looking at anything another bridge published.
QString Bridge::recordTopic() const
{
    return m_options.topicPrefix + QLatin1String("/bridge/") + m_options.broker.clientId
            + QLatin1String("/discovery");
}

// Everything retained is published again: a broker that restarted without
// persistence has forgotten it.
//
// Then the records of the last run are read back. The broker sends the
// retained ones right after each subscription, so our own "online", which
// we see live after them, ends that sweep.
void Bridge::connected()
{
    m_client.subscribe(m_options.topicPrefix + QLatin1String("/+/set"));
    m_sweeping = true;
    m_recorded.clear();
    m_forgottenIds.clear();
    m_client.subscribe(recordTopic());
    m_client.subscribe(bridgeTopic());
    if (m_options.discovery)
        m_client.subscribe(homeAssistantStatusTopic());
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

// True when the message belonged to the sweep.
bool Bridge::sweep(const QString &topic, const QByteArray &payload, bool retained)
{
    if (topic == recordTopic()) {
        if (retained)
            m_recorded = payload;
        return true;
    }
    if (topic != bridgeTopic())
        return false;
    if (!retained)
        endSweep();
    return true;
}

// A recorded controller that a port option still names is served, offline
// until its port appears: it may come back. Everything else recorded but no
// longer published is emptied, which removes it from Home Assistant: a
// controller no port option names any more, an entity dropped.
//
// The record is only as good as whoever published it last: what it names
// that this bridge cannot have published is left alone, and told once.
void Bridge::endSweep()
{
    m_client.unsubscribe(recordTopic());
    m_client.unsubscribe(bridgeTopic());
    const QJsonDocument document = QJsonDocument::fromJson(m_recorded);
    const QJsonObject recorded = document.object().value(QStringLiteral("controllers")).toObject();
    int ignored = 0;
    QString problem;
    if (!m_recorded.isEmpty() && !document.isObject()) {
        ignored = 1;
        problem = tr("not a JSON object");
    }
    m_recorded.clear();
    for (auto it = recorded.begin(); it != recorded.end(); ++it) {
        const QString id = it.key();
        const QJsonObject entry = it.value().toObject();
        if (!isUsableId(id)) {
            if (ignored++ == 0)
                problem = tr("%1 is not a controller ID").arg(quoted(id));
            continue;
        }
        if (!m_records.contains(id) && !m_forgottenIds.contains(id)
            && isGiven(entry.value(QStringLiteral("port")).toString()))
            addLink(id, entry.value(QStringLiteral("port")).toString());
        const RecordedConfigs checked
                = recordedConfigs(entry.value(QStringLiteral("configs")), m_options.discoveryPrefix,
                                  m_options.topicPrefix, id);
        if (checked.ignored > 0 && ignored == 0)
            problem = checked.problem;
        ignored += checked.ignored;
        const QStringList &configs = checked.topics;
        if (!m_records.contains(id)) {
            empty(id, configs);
            continue;
        }
        for (const QString &config : configs) {
            if (!m_records.value(id).configs.contains(config)) {
                printMessage(tr("removing the discovery configuration %1").arg(config));
                m_client.publish(config, QByteArray(), true);
            }
        }
    }
    if (ignored > 0) {
        printMessage(tr("%1: ignoring %n entry(s) this bridge cannot have recorded: %2", nullptr,
                        ignored)
                             .arg(recordTopic(), problem));
    }
    m_sweeping = false;
    publishRecords();
}

void Bridge::publishRecords()
{
    if (m_sweeping || !m_client.isConnected())
        return;
    QJsonObject controllers;
    for (auto it = m_records.cbegin(); it != m_records.cend(); ++it) {
        controllers.insert(it.key(),
                           QJsonObject{ { QStringLiteral("port"), it.value().givenAs },
                                        { QStringLiteral("configs"),
                                          QJsonArray::fromStringList(it.value().configs) } });
    }
    m_client.publish(recordTopic(),
                     compact(QJsonObject{ { QStringLiteral("controllers"), controllers } }), true);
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
    if (isForget(payload)) {
        if (all)
            printMessage(tr("%1: forget goes to one controller's set topic").arg(topic));
        else
            forget(targets.first());
        return;
    }
    SetMessage command;
    QString error;
    if (!parseSetMessage(payload, &command, &error)) {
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
        m_client.publish(topic(link->id(), "state"), link->stateJson(), true);
}

void Bridge::publishAvailability(ControllerLink *link)
{
    m_client.publish(topic(link->id(), "availability"),
                     link->isOnline() ? QByteArray("online") : QByteArray("offline"), true);
}

void Bridge::publishDiscovery(ControllerLink *link)
{
    QStringList &configs = m_records[link->id()].configs;
    configs.clear();
    const DiscoveryNames names{ m_options.discoveryPrefix, m_options.topicPrefix, link->id(),
                                bridgeTopic() };
    for (const DiscoveryConfig &config : discoveryConfigs(names)) {
        configs.append(config.topic);
        m_client.publish(config.topic, config.payload, true);
    }
}

} // namespace OrvaMqtt
