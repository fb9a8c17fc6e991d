// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "forgetbridge.h"

#include "controllerid.h"
#include "discovery.h"
#include "exitstatus.h"
#include "messages.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

namespace OrvaMqtt {

namespace {

// As long as the bridge's own first connection may take, time-outs and
// retries included, before a one-shot command gives up.
constexpr int deadlineMs = 30000;

// The process ID keeps this connection apart from the bridge's own: a broker closes the older of
// two connections that share a client id. Process 4242 connects as "orva-mqtt-forget-4242".
BrokerSettings forgetterSettings(const BrokerSettings &broker)
{
    BrokerSettings settings = broker;
    settings.clientId
            = QStringLiteral("orva-mqtt-forget-%1").arg(QCoreApplication::applicationPid());
    // A will copied from the options would be published by the broker if this connection broke
    // off.
    settings.will = {};
    return settings;
}

} // namespace

// Works on its arguments alone and sends nothing; forget() carries the plan out. Each refusal
// returns before a topic is added, so a refused plan has nothing to empty.
ForgetPlan planForget(const QByteArray &record, bool online, const Holders &holders,
                      const QString &discoveryPrefix, const QString &topicPrefix,
                      const QString &clientId)
{
    const QString bridge = topicPrefix + QLatin1String("/bridge/") + clientId;
    const QString recordTopic = bridge + QLatin1String("/discovery");
    ForgetPlan plan;
    if (online) {
        plan.refusal = Texts::tr("the bridge %1 is online; stop it first").arg(clientId);
        return plan;
    }
    const QJsonDocument document = QJsonDocument::fromJson(record);
    // Malformed JSON gives a null document, which is no object, and an array is refused too. A
    // second run ends here, since the first emptied the record.
    if (record.isEmpty() || !document.isObject()) {
        plan.refusal
                = Texts::tr("%1 holds no record of a bridge; nothing to forget").arg(recordTopic);
        return plan;
    }
    // A missing or mistyped "controllers" turns into an empty object: the loop is skipped, and the
    // bridge's own topics are still planned.
    const QJsonObject controllers
            = document.object().value(QStringLiteral("controllers")).toObject();
    for (auto it = controllers.begin(); it != controllers.end(); ++it) {
        const QString &id = it.key();
        // The ID becomes a topic level below, so one that fails the check is neither emptied nor
        // listed as kept.
        if (!isUsableId(id))
            continue;
        if (!holders.holder(id).isEmpty()) {
            plan.kept.append(id);
            continue;
        }
        plan.topics += recordedConfigs(it.value().toObject().value(QStringLiteral("configs")),
                                       discoveryPrefix, topicPrefix, id)
                               .topics;
        // Built from the prefix and ID, not read from the record: "orva" and "a1" give
        // "orva/a1/state" and "orva/a1/availability".
        for (const char *leaf : { "/state", "/availability" })
            plan.topics.append(topicPrefix + QLatin1Char('/') + id + QLatin1String(leaf));
        plan.topics.append(controllerDiagnosticsTopic(topicPrefix, id));
    }
    plan.topics += recordedBridgeConfigs(document.object()
                                                 .value(QStringLiteral("bridge"))
                                                 .toObject()
                                                 .value(QStringLiteral("configs")),
                                         discoveryPrefix, topicPrefix, clientId)
                           .topics;
    // The record stays last because the rest is found through it: a run cut short before that
    // leaves it on the broker, and the next run can plan again.
    plan.topics << bridgeDiagnosticsTopic(topicPrefix, clientId)
                << bridge + QLatin1String("/availability") << recordTopic;
    return plan;
}

// The holders take the forgotten bridge as their own, so that controllers it published itself do
// not count as served by another. m_options keeps the original broker settings, for the messages
// and for deriving the marker.
BridgeForgetter::BridgeForgetter(const Options &options, QObject *parent)
    : QObject(parent)
    , m_options(options)
    , m_forgotten(options.forgetBridge)
    , m_client(forgetterSettings(options.broker))
    , m_holders(options.forgetBridge)
{
    connect(&m_client, &MqttClient::connected, this, &BridgeForgetter::connected);
    connect(&m_client, &MqttClient::message, this, &BridgeForgetter::received);
    connect(&m_client, &MqttClient::refused, this, [this](const QString &reason) {
        printMessage(Texts::tr("the broker refused the connection: %1").arg(reason));
        end(Orva::ExitRefused);
    });
    // One deadline spans connecting, subscribing and the marker's return; end() stops it.
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        printMessage(Texts::tr("nothing forgotten: no answer from the broker %1:%2 in %3 s")
                             .arg(m_options.broker.host)
                             .arg(m_options.broker.port)
                             .arg(deadlineMs / 1000));
        end(Orva::ExitStartFailed);
    });
}

