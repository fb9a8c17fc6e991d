// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef MQTTCLIENT_H
#define MQTTCLIENT_H

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <mosquitto.h>

class QSocketNotifier;

namespace OrvaMqtt {

// A user property of MQTT 5: name and value.
using UserProperty = QPair<QByteArray, QByteArray>;

// What the broker publishes, retained, for us when the connection is lost.
struct Will
{
    QString topic; // empty: no will
    QByteArray payload;
    // Its user properties, asked for before each attempt to connect.
    std::function<QList<UserProperty>()> properties;
    // Asked on each reconnection, before the client counts as connected,
    // of the message retained on the will's topic: whether it shows that
    // another client took our session meanwhile. Unset: nothing is read.
    std::function<bool(const QList<UserProperty> &)> takenBy;
};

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
    Will will;
    int firstRetryMs = 1000; // the first wait to reconnect; it doubles up to 30 s
    // The largest payload the client takes; the broker drops larger
    // publishes instead of handing them over. 0: no limit of ours.
    int maxPayloadSize = 0;
};

// Where a code that libmosquitto or the broker gives comes from: the same
// number means one thing from a request and another from the socket.
enum class MqttStep {
    Request, // the return of a publish, subscribe or unsubscribe
    Traffic, // the return of a connect or of a read, write or keep-alive step
    ConnectAnswer, // the reason code of the broker's CONNACK
    Disconnect, // the code of the disconnect callback
};

// What a failure means for the connection.
enum class MqttFailure {
    None, // no failure
    Request, // this one request failed; the connection is fine
    Connection, // the connection is gone: connect again after a back-off
    Refusal, // the broker refuses us for good: trying again would not help
    TakenOver, // another client took our session
};

// What the client makes of a code: the one place that tells a request that
// failed from a connection that is gone.
MqttFailure sortFailure(MqttStep step, int code);

// A libmosquitto client driven by the Qt event loop: its socket in socket
// notifiers (the write side only while the library has something to send)
// and its keep-alive on one timer. An unreachable broker is tried again
// after 1 s, doubling to 30 s. It speaks MQTT 5, so that it can tell the
// broker the largest packet it takes, hear why the broker ends a session
// and publish at the highest QoS the broker allows, up to 1.
class MqttClient : public QObject
{
    Q_OBJECT

public:
    explicit MqttClient(const BrokerSettings &settings, QObject *parent = nullptr);
    ~MqttClient() override;

    bool setUp(QString *error);
    void start();
    bool isConnected() const { return m_state == State::Connected; }
    // `properties`: what the message carries beside its payload, so that
    // whoever reads it knows where it comes from.
    void publish(const QString &topic, const QByteArray &payload, bool retain,
                 const QList<UserProperty> &properties = {});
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
    // The connection's life. Only Connected takes requests.
    enum class State {
        Idle, // not started
        Connecting, // the CONNECT is out, the CONNACK awaited
        CheckingSession, // reconnected: reading who held the session meanwhile
        Connected,
        WaitingToRetry, // the connection failed or was lost; the retry timer runs
        Finished, // finish(), a refusal or a take-over: nothing follows
    };

    static void onConnect(mosquitto *, void *self, int rc, int flags,
                          const mosquitto_property *properties);
    static void onDisconnect(mosquitto *, void *self, int rc, const mosquitto_property *);
    static void onMessage(mosquitto *, void *self, const mosquitto_message *message,
                          const mosquitto_property *properties);
    static void onUnsubscribe(mosquitto *, void *self, int mid);
    static void onPublish(mosquitto *, void *self, int mid);
    static void onLog(mosquitto *, void *self, int level, const char *text);

    int setUpTls();
    int setWill();
    void attempt();
    void answered(int rc, const mosquitto_property *properties);
    void actOnResult(MqttStep step, int code, const QString &request = QString());
    void connectionLost(const QString &reason);
    void giveUp();
    void checkSession();
    void sessionCheckMessage(const mosquitto_message *message,
                             const mosquitto_property *properties);
    void endSessionCheck();
    void becomeConnected();
    void watchSocket();
    static void acknowledgeNow(int fd);
    void unwatchSocket();
    void updateWriteNotifier();
    bool pump(short events);
    QString address() const;

    BrokerSettings m_settings;
    mosquitto *m_mosq = nullptr;
    State m_state = State::Idle;
    QSocketNotifier *m_readNotifier = nullptr;
    QSocketNotifier *m_writeNotifier = nullptr;
    QTimer m_keepAliveTimer;
    QTimer m_retryTimer;
    int m_retryDelayMs;
    int m_qos = 1; // what we publish and subscribe at: 1, or 0 where the broker allows no more
    int m_willQos = 1;
    int m_unacknowledged
            = 0; // publishes the broker has not acknowledged or, at QoS 0, not been sent
    bool m_everConnected = false; // only a reconnection checks the session
    int m_checkMid = -1; // the session check's UNSUBSCRIBE
    bool m_otherInstance = false; // the check found the session taken
    QString m_reported; // the failure last printed; empty while connected
    QStringList m_causes; // what the library logged since the attempt began
    QSet<QString> m_failedRequests; // told once per connection
};

} // namespace OrvaMqtt

#endif // MQTTCLIENT_H
