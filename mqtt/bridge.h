// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef BRIDGE_H
#define BRIDGE_H

#include "complaintlimiter.h"
#include "bridgedcontroller.h"
#include "discovery.h"
#include "holders.h"
#include "mqttclient.h"
#include "options.h"
#include "portmatch.h"
#include "portwatcher.h"
#include "sessionmark.h"
#include "sweepplan.h"

#include <QElapsedTimer>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QSerialPortInfo>

#include <functional>

namespace OrvaMqtt {

// The topics: commands from the set topics to the controllers, and their
// state, availability and discovery back to the broker. The controllers are
// those the ports name now, followed as ports come and go, plus those the
// bridge recorded on the broker before, which stay (offline) until they come
// back or are forgotten.
class Bridge : public QObject
{
    Q_OBJECT

public:
    explicit Bridge(const Options &options, QObject *parent = nullptr);

    // Looks at the ports once and starts connecting to the broker.
    bool start(QString *error);
    // Ends what the controllers were doing (see BridgedController::finish),
    // waiting for their last exchanges; then publishes "offline" for every
    // controller and the bridge, disconnects and closes the ports.
    void stop();

    int controllerCount() const { return int(m_controllers.size()); }
    int onlineControllers() const;
    bool isBrokerConnected() const { return m_client.isConnected(); }
    QString brokerAddress() const;

signals:
    void refused(const QString &reason);
    void takenOver();
    void brokerChanged();
    // A controller appeared, was forgotten or changed its availability.
    void controllersChanged();

private:
    // What the bridge publishes for one controller, as recorded on the
    // broker: the port option that named it and its discovery topics.
    struct Record
    {
        QString givenAs;
        QStringList configs;
    };

    BrokerSettings markedSettings(const BrokerSettings &broker);
    BridgedController *addController(const QString &id, const QString &givenAs);
    BridgedController *controllerById(const QString &id) const;
    void followPorts();
    QStringList portsOf(const PortOption &option, const QList<QSerialPortInfo> &infos) const;
    void forget(BridgedController *controller);
    void empty(const QString &id, const QStringList &configs);
    void finishControllers();
    QString recordTopic() const;
    void endSweep();
    QStringList givenPorts() const;
    SweepState sweepState(const RecordRead &record) const;
    void publishRecords();
    QString topic(const QString &id, const char *leaf) const;
    QString bridgeTopic() const;
    QString homeAssistantStatusTopic() const;
    void connected();
    void received(const QString &topic, const QByteArray &payload, bool retained,
                  const QList<UserProperty> &properties);
    bool followAvailability(const QString &topic, const QByteArray &payload,
                            const QList<UserProperty> &properties);
    bool withholds(const BridgedController *controller);
    void publishController(BridgedController *controller);
    void publishAll();
    void complain(const QString &topic, const QString &error);
    void refuseOffline(BridgedController *controller);
    void tellLimited(const QString &key, const std::function<void()> &tell,
                     const std::function<void(int held)> &rest);
    void removeConfig(const QString &config);
    bool sweep(const QString &topic, const QByteArray &payload, bool retained);
    void publishState(BridgedController *controller);
    void publishAvailability(BridgedController *controller);
    void publishDiscovery(BridgedController *controller);
    void publishDiagnostics(BridgedController *controller);
    void publishBridge();
    void publishBridgeDiagnostics();
    DiscoveryNames discoveryNames(const QString &controllerId) const;

    Options m_options;
    SessionMark m_session; // on our availability, and so on our will
    MqttClient m_client;
    PortWatcher m_watcher;
    QList<BridgedController *> m_controllers;
    QHash<QString, Record> m_records; // by controller ID
    QStringList m_bridgeConfigs; // the discovery topics of the bridge's own device
    int m_publishedOnline = -1; // the controllers online last told, -1: none since connecting
    QSet<QString> m_forgottenDevices; // where a controller was forgotten while its port was there
    QSet<QString> m_clashes; // ports already reported for giving a topic taken
    QSet<QString>
            m_forgottenIds; // since the connection, so that the sweep does not bring them back
    QByteArray m_recorded; // the records of the last run, read while sweeping
    QSet<QString> m_recordedIds; // the controllers in m_recorded
    // A controller whose port is not here while another bridge serves it
    // online has moved there: its retained topics are that bridge's until
    // its port appears here. What the holders are is known once the sweep,
    // which reads their retained availability, ends.
    Holders m_holders;
    QSet<QString> m_withheld; // IDs whose topics were left alone
    // What the bridge knows of the broker: nothing while disconnected;
    // while sweeping, it reads its record and who holds which controller;
    // serving, it knows the holders and publishes.
    enum class Phase { Disconnected, Sweeping, Serving };
    Phase m_phase = Phase::Disconnected;
    bool m_stopping = false; // nothing new is taken on the way out
    // Bad commands and commands to an offline controller are told at most
    // once a window per set topic or controller: ours and the fleet's, so
    // the table is small.
    ComplaintLimiter m_complaints;
    QElapsedTimer m_clock; // the limiter's time
};

} // namespace OrvaMqtt

#endif // BRIDGE_H