// On false nothing has been started and finished() is not emitted from here; on true the outcome
// comes through finished().
bool BridgeForgetter::start(QString *error)
{
    if (!m_client.setUp(error))
        return false;
    m_deadline.start(deadlineMs);
    m_client.start();
    return true;
}

// The leaf brings its own slash: "b1" and "/availability" give "orva/bridge/b1/availability".
// Passing "+" as the client id makes a filter for every bridge.
QString BridgeForgetter::bridgeTopic(const QString &clientId, const char *leaf) const
{
    return m_options.topicPrefix + QLatin1String("/bridge/") + clientId + QLatin1String(leaf);
}

// In this order, so that the record names the controllers whose
// availability is kept, and those name the bridges whose is.
void BridgeForgetter::connected()
{
    // Each connection gathers afresh, so nothing from an earlier one mixes with the retained
    // messages the new subscriptions bring.
    m_record.clear();
    m_recordedIds.clear();
    m_holders.clear();
    m_online = false;
    m_marker = bridgeTopic(forgetterSettings(m_options.broker).clientId, "/forget");
    m_client.subscribe(bridgeTopic(m_forgotten, "/discovery"));
    // "+" stands for a single level, so this does not match "orva/bridge/b1/availability", which
    // needs the next filter.
    m_client.subscribe(m_options.topicPrefix + QLatin1String("/+/availability"));
    m_client.subscribe(bridgeTopic(QStringLiteral("+"), "/availability"));
    // Subscribed before publishing, or the marker would not come back. It is sent unretained,
    // which leaves nothing behind and lets received() tell it from a retained message.
    m_client.subscribe(m_marker);
    m_client.publish(m_marker, "1", false);
}

void BridgeForgetter::received(const QString &topic, const QByteArray &payload, bool retained,
                               const QList<UserProperty> &properties)
{
    // Outside the library's callback, which this runs in: the end waits
    // for the broker's acknowledgements.
    if (topic == m_marker && !retained) {
        QMetaObject::invokeMethod(this, &BridgeForgetter::forget, Qt::QueuedConnection);
        return;
    }
    if (topic == bridgeTopic(m_forgotten, "/discovery")) {
        m_record = payload;
        const QStringList ids = QJsonDocument::fromJson(payload)
                                        .object()
                                        .value(QStringLiteral("controllers"))
                                        .toObject()
                                        .keys();
        // Only these controllers' availabilities are taken in later, which bounds m_holders by the
        // record.
        m_recordedIds = QSet<QString>(ids.cbegin(), ids.cend());
        return;
    }
    const QString head = m_options.topicPrefix + QLatin1Char('/');
    if (!topic.startsWith(head) || !topic.endsWith(QLatin1String("/availability")))
        return;
    // The prefix is cut off first, so its own slashes do not count: "orva/bridge/b1/availability"
    // leaves three levels, "orva/a1/availability" two.
    const QStringList levels = topic.mid(head.size()).split(QLatin1Char('/'));
    if (levels.size() == 3 && levels.first() == QLatin1String("bridge")) {
        if (levels.at(1) == m_forgotten)
            m_online = payload == "online";
        else
            m_holders.bridgeAvailability(levels.at(1), payload);
    } else if (levels.size() == 2 && m_recordedIds.contains(levels.first())) {
        // Without the property this stays empty and no holder is noted, so the controller's topics
        // are emptied with the bridge's.
        QString publisher;
        for (const UserProperty &property : properties) {
            if (property.first == publisherProperty)
                publisher = QString::fromUtf8(property.second);
        }
        m_holders.controllerAvailability(levels.first(), payload, publisher);
    }
}

void BridgeForgetter::forget()
{
    const ForgetPlan plan = planForget(m_record, m_online, m_holders, m_options.discoveryPrefix,
                                       m_options.topicPrefix, m_forgotten);
    if (!plan.refusal.isEmpty()) {
        printMessage(plan.refusal);
        end(Orva::ExitUsage);
        return;
    }
    for (const QString &id : plan.kept)
        printMessage(Texts::tr("%1: served by the bridge %2 now; left to it")
                             .arg(id, m_holders.holder(id)));
    // An empty retained payload makes the broker drop the retained message. The plan's order is
    // kept, the record going last.
    for (const QString &topic : plan.topics) {
        printMessage(Texts::tr("emptying %1").arg(topic));
        m_client.publish(topic, QByteArray(), true);
    }
    end(Orva::ExitSuccess);
}

// What was published is acknowledged before the end.
void BridgeForgetter::end(int status)
{
    // Stopped first, so that a time-out cannot end the run a second time with another status.
    m_deadline.stop();
    m_client.finish();
    emit finished(status);
}

} // namespace OrvaMqtt
