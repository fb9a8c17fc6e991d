// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef FORGETBRIDGE_H
#define FORGETBRIDGE_H

#include "holders.h"
#include "mqttclient.h"
#include "options.h"

#include <QByteArray>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QTimer>

namespace OrvaMqtt {

// What forgetting the bridge `clientId` of `topicPrefix` empties.
struct ForgetPlan
{
    QStringList topics; // retained topics to empty, the record last
    QStringList kept; // its controllers that another bridge serves now
    QString refusal; // why nothing is emptied; empty when the plan holds
};

// The plan from the bridge's record as retained on the broker, whether the
// bridge is online, and who serves its controllers now: a controller that
// another bridge serves online shares its topics with that bridge, and is
// left to it. What the record names is anyone's word, so only topics that
// the bridge could have published are emptied.
ForgetPlan planForget(const QByteArray &record, bool online, const Holders &holders,
                      const QString &discoveryPrefix, const QString &topicPrefix,
                      const QString &clientId);

// orva-mqtt --forget-bridge: empties, once, what a bridge of an earlier
// --client-id or --topic-prefix left on the broker, so that Home Assistant
// removes its devices. It connects with a client id of its own and no
// will, reads the record, the availabilities and then a message of its
// own, which the broker delivers after everything retained.
class BridgeForgetter : public QObject
{
    Q_OBJECT

public:
    explicit BridgeForgetter(const Options &options, QObject *parent = nullptr);

    bool start(QString *error);

signals:
    // The exit status.
    void finished(int status);

private:
    void connected();
    void received(const QString &topic, const QByteArray &payload, bool retained,
                  const QList<UserProperty> &properties);
    void forget();
    void end(int status);
    QString bridgeTopic(const QString &clientId, const char *leaf) const;

    Options m_options;
    QString m_forgotten; // the client id of the bridge to forget
    MqttClient m_client;
    Holders m_holders;
    QByteArray m_record;
    QSet<QString> m_recordedIds;
    bool m_online = false;
    QString m_marker;
    QTimer m_deadline;
};

} // namespace OrvaMqtt

#endif // FORGETBRIDGE_H
