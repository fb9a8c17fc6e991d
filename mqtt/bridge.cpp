// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "bridge.h"

#include "controllerid.h"
#include "messages.h"
#include "serialports.h"

#include <QDateTime>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QSysInfo>
#include <QTimer>

#include <algorithm>

using namespace Orva;

namespace OrvaMqtt {

namespace {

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

// {"command":"<command>"} and nothing else: the commands that only the
// bridge knows, outside orva-cli's vocabulary that the set messages share.
bool isBridgeCommand(const QByteArray &payload, const char *command)
{
    if (payload.size() > 64)
        return false;
    const QJsonObject object = QJsonDocument::fromJson(payload).object();
    return object.size() == 1 && object.value(QStringLiteral("command")) == QLatin1String(command);
}

qint64 wallClock()
{
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

Bridge::Bridge(const Options &options, QObject *parent)
    : QObject(parent)
    , m_options(options)
    , m_client(markedSettings(options.broker))
    , m_watcher(patterns(options.ports))
    , m_holders(options.broker.clientId)
    , m_complaints(options.paces.complaintWindowMs)
{
    m_clock.start();
    connect(&m_client, &MqttClient::connected, this, &Bridge::connected);
    connect(&m_client, &MqttClient::refused, this, &Bridge::refused);
    connect(&m_client, &MqttClient::message, this, &Bridge::received);
    connect(&m_client, &MqttClient::takenOver, this, &Bridge::takenOver);
    connect(&m_client, &MqttClient::connected, this, &Bridge::brokerChanged);
    connect(&m_client, &MqttClient::disconnected, this, &Bridge::brokerChanged);
    connect(&m_client, &MqttClient::disconnected, this, [this] { m_phase = Phase::Disconnected; });
    connect(&m_watcher, &PortWatcher::changed, this, &Bridge::followPorts);
    connect(this, &Bridge::controllersChanged, this, &Bridge::publishBridgeDiagnostics);
    // A controller named by its path is served from the start, there or not.
    for (const PortOption &option : std::as_const(m_options.ports)) {
        if (!option.id.isEmpty())
            addController(option.id, option.text);
    }
}

// The bridge's availability is its will; both carry the session's mark,
// which the client reads back on each reconnection.
BrokerSettings Bridge::markedSettings(const BrokerSettings &broker)
{
    BrokerSettings settings = broker;
    settings.will.properties = [this] { return m_session.stamp(wallClock()); };
    settings.will.takenBy = [this](const QList<UserProperty> &properties) {
        return m_session.takenBy(properties);
    };
    return settings;
}

bool Bridge::start(QString *error)
{
    if (!m_client.setUp(error))
        return false;
    {
        const QSignalBlocker quiet(&m_watcher);
        m_watcher.scan();
    }
    followPorts();
    m_client.start();
    return true;
}

void Bridge::stop()
{
    m_stopping = true;
    finishControllers();
    for (BridgedController *controller : std::as_const(m_controllers)) {
        if (!withholds(controller))
            m_client.publish(topic(controller->id(), "availability"), "offline", true,
                             { { publisherProperty, m_options.broker.clientId.toUtf8() } });
    }
    m_client.publish(bridgeTopic(), "offline", true, m_session.stamp(wallClock()));
    m_client.finish();
    qDeleteAll(m_controllers);
    m_controllers.clear();
}

// Waits, in an event loop of its own, for the last exchanges, each bounded
// by the exchange's time-outs.
void Bridge::finishControllers()
{
    QEventLoop loop;
    int running = int(m_controllers.size());
    for (BridgedController *controller : std::as_const(m_controllers)) {
        connect(controller, &BridgedController::finished, &loop, [&loop, &running] {
            if (--running == 0)
                loop.quit();
        });
    }
    for (BridgedController *controller : std::as_const(m_controllers))
        controller->finish();
    if (running > 0)
        loop.exec();
}

int Bridge::onlineControllers() const
{
    return int(std::count_if(
            m_controllers.cbegin(), m_controllers.cend(),
            [](const BridgedController *controller) { return controller->isOnline(); }));
}

QString Bridge::brokerAddress() const
{
    return QStringLiteral("%1:%2").arg(m_options.broker.host).arg(m_options.broker.port);
}

BridgedController *Bridge::addController(const QString &id, const QString &givenAs)
{
    auto *controller = new BridgedController(id, m_options.controller, m_options.paces, this);
    connect(controller, &BridgedController::stateChanged, this,
            [this, controller] { publishState(controller); });
    connect(controller, &BridgedController::availabilityChanged, this, [this, controller] {
        publishAvailability(controller);
        emit controllersChanged();
    });
    connect(controller, &BridgedController::diagnosticsChanged, this,
            [this, controller] { publishDiagnostics(controller); });
    m_controllers.append(controller);
    m_records[id].givenAs = givenAs;
    if (m_client.isConnected()) {
        if (m_options.discovery)
            publishDiscovery(controller);
        publishAvailability(controller);
        publishDiagnostics(controller);
    }
    emit controllersChanged();
    return controller;
}

BridgedController *Bridge::controllerById(const QString &id) const
{
    for (BridgedController *controller : m_controllers) {
        if (controller->id() == id)
            return controller;
    }
    return nullptr;
}

// Gives every controller the port it has now. A port that appears keeps the
// controller it had, by its ID; a new ID is a new controller. A controller
// whose port vanished stays, offline. A link that names another device now
// is named again from that device, so that its controller follows the
// device, not the link.
void Bridge::followPorts()
{
    if (m_stopping)
        return;
    const auto infos = QSerialPortInfo::availablePorts();
    QList<FoundPort> found;
    for (const PortOption &option : std::as_const(m_options.ports)) {
        const QStringList paths = portsOf(option, infos);
        for (const QString &path : paths) {
            found.append(
                    { path, PortWatcher::deviceOf(path), option.text,
                      option.id.isEmpty() ? controllerId(portIdentity(path, infos)) : option.id });
        }
    }
    QList<ServedPort> served;
    for (const BridgedController *controller : std::as_const(m_controllers))
        served.append({ controller->id(), controller->port(), controller->device() });
    const PortMatch match
            = matchPorts(found, served, m_forgottenDevices, m_clashes, m_options.topicPrefix);
    for (const QString &line : match.told)
        printMessage(line);
    m_forgottenDevices = match.forgottenDevices;
    m_clashes = match.clashes;
    for (const auto &added : match.added)
        addController(added.first, added.second);
    if (!match.added.isEmpty())
        publishRecords();
    for (BridgedController *controller : std::as_const(m_controllers)) {
        const QString path = match.paths.value(controller->id());
        controller->setPort(path, path.isEmpty() ? QString() : PortWatcher::deviceOf(path));
        // Come back from another bridge: its topics are ours again.
        if (!path.isEmpty() && m_withheld.contains(controller->id()))
            publishController(controller);
    }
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

// Stops serving a controller and empties all it had retained, so that Home
// Assistant removes it. Its port, if it is there, is left alone until it
// comes again.
void Bridge::forget(BridgedController *controller)
{
    const QString id = controller->id();
    const QString holder = m_holders.holder(id);
    if (!controller->device().isEmpty())
        m_forgottenDevices.insert(controller->device());
    controller->disconnect(this);
    m_controllers.removeOne(controller);
    controller->deleteLater();
    printMessage(tr("%1: forgotten").arg(id));
    // The topics are shared with the bridge that serves it now.
    if (holder.isEmpty())
        empty(id, m_records.take(id).configs);
    else
        m_records.remove(id);
    m_holders.remove(id);
    m_withheld.remove(id);
    m_forgottenIds.insert(id);
    publishRecords();
    emit controllersChanged();
}

void Bridge::empty(const QString &id, const QStringList &configs)
{
    for (const QString &config : configs) {
        removeConfig(config);
    }
    m_client.publish(topic(id, "state"), QByteArray(), true);
    m_client.publish(topic(id, "availability"), QByteArray(), true);
    m_client.publish(controllerDiagnosticsTopic(m_options.topicPrefix, id), QByteArray(), true);
}

// Home Assistant removes an entity whose retained configuration is emptied.
void Bridge::removeConfig(const QString &config)
{
    printMessage(tr("removing the discovery configuration %1").arg(config));
    m_client.publish(config, QByteArray(), true);
}

QString Bridge::topic(const QString &id, const char *leaf) const
{
    return m_options.topicPrefix + QLatin1Char('/') + id + QLatin1Char('/') + QLatin1String(leaf);
}

QString Bridge::bridgeTopic() const
{
    return m_options.broker.will.topic;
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
    m_session.connected(wallClock());
    m_client.subscribe(m_options.topicPrefix + QLatin1String("/+/set"));
    m_phase = Phase::Sweeping;
    m_recorded.clear();
    m_recordedIds.clear();
    m_forgottenIds.clear();
    m_holders.clear();
    m_client.subscribe(recordTopic());
    // After the record, so that its controllers are known when their
    // availability comes; before the bridges', so that their holders are.
    m_client.subscribe(m_options.topicPrefix + QLatin1String("/+/availability"));
    m_client.subscribe(m_options.topicPrefix + QLatin1String("/bridge/+/availability"));
    m_client.subscribe(bridgeTopic());
    if (m_options.discovery)
        m_client.subscribe(homeAssistantStatusTopic());
    m_client.publish(bridgeTopic(), "online", true, m_session.stamp(wallClock()));
    m_publishedOnline = -1;
    publishBridge();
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
    for (BridgedController *controller : std::as_const(m_controllers))
        publishController(controller);
}

void Bridge::publishController(BridgedController *controller)
{
    m_withheld.remove(controller->id());
    if (m_options.discovery)
        publishDiscovery(controller);
    publishState(controller);
    publishAvailability(controller);
    publishDiagnostics(controller);
}

// True, and noted in m_withheld, when the controller's retained topics are
// another bridge's now, or may be: until the sweep ends, whether another
// bridge holds a controller whose port is not here is unknown. Such a controller
// is published once the sweep ends or its port appears.
bool Bridge::withholds(const BridgedController *controller)
{
    if (!controller->port().isEmpty()
        || (m_phase == Phase::Serving && m_holders.holder(controller->id()).isEmpty()))
        return false;
    m_withheld.insert(controller->id());
    return true;
}

// The availability of the controllers, ours and those recorded, and of the
// bridges: who holds which controller online.
bool Bridge::followAvailability(const QString &topic, const QByteArray &payload,
                                const QList<UserProperty> &properties)
{
    const QString head = m_options.topicPrefix + QLatin1Char('/');
    if (!topic.startsWith(head) || !topic.endsWith(QLatin1String("/availability")))
        return false;
    const QStringList levels = topic.mid(head.size()).split(QLatin1Char('/'));
    if (levels.size() == 3 && levels.first() == QLatin1String("bridge")) {
        m_holders.bridgeAvailability(levels.at(1), payload);
        return true;
    }
    if (levels.size() != 2)
        return false;
    const QString &id = levels.first();
    if (!controllerById(id) && !(m_phase == Phase::Sweeping && m_recordedIds.contains(id)))
        return true;
    QString publisher;
    for (const UserProperty &property : properties) {
        if (property.first == publisherProperty)
            publisher = QString::fromUtf8(property.second);
    }
    m_holders.controllerAvailability(id, payload, publisher);
    return true;
}

// True when the message belonged to the sweep.
bool Bridge::sweep(const QString &topic, const QByteArray &payload, bool retained)
{
    if (topic == recordTopic()) {
        if (retained) {
            m_recorded = payload;
            const QJsonObject controllers = QJsonDocument::fromJson(payload)
                                                    .object()
                                                    .value(QStringLiteral("controllers"))
                                                    .toObject();
            const QStringList ids = controllers.keys();
            m_recordedIds = QSet<QString>(ids.cbegin(), ids.cend());
        }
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
    const QStringList given = givenPorts();
    const RecordRead record = readRecord(m_recorded, m_options.host, given);
    m_recorded.clear();
    m_recordedIds.clear();
    m_phase = Phase::Serving;
    if (!record.notOurs.isEmpty())
        printMessage(tr("%1: %2; left alone").arg(recordTopic(), record.notOurs));
    const QSet<QString> withheld = m_withheld;
    for (const QString &id : withheld) {
        if (BridgedController *controller = controllerById(id))
            publishController(controller);
    }
    const QList<QString> servedIds = m_records.keys();
    const QSet<QString> served(servedIds.cbegin(), servedIds.cend());
    for (const auto &serve : recordedToServe(record, given, served, m_forgottenIds))
        addController(serve.first, serve.second);
    const SweepPlan plan = planSweep(record, sweepState(record));
    for (const auto &recorded : plan.toEmpty)
        empty(recorded.first, recorded.second);
    for (auto it = plan.withheldConfigs.cbegin(); it != plan.withheldConfigs.cend(); ++it)
        m_records[it.key()].configs = it.value();
    for (const QString &config : plan.configsToRemove)
        removeConfig(config);
    if (plan.ignored > 0) {
        printMessage(tr("%1: ignoring %n entry(s) this bridge cannot have recorded: %2", nullptr,
                        plan.ignored)
                             .arg(recordTopic(), plan.problem));
    }
    publishRecords();
}

QStringList Bridge::givenPorts() const
{
    QStringList given;
    for (const PortOption &option : m_options.ports)
        given.append(option.text);
    return given;
}

SweepState Bridge::sweepState(const RecordRead &record) const
{
    SweepState state{ m_options.discoveryPrefix,
                      m_options.topicPrefix,
                      m_options.broker.clientId,
                      {},
                      m_withheld,
                      {},
                      m_bridgeConfigs };
    for (auto it = m_records.cbegin(); it != m_records.cend(); ++it)
        state.served.insert(it.key(), it.value().configs);
    const QStringList recorded = record.controllers.keys();
    for (const QString &id : recorded) {
        if (!m_holders.holder(id).isEmpty())
            state.held.insert(id);
    }
    return state;
}

void Bridge::publishRecords()
{
    if (m_phase != Phase::Serving || !m_client.isConnected())
        return;
    QJsonObject controllers;
    for (auto it = m_records.cbegin(); it != m_records.cend(); ++it) {
        controllers.insert(it.key(),
                           QJsonObject{ { QStringLiteral("port"), it.value().givenAs },
                                        { QStringLiteral("configs"),
                                          QJsonArray::fromStringList(it.value().configs) } });
    }
    const QJsonObject bridge{ { QStringLiteral("configs"),
                                QJsonArray::fromStringList(m_bridgeConfigs) } };
    m_client.publish(recordTopic(),
                     compact(QJsonObject{ { QStringLiteral("host"), m_options.host },
                                          { QStringLiteral("controllers"), controllers },
                                          { QStringLiteral("bridge"), bridge } }),
                     true);
}

void Bridge::received(const QString &topic, const QByteArray &payload, bool retained,
                      const QList<UserProperty> &properties)
{
    if (m_stopping)
        return;
    if (m_phase == Phase::Sweeping && sweep(topic, payload, retained))
        return;
    if (followAvailability(topic, payload, properties))
        return;
    if (topic == homeAssistantStatusTopic()) {
        if (payload == "online") {
            m_publishedOnline = -1;
            publishBridge();
            publishAll();
        }
        return;
    }
    const QString head = m_options.topicPrefix + QLatin1Char('/');
    const QString tail = QStringLiteral("/set");
    if (!topic.startsWith(head) || !topic.endsWith(tail))
        return;
    const QString id = topic.mid(head.size(), topic.size() - head.size() - tail.size());
    const bool all = id == QLatin1String("all");
    QList<BridgedController *> targets;
    for (BridgedController *controller : std::as_const(m_controllers)) {
        if (all || controller->id() == id)
            targets.append(controller);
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
    if (isBridgeCommand(payload, "identify")) {
        for (BridgedController *controller : std::as_const(targets)) {
            if (!controller->identify())
                refuseOffline(controller);
        }
        return;
    }
    if (isBridgeCommand(payload, "forget")) {
        if (all)
            printMessage(tr("%1: forget goes to one controller's set topic").arg(topic));
        else if (targets.first()->isOnline())
            printMessage(tr("%1: online on this bridge; not forgotten").arg(id));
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
    for (BridgedController *controller : std::as_const(targets)) {
        if (!controller->command(command))
            refuseOffline(controller);
    }
}

void Bridge::complain(const QString &topic, const QString &error)
{
    tellLimited(
            topic, [&] { printMessage(QStringLiteral("%1: %2").arg(topic, error)); },
            [topic](int held) {
                printMessage(tr("%1: %n more invalid command(s) in the last second", nullptr, held)
                                     .arg(topic));
            });
}

// Home Assistant shows what it sent until it hears otherwise, so the state
// goes out again with the line.
void Bridge::refuseOffline(BridgedController *controller)
{
    const QString id = controller->id();
    tellLimited(
            QLatin1String("offline/") + id,
            [&] {
                printMessage(tr("%1: offline; command not sent").arg(id));
                publishState(controller);
            },
            [this, id](int held) {
                printMessage(tr("%1: offline; %n more command(s) not sent in the last second",
                                nullptr, held)
                                     .arg(id));
                if (BridgedController *controller = controllerById(id))
                    publishState(controller);
            });
}

// Told at once, or held back and counted by the limiter until its window
// ends.
void Bridge::tellLimited(const QString &key, const std::function<void()> &tell,
                         const std::function<void(int held)> &rest)
{
    qint64 due = -1;
    if (m_complaints.complain(key, m_clock.elapsed(), &due)) {
        tell();
        return;
    }
    if (due >= 0) {
        QTimer::singleShot(int(qMax<qint64>(due - m_clock.elapsed(), 0)), this, [this, key, rest] {
            rest(m_complaints.takeHeld(key, m_clock.elapsed()));
        });
    }
}

void Bridge::publishState(BridgedController *controller)
{
    if (withholds(controller))
        return;
    if (controller->hasState())
        m_client.publish(topic(controller->id(), "state"), controller->stateJson(), true);
}

void Bridge::publishAvailability(BridgedController *controller)
{
    if (withholds(controller))
        return;
    m_client.publish(topic(controller->id(), "availability"),
                     controller->isOnline() ? QByteArray("online") : QByteArray("offline"), true,
                     { { publisherProperty, m_options.broker.clientId.toUtf8() } });
}

DiscoveryNames Bridge::discoveryNames(const QString &controllerId) const
{
    return { m_options.discoveryPrefix, m_options.topicPrefix,      controllerId, bridgeTopic(),
             m_options.broker.clientId, QSysInfo::machineHostName() };
}

void Bridge::publishDiscovery(BridgedController *controller)
{
    if (withholds(controller))
        return;
    QStringList &configs = m_records[controller->id()].configs;
    configs.clear();
    for (const DiscoveryConfig &config : discoveryConfigs(discoveryNames(controller->id()))) {
        configs.append(config.topic);
        m_client.publish(config.topic, config.payload, true);
    }
}

void Bridge::publishDiagnostics(BridgedController *controller)
{
    if (withholds(controller))
        return;
    m_client.publish(controllerDiagnosticsTopic(m_options.topicPrefix, controller->id()),
                     controller->diagnosticsJson(), true);
}

// The bridge's own device: published before its controllers', which name
// it as the device they are reached through.
void Bridge::publishBridge()
{
    m_bridgeConfigs.clear();
    if (m_options.discovery) {
        for (const DiscoveryConfig &config : bridgeDiscoveryConfigs(discoveryNames(QString()))) {
            m_bridgeConfigs.append(config.topic);
            m_client.publish(config.topic, config.payload, true);
        }
    }
    publishBridgeDiagnostics();
}

void Bridge::publishBridgeDiagnostics()
{
    const int online = onlineControllers();
    if (!m_client.isConnected() || online == m_publishedOnline)
        return;
    m_publishedOnline = online;
    m_client.publish(bridgeDiagnosticsTopic(m_options.topicPrefix, m_options.broker.clientId),
                     compact(QJsonObject{ { QStringLiteral("controllers_online"), online } }),
                     true);
}

} // namespace OrvaMqtt
