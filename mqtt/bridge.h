// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef BRIDGE_H
#define BRIDGE_H

#include "controllerlink.h"
#include "mqttclient.h"
#include "options.h"

#include <QElapsedTimer>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>

namespace OrvaMqtt {

// The topics: commands from the set topics to the controllers, and their
// state, availability and discovery back to the broker.
class Bridge : public QObject
{
    Q_OBJECT

public:
    explicit Bridge(const Options &options, QObject *parent = nullptr);

    bool start(QString *error);
    // Publishes "offline" for every controller and the bridge, disconnects
    // and closes the ports.
    void stop();

    bool isBrokerConnected() const { return m_client.isConnected(); }
    int onlineControllers() const;
    int controllerCount() const { return int(m_links.size()); }
    QString brokerAddress() const;

signals:
    void refused(const QString &reason);
    void takenOver();
    void brokerChanged();
    void controllersChanged();

private:
    QString topic(const QString &id, const char *leaf) const;
    QString bridgeTopic() const;
    QString homeAssistantStatusTopic() const;
    void connected();
    void received(const QString &topic, const QByteArray &payload, bool retained);
    void publishAll();
    void complain(const QString &topic, const QString &error);
    void complainLater(const QString &topic);
    QString discoveryPattern() const;
    bool sweep(const QString &topic, const QByteArray &payload, bool retained);
    bool isOurs(const QByteArray &config) const;
    void publishState(ControllerLink *link);
    void publishAvailability(ControllerLink *link);
    void publishDiscovery(ControllerLink *link);
    QString nodeId(ControllerLink *link) const;
    QJsonObject entity(ControllerLink *link, const char *component, const char *object) const;

    Options m_options;
    MqttClient m_client;
    QList<ControllerLink *> m_links;
    QSet<QString> m_discoveryTopics; // the configurations this bridge publishes
    bool m_sweeping = false;
    // Bad commands are told at most once a second per set topic; the
    // topics are our controllers' and the fleet's, so the table is small.
    struct Complaints
    {
        QElapsedTimer lastTold;
        int held = 0;
    };
    QHash<QString, Complaints> m_complaints;
};

} // namespace OrvaMqtt

#endif // BRIDGE_H
