// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef MQTTCLIENT_H
#define MQTTCLIENT_H

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <mosquitto.h>

class QSocketNotifier;

namespace OrvaMqtt {

struct BrokerSettings
{
    QString host;
    int port = 1883;
    bool tls = false;
    QString caFile; // empty: the system's certificates
    QString certFile; // the client's own certificate and key, both or neither
    QString keyFile;
    QString username;
    QByteArray password;
    QString clientId;
    QString willTopic; // "offline" is published there when the connection is lost
};

// A user property of MQTT 5: name and value.
using UserProperty = QPair<QByteArray, QByteArray>;

// A libmosquitto client driven by the Qt event loop: its socket in socket
// notifiers (the write side only while the library has something to send)
// and its keep-alive on one timer. An unreachable broker is tried again
// after 1 s, doubling to 30 s. It speaks MQTT 5, so that it can tell the
// broker the largest packet it takes and hear why the broker ends a session.
class MqttClient : public QObject
{
    Q_OBJECT

public:
    explicit MqttClient(const BrokerSettings &settings, QObject *parent = nullptr);
    ~MqttClient() override;

    bool setUp(QString *error);
    void start();
    bool isConnected() const { return m_connected; }
    // `property`, if named: a user property (name, value) the message
    // carries, so that whoever reads it knows where it comes from.
    void publish(const QString &topic, const QByteArray &payload, bool retain,
                 const UserProperty &property = {});
    void subscribe(const QString &pattern);
    void unsubscribe(const QString &pattern);
    // Sends what is queued and a DISCONNECT, so the broker keeps the will.
    void finish();

signals:
    void connected();
    // The connection that was up is gone; attempts to reconnect follow.
    void disconnected();
    void refused(const QString &reason);
    // Another client connected with our client id and took the session;
    // the client stays disconnected.
    void takenOver();
    // `retained`: kept by the broker from before we subscribed;
    // `properties`: the user properties it carries.
    void message(const QString &topic, const QByteArray &payload, bool retained,
                 const QList<UserProperty> &properties);

private:
    static void onConnect(mosquitto *, void *self, int rc, int flags, const mosquitto_property *);
    static void onDisconnect(mosquitto *, void *self, int rc, const mosquitto_property *);
    static void onMessage(mosquitto *, void *self, const mosquitto_message *message,
                          const mosquitto_property *properties);
    static void onUnsubscribe(mosquitto *, void *self, int mid);
    static void onLog(mosquitto *, void *self, int level, const char *text);

    int setUpTls();
    void attempt();
    void lost(const QString &reason);
    void checkSession();
    void sessionCheckMessage(const mosquitto_message *message,
                             const mosquitto_property *properties);
    void endSessionCheck();
    void becomeConnected();
    void watchSocket();
    static void acknowledgeNow(int fd);
    void unwatchSocket();
    void updateWriteNotifier();
    void check(int rc);
    bool pump(short events);
    QString address() const;

    BrokerSettings m_settings;
    mosquitto *m_mosq = nullptr;
    QSocketNotifier *m_readNotifier = nullptr;
    QSocketNotifier *m_writeNotifier = nullptr;
    QTimer m_keepAliveTimer;
    QTimer m_retryTimer;
    int m_retryDelay = 1;
    int m_unacknowledged = 0; // QoS 1 messages the broker has not acknowledged
    bool m_connected = false;
    bool m_wasConnected = false; // since the start of the program
    QByteArray m_instance; // marks what this process publishes on the will topic
    int m_checkMid = -1; // the session check's UNSUBSCRIBE; -1: no check running
    bool m_otherInstance = false; // the check saw another process's availability
    QString m_reported; // the failure last printed; empty while connected
    QStringList m_causes; // what the library logged since the attempt began
    bool m_finished = false;
};

} // namespace OrvaMqtt

#endif // MQTTCLIENT_H
