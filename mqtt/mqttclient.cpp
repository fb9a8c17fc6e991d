// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "mqttclient.h"

#include "commands.h"
#include "messages.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <mosquitto.h>
#include <mqtt_protocol.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

namespace OrvaMqtt {

namespace {

constexpr int keepAliveSeconds = 60;
constexpr int maxRetryDelay = 30;
constexpr int finishTimeoutMs = 2000;
// The largest packet the broker may send us: a command of the largest size
// the bridge takes, with room for its topic and the headers. The broker
// drops what is larger instead of handing it over, so a huge publish never
// reaches our memory.
constexpr int maxPacketSize = maxPayloadSize + 6 * 1024;
// What the library logs about one failed attempt: a line or two of OpenSSL.
constexpr int maxCauses = 4;
// The user property that names the process behind an availability message.
constexpr char instanceProperty[] = "orva-mqtt-instance";

QString errorText(int rc)
{
    if (rc == MOSQ_ERR_ERRNO)
        return QString::fromLocal8Bit(strerror(errno));
    return QString::fromUtf8(mosquitto_strerror(rc));
}

// The disconnect callback gives either the library's error code or, when
// the broker sent a DISCONNECT, an MQTT 5 reason code; those start at 0x80.
QString disconnectText(int rc)
{
    if (rc >= MQTT_RC_UNSPECIFIED)
        return QString::fromUtf8(mosquitto_reason_string(rc));
    return errorText(rc);
}

} // namespace

MqttClient::MqttClient(const BrokerSettings &settings, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
{
    mosquitto_lib_init();
    // The library sends a PINGREQ once the connection has been quiet for the
    // keep-alive; looking a few times per period is early enough.
    m_keepAliveTimer.setInterval(keepAliveSeconds * 1000 / 4);
    connect(&m_keepAliveTimer, &QTimer::timeout, this, [this] {
        check(mosquitto_loop_misc(m_mosq));
        updateWriteNotifier();
    });
    m_retryTimer.setSingleShot(true);
    connect(&m_retryTimer, &QTimer::timeout, this, &MqttClient::attempt);
}

MqttClient::~MqttClient()
{
    unwatchSocket();
    if (m_mosq)
        mosquitto_destroy(m_mosq);
    mosquitto_lib_cleanup();
}

bool MqttClient::setUp(QString *error)
{
    m_mosq = mosquitto_new(m_settings.clientId.toUtf8().constData(), true, this);
    if (!m_mosq) {
        *error = tr("cannot make an MQTT client: %1").arg(errorText(MOSQ_ERR_ERRNO));
        return false;
    }
    mosquitto_int_option(m_mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
    mosquitto_connect_v5_callback_set(m_mosq, &MqttClient::onConnect);
    mosquitto_disconnect_v5_callback_set(m_mosq, &MqttClient::onDisconnect);
    mosquitto_message_v5_callback_set(m_mosq, &MqttClient::onMessage);
    mosquitto_unsubscribe_callback_set(m_mosq, &MqttClient::onUnsubscribe);
    mosquitto_log_callback_set(m_mosq, &MqttClient::onLog);
    mosquitto_publish_callback_set(m_mosq, [](mosquitto *, void *self, int) {
        --static_cast<MqttClient *>(self)->m_unacknowledged;
    });
    m_instance = QByteArray::number(QRandomGenerator::system()->generate64(), 16);
    mosquitto_property *willProperties = nullptr;
    mosquitto_property_add_string_pair(&willProperties, MQTT_PROP_USER_PROPERTY, instanceProperty,
                                       m_instance.constData());
    int rc = mosquitto_will_set_v5(m_mosq, m_settings.willTopic.toUtf8().constData(), 7, "offline",
                                   1, true, willProperties);
    if (rc != MOSQ_ERR_SUCCESS)
        mosquitto_property_free_all(&willProperties);
    if (rc == MOSQ_ERR_SUCCESS && !m_settings.username.isEmpty()) {
        rc = mosquitto_username_pw_set(
                m_mosq, m_settings.username.toUtf8().constData(),
                m_settings.password.isNull() ? nullptr : m_settings.password.constData());
    }
    if (rc == MOSQ_ERR_SUCCESS && m_settings.tls)
        rc = setUpTls();
    if (rc != MOSQ_ERR_SUCCESS) {
        *error = tr("cannot set up the MQTT client: %1").arg(errorText(rc));
        return false;
    }
    return true;
}

int MqttClient::setUpTls()
{
    const QByteArray ca = m_settings.caFile.toLocal8Bit();
    const QByteArray cert = m_settings.certFile.toLocal8Bit();
    const QByteArray key = m_settings.keyFile.toLocal8Bit();
    if (ca.isEmpty()) {
        const int rc = mosquitto_int_option(m_mosq, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
        if (rc != MOSQ_ERR_SUCCESS || cert.isEmpty())
            return rc;
    }
    // mosquitto_tls_set wants a CA file or directory even where the system's
    // CAs are used: the directory is the system's.
    return mosquitto_tls_set(m_mosq, ca.isEmpty() ? nullptr : ca.constData(),
                             ca.isEmpty() ? "/etc/ssl/certs" : nullptr,
                             cert.isEmpty() ? nullptr : cert.constData(),
                             key.isEmpty() ? nullptr : key.constData(), nullptr);
}

QString MqttClient::address() const
{
    return QStringLiteral("%1:%2").arg(m_settings.host).arg(m_settings.port);
}

void MqttClient::start()
{
    attempt();
}

// The TCP connection is made here; the broker's CONNACK arrives through the
// socket and ends in onConnect.
void MqttClient::attempt()
{
    m_causes.clear();
    mosquitto_property *properties = nullptr;
    mosquitto_property_add_int32(&properties, MQTT_PROP_MAXIMUM_PACKET_SIZE, maxPacketSize);
    const int rc
            = mosquitto_connect_bind_v5(m_mosq, m_settings.host.toUtf8().constData(),
                                        m_settings.port, keepAliveSeconds, nullptr, properties);
    mosquitto_property_free_all(&properties);
    if (rc != MOSQ_ERR_SUCCESS) {
        lost(errorText(rc));
        return;
    }
    watchSocket();
    updateWriteNotifier();
}

// Reported once per change of state: the retries that fail the same way
// are silent. The library's own words on the failure (OpenSSL's reason for
// a TLS error) go with the reason.
void MqttClient::lost(const QString &reason)
{
    unwatchSocket();
    const bool wasConnected = m_connected;
    m_connected = false;
    m_unacknowledged = 0;
    m_checkMid = -1;
    if (m_finished)
        return;
    QString failure = reason;
    if (!m_causes.isEmpty()) {
        if (failure.endsWith(QLatin1Char('.')))
            failure.chop(1);
        failure += QStringLiteral(" (%1)").arg(m_causes.join(QStringLiteral("; ")));
    }
    m_causes.clear();
    if (wasConnected) {
        printMessage(tr("lost the broker %1: %2; reconnecting").arg(address(), failure));
        m_retryDelay = 1;
        emit disconnected();
    } else if (failure != m_reported) {
        printMessage(tr("cannot reach the broker %1: %2; retrying").arg(address(), failure));
    }
    m_reported = failure;
    m_retryTimer.start(m_retryDelay * 1000);
    m_retryDelay = qMin(m_retryDelay * 2, maxRetryDelay);
}

void MqttClient::watchSocket()
{
    unwatchSocket();
    const int fd = mosquitto_socket(m_mosq);
    if (fd < 0)
        return;
    m_readNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, [this, fd] {
        check(mosquitto_loop_read(m_mosq, 1));
        acknowledgeNow(fd);
        updateWriteNotifier();
    });
    m_writeNotifier = new QSocketNotifier(fd, QSocketNotifier::Write, this);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, [this] {
        check(mosquitto_loop_write(m_mosq, 1));
        updateWriteNotifier();
    });
    m_keepAliveTimer.start();
}

// The kernel holds back the TCP acknowledgement of what we read for up to
// 40 ms, hoping to send it with data; the broker, which by default waits
// for it before it sends a small packet after another (Nagle), would hold
// the next command that long. The setting lasts until the next read only.
void MqttClient::acknowledgeNow(int fd)
{
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
}

// Called from the notifiers' own handlers too, so they go later.
void MqttClient::unwatchSocket()
{
    for (QSocketNotifier *notifier : { m_readNotifier, m_writeNotifier }) {
        if (notifier) {
            notifier->setEnabled(false);
            notifier->deleteLater();
        }
    }
    m_readNotifier = nullptr;
    m_writeNotifier = nullptr;
    m_keepAliveTimer.stop();
}

void MqttClient::updateWriteNotifier()
{
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(mosquitto_want_write(m_mosq));
}

void MqttClient::check(int rc)
{
    if (rc != MOSQ_ERR_SUCCESS && (m_readNotifier || m_connected))
        lost(errorText(rc));
}

void MqttClient::onConnect(mosquitto *, void *self, int rc, int, const mosquitto_property *)
{
    auto *client = static_cast<MqttClient *>(self);
    // Trying again would only be refused again.
    if (rc == MQTT_RC_BAD_USERNAME_OR_PASSWORD || rc == MQTT_RC_NOT_AUTHORIZED) {
        client->m_finished = true;
        emit client->refused(QString::fromUtf8(mosquitto_reason_string(rc)));
        return;
    }
    if (rc != MQTT_RC_SUCCESS) {
        mosquitto_disconnect(client->m_mosq);
        client->lost(QString::fromUtf8(mosquitto_reason_string(rc)));
        return;
    }
    if (client->m_wasConnected)
        client->checkSession();
    else
        client->becomeConnected();
}

void MqttClient::becomeConnected()
{
    m_connected = true;
    m_wasConnected = true;
    m_unacknowledged = 0;
    m_retryDelay = 1;
    m_reported.clear();
    m_causes.clear();
    printMessage(tr("connected to the broker %1").arg(address()));
    emit connected();
}

// A broker that does not send "session taken over" (mosquitto 2.0.11 just
// closes the connection) leaves one sign of another client with our id:
// while we were away, the availability on our will topic was published by
// another process, as its "online" or as its will when we took the session
// back just now. The retained message comes right after the SUBSCRIBE's
// acknowledgement, and before that of the UNSUBSCRIBE that follows it.
// Only a reconnection is checked: the first connection may well find what
// an earlier run of the bridge left.
void MqttClient::checkSession()
{
    m_otherInstance = false;
    const QByteArray topic = m_settings.willTopic.toUtf8();
    int rc = mosquitto_subscribe(m_mosq, nullptr, topic.constData(), 0);
    if (rc == MOSQ_ERR_SUCCESS)
        rc = mosquitto_unsubscribe(m_mosq, &m_checkMid, topic.constData());
    if (rc != MOSQ_ERR_SUCCESS) {
        m_checkMid = -1;
        lost(errorText(rc));
    }
}

// Runs outside the library's callbacks, so that the DISCONNECT goes out at
// once: a clean one, which leaves the other client's availability alone.
void MqttClient::endSessionCheck()
{
    if (m_checkMid < 0)
        return; // the connection was lost meanwhile
    m_checkMid = -1;
    if (!m_otherInstance) {
        becomeConnected();
        return;
    }
    m_finished = true;
    mosquitto_disconnect(m_mosq);
    unwatchSocket();
    emit takenOver();
}

void MqttClient::onUnsubscribe(mosquitto *, void *self, int mid)
{
    auto *client = static_cast<MqttClient *>(self);
    if (mid == client->m_checkMid)
        QMetaObject::invokeMethod(client, &MqttClient::endSessionCheck, Qt::QueuedConnection);
}

// Two clients with one id take the session from each other as fast as they
// reconnect; the one that was there first gives way for good.
void MqttClient::onDisconnect(mosquitto *, void *self, int rc, const mosquitto_property *)
{
    auto *client = static_cast<MqttClient *>(self);
    if (rc == MQTT_RC_SESSION_TAKEN_OVER && !client->m_finished) {
        client->m_finished = true;
        client->unwatchSocket();
        client->m_connected = false;
        emit client->takenOver();
        return;
    }
    if (rc != MQTT_RC_NORMAL_DISCONNECTION)
        client->lost(disconnectText(rc));
}

// A broker that ignores our maximum packet size still costs no more than
// the packet: a payload larger than the packets we take is dropped before
// it is copied. Smaller ones go to the checks of a command, which tell what
// is too large and publish the state again.
void MqttClient::onMessage(mosquitto *, void *self, const mosquitto_message *message,
                           const mosquitto_property *properties)
{
    auto *client = static_cast<MqttClient *>(self);
    if (client->m_checkMid >= 0) {
        client->sessionCheckMessage(message, properties);
        return;
    }
    if (message->payloadlen > maxPacketSize) {
        printMessage(QStringLiteral("%1: %2").arg(
                QString::fromUtf8(message->topic),
                Texts::tr("payload of %1 bytes is over the limit of %2")
                        .arg(message->payloadlen)
                        .arg(maxPayloadSize)));
        return;
    }
    QList<UserProperty> userProperties;
    char *name = nullptr;
    char *value = nullptr;
    const mosquitto_property *property = mosquitto_property_read_string_pair(
            properties, MQTT_PROP_USER_PROPERTY, &name, &value, false);
    while (property) {
        userProperties.append({ QByteArray(name), QByteArray(value) });
        free(name);
        free(value);
        property = mosquitto_property_read_string_pair(property, MQTT_PROP_USER_PROPERTY, &name,
                                                       &value, true);
    }
    emit client->message(
            QString::fromUtf8(message->topic),
            QByteArray(static_cast<const char *>(message->payload), message->payloadlen),
            message->retain, userProperties);
}

void MqttClient::sessionCheckMessage(const mosquitto_message *message,
                                     const mosquitto_property *properties)
{
    if (m_settings.willTopic != QString::fromUtf8(message->topic))
        return;
    char *name = nullptr;
    char *value = nullptr;
    if (mosquitto_property_read_string_pair(properties, MQTT_PROP_USER_PROPERTY, &name, &value,
                                            false)
        && qstrcmp(name, instanceProperty) == 0 && m_instance != value)
        m_otherInstance = true;
    free(name);
    free(value);
}

// The library's errors and warnings say what its return codes do not: why a
// TLS handshake failed, for one. They are kept for the failure they explain
// and printed with it, once; its other levels are noise.
void MqttClient::onLog(mosquitto *, void *self, int level, const char *text)
{
    auto *client = static_cast<MqttClient *>(self);
    if (!(level & (MOSQ_LOG_ERR | MOSQ_LOG_WARNING)) || client->m_causes.size() >= maxCauses)
        return;
    QString cause = QString::fromUtf8(text).trimmed();
    if (cause.startsWith(QLatin1String("Error: ")))
        cause.remove(0, 7);
    if (cause.endsWith(QLatin1Char('.')))
        cause.chop(1);
    if (!client->m_causes.contains(cause))
        client->m_causes.append(cause);
}

void MqttClient::publish(const QString &topic, const QByteArray &payload, bool retain,
                         const UserProperty &property)
{
    if (!m_connected)
        return;
    mosquitto_property *properties = nullptr;
    if (topic == m_settings.willTopic)
        mosquitto_property_add_string_pair(&properties, MQTT_PROP_USER_PROPERTY, instanceProperty,
                                           m_instance.constData());
    if (!property.first.isEmpty())
        mosquitto_property_add_string_pair(&properties, MQTT_PROP_USER_PROPERTY,
                                           property.first.constData(), property.second.constData());
    const int rc = mosquitto_publish_v5(m_mosq, nullptr, topic.toUtf8().constData(), payload.size(),
                                        payload.constData(), 1, retain, properties);
    mosquitto_property_free_all(&properties);
    if (rc == MOSQ_ERR_SUCCESS)
        ++m_unacknowledged;
    check(rc);
    updateWriteNotifier();
}

void MqttClient::subscribe(const QString &pattern)
{
    check(mosquitto_subscribe(m_mosq, nullptr, pattern.toUtf8().constData(), 1));
    updateWriteNotifier();
}

void MqttClient::unsubscribe(const QString &pattern)
{
    check(mosquitto_unsubscribe(m_mosq, nullptr, pattern.toUtf8().constData()));
    updateWriteNotifier();
}

// Closing a socket with unread acknowledgements in it resets the connection,
// and the broker would then publish the will: so the acknowledgements of
// what was published are awaited before the DISCONNECT.
void MqttClient::finish()
{
    m_retryTimer.stop();
    QElapsedTimer timer;
    timer.start();
    while (m_connected && (m_unacknowledged > 0 || mosquitto_want_write(m_mosq))
           && !timer.hasExpired(finishTimeoutMs)) {
        if (!pump(POLLIN | (mosquitto_want_write(m_mosq) ? POLLOUT : 0)))
            break;
    }
    m_finished = true;
    if (m_connected) {
        mosquitto_disconnect(m_mosq);
        while (mosquitto_want_write(m_mosq) && !timer.hasExpired(finishTimeoutMs) && pump(POLLOUT))
            ;
    }
    unwatchSocket();
    m_connected = false;
}

// One step of the socket outside the event loop.
bool MqttClient::pump(short events)
{
    pollfd fd = { mosquitto_socket(m_mosq), events, 0 };
    if (fd.fd < 0 || poll(&fd, 1, 10) < 0)
        return false;
    int rc = MOSQ_ERR_SUCCESS;
    if (fd.revents & POLLOUT)
        rc = mosquitto_loop_write(m_mosq, 1);
    if (rc == MOSQ_ERR_SUCCESS && (fd.revents & (POLLIN | POLLHUP | POLLERR)))
        rc = mosquitto_loop_read(m_mosq, 1);
    return rc == MOSQ_ERR_SUCCESS && m_connected;
}

} // namespace OrvaMqtt
