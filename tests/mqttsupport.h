// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef MQTTSUPPORT_H
#define MQTTSUPPORT_H

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <functional>

#include "orvaprotocol.h"

class SimulatorProcess;

struct mosquitto;

// What the tests of orva-mqtt share: a real mosquitto broker on a loopback
// port and a client of the test's own on it.

// Binds a loopback socket to `port` (0: any free one) and returns the port,
// or connects to it; -1 on failure.
int loopback(int port, bool connectToIt);

// The broker, with a configuration of our own. As root, mosquitto would
// switch to its own user unless told otherwise.
class Broker
{
public:
    // "@DIR" in `extraConfig` stands for the broker's directory.
    explicit Broker(const QString &extraConfig = QString());
    ~Broker() { stop(); }

    QString dir() const { return m_dir.path(); }
    int port() const { return m_port; }
    QString url() const { return QStringLiteral("mqtt://127.0.0.1:%1").arg(m_port); }

    bool start();
    // Hard, as a crash would: nothing retained survives. `saving`: as a
    // service manager stops it, so that a broker with persistence writes
    // its database.
    void stop(bool saving = false);
    // What the broker has logged so far: each connection, each session that
    // a client took over, and what else a log_type adds.
    QString log();

private:
    QTemporaryDir m_dir;
    QString m_config;
    int m_port = 0;
    QProcess m_process;
    QByteArray m_log;
};

// A client of the test's own on the broker, subscribed to everything.
class Peer
{
public:
    struct Message
    {
        QString topic;
        QByteArray payload;
    };

    explicit Peer(int port);
    ~Peer();

    bool isReady() const { return m_subscribed; }

    void publish(const QString &topic, const QByteArray &payload, bool retain = false);
    int size();
    QList<QByteArray> payloads(const QString &topic, int from = 0);

    // The first payload on `topic` from message `from` on that `accept`
    // takes; empty after the time-out.
    QByteArray waitFor(const QString &topic, int from = 0,
                       const std::function<bool(const QByteArray &)> &accept = {},
                       int timeoutMs = 5000);
    QByteArray waitFor(const QString &topic, int from, const QByteArray &payload,
                       int timeoutMs = 5000);

private:
    mosquitto *m_mosq = nullptr;
    QMutex m_mutex;
    QList<Message> m_messages;
    bool m_subscribed = false;
};

QJsonObject jsonObject(const QByteArray &payload);

// Runs openssl with `arguments` (split at spaces) in `dir`; false, with its
// output as a warning, when it fails.
bool openssl(const QString &dir, const QString &arguments);

// A CA named `name` in `dir`: name.key and name.pem.
bool makeCa(const QString &dir, const QString &name);

// The options that shorten the bridge's paces (the save interval, the
// reopen delay, the complaint window, Identify, the first reconnection to
// the broker), so that a row waits milliseconds where a user waits seconds;
// the paces named in `shipping`, by option name ("save-interval-ms"), keep
// the value that ships. A row that checks a shipped value names it.
QStringList shortPaces(const QStringList &shipping = {});
// The short value of the pace `name` ("save-interval-ms").
int shortPaceMs(const QString &name);

// The client id orva-mqtt takes by default with the default topic prefix,
// as its --help tells; it also names this host in the bridge's record.
QString defaultClientId();

// The record of a SET_CFG frame as the device's log shows it.
Orva::Config recordOf(const QString &frame);

// The fixture of the tests that run orva-mqtt, the built program: one broker
// for the test case, and for each test function a peer, virtual devices
// linked as "stage1", "stage2"... in a directory of the test, and the
// bridge. Every test function uses topic prefixes of its own, since the
// broker keeps what earlier ones retained.
class BridgeTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds these by name in every test case made from the fixture;
    // one that needs more at its end declares its own cleanup().
    void initTestCase() { startBroker(); }
    void cleanupTestCase() { stopBroker(); }
    void init() { beginRun(); }
    void cleanup() { endRun(); }

protected:
    void startBroker();
    void stopBroker();
    void beginRun();
    void endRun();

    // Each device with `config` as its record.
    void startDevices(int count, const QString &config = QStringLiteral("00000000FF030001"));
    // The bridge on this run's broker, prefixes and client id, with a --port
    // for each device and the short paces but those in `shipping`.
    void startBridge(const QStringList &extra = {}, const QStringList &shipping = {});
    QString topic(const QString &rest) const { return m_prefix + QLatin1Char('/') + rest; }
    QString bridgeAvailability() const;
    // Waits for the device's first frames (the bridge's GET_CFG) and the
    // controller's retained state.
    QByteArray waitForStart(int device = 0);
    // The frames after the GET_CFG of the start.
    QStringList framesAfterStart(int device, int count);
    // What had reached a controller when a marker did: see waitForMarker().
    struct Marked
    {
        bool seen = false; // the marker came through in time
        QStringList frames; // the device's from its first, the marker's left out
        QList<QByteArray> states; // on its state topic from the mark, the marker's left out
    };
    // Shows that nothing asked of controller `device` before is still to
    // come once its fade or flash, if any, is over: the bridge runs a
    // controller's jobs in order and publishes in order, so a read sent now
    // reaches the device after every frame asked for before, and its state
    // the peer after every state. The device answers that read with a status
    // byte of its own, so that its state is one no earlier job can have
    // published.
    Marked waitForMarker(int mark, int device = 0);
    // Everything the bridge wrote on standard error so far.
    QString bridgeErrors();
    void sendSignal(int signal);
    // orva-mqtt started with `arguments` tells `message` on standard error,
    // exits 2 and contacts nobody.
    void expectUsageError(const QStringList &arguments, const QString &message);

    Broker *m_broker = nullptr;
    Peer *m_peer = nullptr;
    QList<SimulatorProcess *> m_devices;
    QTemporaryDir m_links;
    QProcess m_bridge;
    QByteArray m_errors;
    QString m_prefix;
    QString m_discoveryPrefix;
    QString m_clientId;
    int m_run = 0;
};

#endif // MQTTSUPPORT_H
