// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "mqttclient.h"

#include "messages.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QSocketNotifier>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mosquitto.h>
#include <mqtt_protocol.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/x509.h>
#include <poll.h>
#include <sys/socket.h>

namespace OrvaMqtt {

namespace {

constexpr int keepAliveSeconds = 60;
constexpr int maxRetryDelayMs = 30000;
constexpr int finishTimeoutMs = 2000;
// Room beside the largest payload for its topic and the headers.
constexpr int packetOverhead = 6 * 1024;
// What the library logs about one failed attempt: a line or two of OpenSSL.
constexpr int maxCauses = 4;

QString errorText(int rc)
{
    if (rc == MOSQ_ERR_ERRNO)
        return QString::fromLocal8Bit(strerror(errno));
    return QString::fromUtf8(mosquitto_strerror(rc));
}

// The CONNACK and the disconnect callback give MQTT 5 reason codes, which
// start at 0x80; the disconnect callback gives the library's own error
// codes too, which are small.
QString failureText(MqttStep step, int code)
{
    if ((step == MqttStep::ConnectAnswer || step == MqttStep::Disconnect)
        && code >= MQTT_RC_UNSPECIFIED)
        return QString::fromUtf8(mosquitto_reason_string(code));
    return errorText(code);
}

// What OpenSSL trusts when told to use its defaults: the file and the
// directory that SSL_CERT_FILE and SSL_CERT_DIR name, else those it was
// built with. libmosquitto takes these on every connection, where its own
// switch to the system's store works on the first one only.
void systemCertificates(QByteArray *file, QByteArray *dir)
{
    const char *fileFromEnvironment = std::getenv(X509_get_default_cert_file_env());
    const char *dirFromEnvironment = std::getenv(X509_get_default_cert_dir_env());
    *file = fileFromEnvironment ? fileFromEnvironment : X509_get_default_cert_file();
    *dir = dirFromEnvironment ? dirFromEnvironment : X509_get_default_cert_dir();
    // libmosquitto refuses a CA file it cannot open; OpenSSL skips it.
    if (!QFileInfo(QString::fromLocal8Bit(*file)).isReadable())
        file->clear();
}

// The list the library takes, which the caller frees; null for none.
mosquitto_property *toProperties(const QList<UserProperty> &userProperties)
{
    mosquitto_property *properties = nullptr;
    for (const UserProperty &property : userProperties)
        mosquitto_property_add_string_pair(&properties, MQTT_PROP_USER_PROPERTY,
                                           property.first.constData(), property.second.constData());
    return properties;
}

QList<UserProperty> userProperties(const mosquitto_property *properties)
{
    QList<UserProperty> list;
    char *name = nullptr;
    char *value = nullptr;
    const mosquitto_property *property = mosquitto_property_read_string_pair(
            properties, MQTT_PROP_USER_PROPERTY, &name, &value, false);
    while (property) {
        list.append({ QByteArray(name), QByteArray(value) });
        free(name);
        free(value);
        property = mosquitto_property_read_string_pair(property, MQTT_PROP_USER_PROPERTY, &name,
                                                       &value, true);
    }
    return list;
}

} // namespace

// Requests fail for what they carry (a topic the library refuses, a QoS or
// size the broker does not take) or because the socket is gone. Anything
// the socket steps return has closed the connection already; of the
// broker's answers, only a bad password or a refusal of this client stays
// as it is when asked again.
MqttFailure sortFailure(MqttStep step, int code)
{
    switch (step) {
    case MqttStep::Request:
        switch (code) {
        case MOSQ_ERR_SUCCESS:
            return MqttFailure::None;
        case MOSQ_ERR_NO_CONN:
        case MOSQ_ERR_CONN_LOST:
        case MOSQ_ERR_ERRNO:
        case MOSQ_ERR_TLS:
        case MOSQ_ERR_KEEPALIVE:
            return MqttFailure::Connection;
        default:
            return MqttFailure::Request;
        }
    case MqttStep::Traffic:
        return code == MOSQ_ERR_SUCCESS ? MqttFailure::None : MqttFailure::Connection;
    case MqttStep::ConnectAnswer:
        switch (code) {
        case MQTT_RC_SUCCESS:
            return MqttFailure::None;
        case MQTT_RC_BAD_USERNAME_OR_PASSWORD:
        case MQTT_RC_NOT_AUTHORIZED:
            return MqttFailure::Refusal;
        default:
            return MqttFailure::Connection;
        }
    case MqttStep::Disconnect:
        switch (code) {
        case MQTT_RC_NORMAL_DISCONNECTION: // ours
            return MqttFailure::None;
        case MQTT_RC_SESSION_TAKEN_OVER:
            return MqttFailure::TakenOver;
        default:
            return MqttFailure::Connection;
        }
    }
    return MqttFailure::Connection;
}

MqttClient::MqttClient(const BrokerSettings &settings, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_retryDelayMs(settings.firstRetryMs)
{
    mosquitto_lib_init();
    // The library sends a PINGREQ once the connection has been quiet for the
    // keep-alive; looking a few times per period is early enough.
    m_keepAliveTimer.setInterval(keepAliveSeconds * 1000 / 4);
    connect(&m_keepAliveTimer, &QTimer::timeout, this, [this] {
        actOnResult(MqttStep::Traffic, mosquitto_loop_misc(m_mosq));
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
    mosquitto_publish_callback_set(m_mosq, &MqttClient::onPublish);
    mosquitto_log_callback_set(m_mosq, &MqttClient::onLog);
    int rc = setWill();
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
    QByteArray caFile = m_settings.caFile.toLocal8Bit();
    QByteArray caDir;
    if (caFile.isEmpty())
        systemCertificates(&caFile, &caDir);
    const QByteArray cert = m_settings.certFile.toLocal8Bit();
    const QByteArray key = m_settings.keyFile.toLocal8Bit();
    return mosquitto_tls_set(m_mosq, caFile.isEmpty() ? nullptr : caFile.constData(),
                             caDir.isEmpty() ? nullptr : caDir.constData(),
                             cert.isEmpty() ? nullptr : cert.constData(),
                             key.isEmpty() ? nullptr : key.constData(), nullptr);
}

// Set again before each attempt, so that its properties may carry the
// time of the connection it belongs to.
int MqttClient::setWill()
{
    const Will &will = m_settings.will;
    if (will.topic.isEmpty())
        return MOSQ_ERR_SUCCESS;
    mosquitto_property *properties
            = toProperties(will.properties ? will.properties() : QList<UserProperty>());
    const int rc = mosquitto_will_set_v5(m_mosq, will.topic.toUtf8().constData(),
                                         int(will.payload.size()), will.payload.constData(),
                                         m_willQos, true, properties);
    if (rc != MOSQ_ERR_SUCCESS)
        mosquitto_property_free_all(&properties);
    return rc;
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
// socket and ends in answered().
void MqttClient::attempt()
{
    if (m_state != State::Idle && m_state != State::WaitingToRetry)
        return;
    m_state = State::Connecting;
    m_causes.clear();
    int rc = setWill();
    if (rc == MOSQ_ERR_SUCCESS) {
        mosquitto_property *properties = nullptr;
        // The broker drops a larger packet instead of handing it over, so
        // a huge publish never reaches our memory.
        if (m_settings.maxPayloadSize > 0)
            mosquitto_property_add_int32(&properties, MQTT_PROP_MAXIMUM_PACKET_SIZE,
                                         m_settings.maxPayloadSize + packetOverhead);
        rc = mosquitto_connect_bind_v5(m_mosq, m_settings.host.toUtf8().constData(),
                                       m_settings.port, keepAliveSeconds, nullptr, properties);
        mosquitto_property_free_all(&properties);
    }
    if (rc != MOSQ_ERR_SUCCESS) {
        actOnResult(MqttStep::Traffic, rc);
        return;
    }
    watchSocket();
    updateWriteNotifier();
}

// The one place that sorts what a step returned (success too, which ends
// here) and decides what follows a failure.
void MqttClient::actOnResult(MqttStep step, int code, const QString &request)
{
    if (m_state == State::Finished || m_state == State::Idle)
        return;
    switch (sortFailure(step, code)) {
    case MqttFailure::None:
        return;
    case MqttFailure::Request:
        // Told once per connection: the same request tends to come again.
        if (!m_failedRequests.contains(request)) {
            m_failedRequests.insert(request);
            printMessage(QStringLiteral("%1: %2").arg(request, failureText(step, code)));
        }
        return;
    case MqttFailure::Connection:
        // The library may report one loss twice: from the socket step and
        // from its disconnect callback.
        if (m_state == State::Connecting || m_state == State::CheckingSession
            || m_state == State::Connected)
            connectionLost(failureText(step, code));
        return;
    case MqttFailure::Refusal:
        giveUp();
        emit refused(failureText(step, code));
        return;
    case MqttFailure::TakenOver:
        giveUp();
        emit takenOver();
        return;
    }
}

// Reported once per change of state: the retries that fail the same way
// are silent. The library's own words on the failure (OpenSSL's reason for
// a TLS error) go with the reason.
void MqttClient::connectionLost(const QString &reason)
{
    const bool wasConnected = m_state == State::Connected;
    unwatchSocket();
    m_state = State::WaitingToRetry;
    m_unacknowledged = 0;
    m_checkMid = -1;
    QString failure = reason;
    if (!m_causes.isEmpty()) {
        if (failure.endsWith(QLatin1Char('.')))
            failure.chop(1);
        failure += QStringLiteral(" (%1)").arg(m_causes.join(QStringLiteral("; ")));
    }
    m_causes.clear();
    if (wasConnected) {
        printMessage(tr("lost the broker %1: %2; reconnecting").arg(address(), failure));
        m_retryDelayMs = m_settings.firstRetryMs;
    } else if (failure != m_reported) {
        printMessage(tr("cannot reach the broker %1: %2; retrying").arg(address(), failure));
    }
    m_reported = failure;
    m_retryTimer.start(m_retryDelayMs);
    m_retryDelayMs = qMin(m_retryDelayMs * 2, maxRetryDelayMs);
    if (wasConnected)
        emit disconnected();
}

// Nothing follows: no socket watched, no retry.
void MqttClient::giveUp()
{
    unwatchSocket();
    m_retryTimer.stop();
    m_state = State::Finished;
    m_checkMid = -1;
}

void MqttClient::watchSocket()
{
    unwatchSocket();
    const int fd = mosquitto_socket(m_mosq);
    if (fd < 0)
        return;
    m_readNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, [this, fd] {
        actOnResult(MqttStep::Traffic, mosquitto_loop_read(m_mosq, 1));
        acknowledgeNow(fd);
        updateWriteNotifier();
    });
    m_writeNotifier = new QSocketNotifier(fd, QSocketNotifier::Write, this);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, [this] {
        actOnResult(MqttStep::Traffic, mosquitto_loop_write(m_mosq, 1));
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

void MqttClient::onConnect(mosquitto *, void *self, int rc, int,
                           const mosquitto_property *properties)
{
    static_cast<MqttClient *>(self)->answered(rc, properties);
}

// A broker that allows QoS 0 only refuses a will at QoS 1 and says so; it
// is asked again at once with the will at QoS 0. Whatever it allows is
// what we publish and subscribe at from then on.
void MqttClient::answered(int rc, const mosquitto_property *properties)
{
    if (m_state != State::Connecting)
        return;
    // The broker closes the connection after a refusal; the next attempt
    // closes our end.
    if (rc == MQTT_RC_QOS_NOT_SUPPORTED && m_willQos > 0) {
        m_willQos = 0;
        unwatchSocket();
        m_state = State::WaitingToRetry;
        m_retryTimer.start(0);
        return;
    }
    if (rc != MQTT_RC_SUCCESS) {
        actOnResult(MqttStep::ConnectAnswer, rc);
        return;
    }
    quint8 maximumQos = 2;
    mosquitto_property_read_byte(properties, MQTT_PROP_MAXIMUM_QOS, &maximumQos, false);
    const int qos = qMin(1, int(maximumQos));
    if (qos < m_qos)
        printMessage(tr("the broker %1 allows QoS 0 only; publishing and subscribing at QoS 0")
                             .arg(address()));
    m_qos = qos;
    if (m_everConnected && !m_settings.will.topic.isEmpty() && m_settings.will.takenBy)
        checkSession();
    else
        becomeConnected();
}

void MqttClient::becomeConnected()
{
    m_state = State::Connected;
    m_everConnected = true;
    m_unacknowledged = 0;
    m_retryDelayMs = m_settings.firstRetryMs;
    m_reported.clear();
    m_causes.clear();
    m_failedRequests.clear();
    printMessage(tr("connected to the broker %1").arg(address()));
    emit connected();
}

// A broker that does not send "session taken over" (mosquitto 2.0.11 just
// closes the connection) may leave a sign of another client with our id on
// our will topic, which the will's owner reads (Will::takenBy). The
// retained message comes right after the SUBSCRIBE's acknowledgement, and
// before that of the UNSUBSCRIBE that follows it. Only a reconnection is
// checked.
void MqttClient::checkSession()
{
    m_state = State::CheckingSession;
    m_otherInstance = false;
    const QByteArray topic = m_settings.will.topic.toUtf8();
    int rc = mosquitto_subscribe(m_mosq, nullptr, topic.constData(), 0);
    if (rc == MOSQ_ERR_SUCCESS)
        rc = mosquitto_unsubscribe(m_mosq, &m_checkMid, topic.constData());
    if (rc != MOSQ_ERR_SUCCESS) {
        m_checkMid = -1;
        actOnResult(MqttStep::Request, rc, tr("cannot read %1").arg(m_settings.will.topic));
        // What a request that failed leaves: a connection without the check.
        if (m_state == State::CheckingSession)
            becomeConnected();
    }
}

// Runs outside the library's callbacks, so that the DISCONNECT goes out at
// once: a clean one, which leaves the other client's availability alone.
void MqttClient::endSessionCheck()
{
    if (m_state != State::CheckingSession)
        return; // the connection was lost meanwhile
    m_checkMid = -1;
    if (!m_otherInstance) {
        becomeConnected();
        return;
    }
    mosquitto_disconnect(m_mosq);
    giveUp();
    emit takenOver();
}

void MqttClient::onUnsubscribe(mosquitto *, void *self, int mid)
{
    auto *client = static_cast<MqttClient *>(self);
    if (client->m_state == State::CheckingSession && mid == client->m_checkMid)
        QMetaObject::invokeMethod(client, &MqttClient::endSessionCheck, Qt::QueuedConnection);
}

// Two clients with one id take the session from each other as fast as they
// reconnect; the one that was there first gives way for good.
void MqttClient::onDisconnect(mosquitto *, void *self, int rc, const mosquitto_property *)
{
    static_cast<MqttClient *>(self)->actOnResult(MqttStep::Disconnect, rc);
}

// At QoS 1 when the broker acknowledges the message, at QoS 0 when it has
// been written to the socket.
void MqttClient::onPublish(mosquitto *, void *self, int)
{
    auto *client = static_cast<MqttClient *>(self);
    if (client->m_unacknowledged > 0)
        --client->m_unacknowledged;
}

// A broker that ignores our maximum packet size still costs no more than
// the packet: a payload larger than the packets we take is dropped before
// it is copied. Smaller ones go to the checks of a command, which tell what
// is too large and publish the state again.
void MqttClient::onMessage(mosquitto *, void *self, const mosquitto_message *message,
                           const mosquitto_property *properties)
{
    auto *client = static_cast<MqttClient *>(self);
    if (client->m_state == State::CheckingSession) {
        client->sessionCheckMessage(message, properties);
        return;
    }
    if (client->m_state != State::Connected)
        return;
    const int limit = client->m_settings.maxPayloadSize;
    if (limit > 0 && message->payloadlen > limit + packetOverhead) {
        printMessage(QStringLiteral("%1: %2").arg(
                QString::fromUtf8(message->topic),
                Texts::tr("payload of %1 bytes is over the limit of %2")
                        .arg(message->payloadlen)
                        .arg(limit)));
        return;
    }
    emit client->message(
            QString::fromUtf8(message->topic),
            QByteArray(static_cast<const char *>(message->payload), message->payloadlen),
            message->retain, userProperties(properties));
}

void MqttClient::sessionCheckMessage(const mosquitto_message *message,
                                     const mosquitto_property *properties)
{
    if (m_settings.will.topic == QString::fromUtf8(message->topic)
        && m_settings.will.takenBy(userProperties(properties)))
        m_otherInstance = true;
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
                         const QList<UserProperty> &userProperties)
{
    if (m_state != State::Connected)
        return;
    mosquitto_property *properties = toProperties(userProperties);
    // Counted first: at QoS 0 the library may report it sent before it returns.
    ++m_unacknowledged;
    const int rc = mosquitto_publish_v5(m_mosq, nullptr, topic.toUtf8().constData(), payload.size(),
                                        payload.constData(), m_qos, retain, properties);
    mosquitto_property_free_all(&properties);
    if (rc != MOSQ_ERR_SUCCESS && m_unacknowledged > 0)
        --m_unacknowledged;
    actOnResult(MqttStep::Request, rc, tr("cannot publish on %1").arg(topic));
    updateWriteNotifier();
}

void MqttClient::subscribe(const QString &pattern)
{
    if (m_state != State::Connected)
        return;
    actOnResult(MqttStep::Request,
                mosquitto_subscribe(m_mosq, nullptr, pattern.toUtf8().constData(), m_qos),
                tr("cannot subscribe to %1").arg(pattern));
    updateWriteNotifier();
}

void MqttClient::unsubscribe(const QString &pattern)
{
    if (m_state != State::Connected)
        return;
    actOnResult(MqttStep::Request,
                mosquitto_unsubscribe(m_mosq, nullptr, pattern.toUtf8().constData()),
                tr("cannot unsubscribe from %1").arg(pattern));
    updateWriteNotifier();
}

// Closing a socket with unread acknowledgements in it resets the connection,
// and the broker would then publish the will: so the acknowledgements of
// what was published are awaited before the DISCONNECT. Anything but a
// connection that is up is left to the will.
void MqttClient::finish()
{
    QElapsedTimer timer;
    timer.start();
    while (m_state == State::Connected && (m_unacknowledged > 0 || mosquitto_want_write(m_mosq))
           && !timer.hasExpired(finishTimeoutMs)) {
        if (!pump(POLLIN | (mosquitto_want_write(m_mosq) ? POLLOUT : 0)))
            break;
    }
    const bool connected = m_state == State::Connected;
    giveUp();
    if (connected) {
        mosquitto_disconnect(m_mosq);
        while (mosquitto_want_write(m_mosq) && !timer.hasExpired(finishTimeoutMs) && pump(POLLOUT))
            ;
    }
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
    actOnResult(MqttStep::Traffic, rc);
    return rc == MOSQ_ERR_SUCCESS;
}

} // namespace OrvaMqtt
