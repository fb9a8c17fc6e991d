// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include <QtTest>

#include <QRegularExpression>
#include <QSocketNotifier>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "exitstatus.h"
#include "mqttsupport.h"
#include "testsupport.h"

// orva-mqtt as an unattended service: bounded memory whatever is published,
// one bridge per client id, systemd's notifications and watchdog, TLS
// failures that name their cause, and brokers that restart or allow less
// than the usual.

namespace {

// A certificate `name`.pem with its key, for `subjectAltName`, signed by the
// CA `ca` in `dir`.
bool makeCertificate(const QString &dir, const QString &name, const QString &ca,
                     const QString &subjectAltName)
{
    QFile extensions(dir + QStringLiteral("/%1.cnf").arg(name));
    if (!extensions.open(QIODevice::WriteOnly))
        return false;
    extensions.write("subjectAltName=" + subjectAltName.toUtf8() + '\n');
    extensions.close();
    return openssl(dir,
                   QStringLiteral("req -newkey rsa:2048 -nodes -subj /CN=%1 -keyout %1.key"
                                  " -out %1.csr")
                           .arg(name))
            && openssl(dir,
                       QStringLiteral("x509 -req -in %1.csr -CA %2.pem -CAkey %2.key"
                                      " -CAcreateserial -days 2 -extfile %1.cnf -out %1.pem")
                               .arg(name, ca));
}

// Keys and certificates made once for the whole run and copied where a row
// needs them: an RSA key costs openssl a good part of a second, and no row
// needs keys of its own. Every certificate is from the CA "ca".
class TlsFiles
{
public:
    // The CA `name` into `dir`, as name.pem and name.key.
    bool copyCa(const QString &dir, const QString &name)
    {
        return made(name, [&] { return makeCa(m_dir.path(), name); }) && copy(name, dir, name);
    }
    // A certificate for `subjectAltName` into `dir`, as name.pem and name.key.
    bool copyCertificate(const QString &dir, const QString &name, const QString &subjectAltName)
    {
        const QString ca = QStringLiteral("ca");
        const QString stored = name + QLatin1Char('-') + QString(subjectAltName).replace(':', '_');
        return made(ca, [&] { return makeCa(m_dir.path(), ca); })
                && made(stored,
                        [&] { return makeCertificate(m_dir.path(), stored, ca, subjectAltName); })
                && copy(stored, dir, name);
    }

private:
    bool made(const QString &stored, const std::function<bool()> &make)
    {
        if (!m_made.contains(stored)) {
            if (!make())
                return false;
            m_made.insert(stored);
        }
        return true;
    }
    bool copy(const QString &stored, const QString &dir, const QString &name) const
    {
        for (const char *suffix : { ".pem", ".key" }) {
            if (!QFile::copy(m_dir.filePath(stored + suffix), dir + '/' + name + suffix))
                return false;
        }
        return true;
    }

    QTemporaryDir m_dir;
    QSet<QString> m_made;
};

TlsFiles &tlsFiles()
{
    static TlsFiles files;
    return files;
}

// The files of a broker with a TLS listener (tlsListener) in its directory:
// the CAs "ca" and "other", and the server's certificate from "ca" for
// `subjectAltName`.
bool makeTlsFiles(const Broker &broker, const QString &subjectAltName)
{
    const QString dir = broker.dir();
    return tlsFiles().copyCa(dir, QStringLiteral("ca"))
            && tlsFiles().copyCa(dir, QStringLiteral("other"))
            && tlsFiles().copyCertificate(dir, QStringLiteral("server"), subjectAltName);
}

const QString tlsListener = QStringLiteral("allow_anonymous true\ncafile @DIR/ca.pem\n"
                                           "certfile @DIR/server.pem\nkeyfile @DIR/server.key");

// The peak resident memory of a process in KiB, -1 when it cannot be read.
int peakResidentKib(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QRegularExpression line(QStringLiteral("^VmHWM:\\s+(\\d+) kB"),
                                  QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = line.match(QString::fromLatin1(status.readAll()));
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// The socket that systemd gives a Type=notify service as NOTIFY_SOCKET: it
// collects the lines of every datagram the bridge sends.
class NotifySocket
{
    Q_DISABLE_COPY(NotifySocket)

public:
    NotifySocket()
    {
        m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(m_dir.filePath(QStringLiteral("notify")));
        qstrncpy(address.sun_path, path.constData(), sizeof address.sun_path);
        if (::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0)
            m_path = QFile::decodeName(path);
        m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read);
        QObject::connect(m_notifier, &QSocketNotifier::activated, m_notifier,
                         [this] { receive(); });
    }
    ~NotifySocket()
    {
        delete m_notifier;
        ::close(m_fd);
    }

    QString path() const { return m_path; }
    // Every datagram sent before the call is among them: the bridge sends
    // each before it goes on, so what the test saw it do later comes after.
    const QStringList &lines()
    {
        receive();
        return m_lines;
    }

private:
    void receive()
    {
        char buffer[4096];
        ssize_t size;
        while ((size = ::recv(m_fd, buffer, sizeof buffer, 0)) > 0)
            m_lines += QString::fromUtf8(buffer, int(size)).split(QLatin1Char('\n'));
    }

    QTemporaryDir m_dir;
    QString m_path;
    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    QStringList m_lines;
};

// Something on a port that is no broker: it takes each connection and hangs
// up at once, so that a bridge that tries again tells a failure of another
// kind.
class HangingUpPort
{
    Q_DISABLE_COPY(HangingUpPort)

public:
    explicit HangingUpPort(int port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        const int on = 1;
        ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(quint16(port));
        m_listening = ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
                && ::listen(m_fd, 8) == 0;
        m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read);
        QObject::connect(m_notifier, &QSocketNotifier::activated, m_notifier, [this] {
            int connection;
            while ((connection = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC)) >= 0)
                ::close(connection);
        });
    }
    ~HangingUpPort()
    {
        delete m_notifier;
        ::close(m_fd);
    }

    bool isListening() const { return m_listening; }

private:
    int m_fd = -1;
    bool m_listening = false;
    QSocketNotifier *m_notifier = nullptr;
};

// A broker of a test's own whose log also names each subscription, in the
// order the broker took them.
const QString subscriptionsLogged
        = QStringLiteral("allow_anonymous true\nlog_type error\nlog_type warning\nlog_type notice\n"
                         "log_type information\nlog_type subscribe");

// The connections the broker's log shows, each try of a client; one whose
// TLS handshake fails at once is told in other words.
int connectionsIn(const QString &log)
{
    return log.count(QStringLiteral(": New connection from "))
            + log.count(QStringLiteral(": Client connection from "));
}

} // namespace

class tst_MqttService : public BridgeTest
{
    Q_OBJECT

private slots:
    void oversizePublish_data();
    void oversizePublish();
    void exitStatuses_data();
    void exitStatuses();
    void restartPolicy();
    void rateUnderEitherName_data();
    void rateUnderEitherName();
    void portHeldByTheBridge_data();
    void portHeldByTheBridge();
    void sameClientId();
    void defaultClientId_data();
    void defaultClientId();
    void twoBridgesOnOneHost_data();
    void twoBridgesOnOneHost();
    void readiness_data();
    void readiness();
    void watchdog_data();
    void watchdog();
    void tlsNamesTheCause_data();
    void tlsNamesTheCause();
    void certificateOptions_data();
    void certificateOptions();
    void clientCertificate_data();
    void clientCertificate();
    void reconnectsOverTls_data();
    void reconnectsOverTls();
    void brokerWithOlderDatabase();
    void brokerAllowsQos0_data();
    void brokerAllowsQos0();

private:
    // The options of startBridge() with another broker and given ports, the
    // short paces among them.
    QStringList bridgeArguments(const QString &brokerUrl, const QStringList &ports) const;
    // Waits until the bridge has told `text` `count` times on standard error.
    bool waitForErrors(const QString &text, int timeoutMs, int count = 1);
};

QStringList tst_MqttService::bridgeArguments(const QString &brokerUrl,
                                             const QStringList &ports) const
{
    QStringList arguments
            = { "--broker",       brokerUrl, "--client-id",        m_clientId,
                "--topic-prefix", m_prefix,  "--discovery-prefix", m_discoveryPrefix };
    for (const QString &port : ports)
        arguments << "--port" << m_links.filePath(port);
    return arguments + shortPaces();
}

bool tst_MqttService::waitForErrors(const QString &text, int timeoutMs, int count)
{
    QSignalSpy output(&m_bridge, &QProcess::readyReadStandardError);
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        m_errors += m_bridge.readAllStandardError();
        if (QString::fromUtf8(m_errors).count(text) >= count)
            return true;
        const qint64 left = timeoutMs - timer.elapsed();
        if (left <= 0 || !output.wait(int(left)))
            return QString::fromUtf8(m_errors += m_bridge.readAllStandardError()).count(text)
                    >= count;
    }
}

void tst_MqttService::oversizePublish_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("told"); // the bridge says why it sent nothing
    QTest::newRow("one byte over a command's limit") << 64 * 1024 + 1 << true;
    QTest::newRow("100 MB") << 100 * 1024 * 1024 << false;
}

// A publish on a set topic larger than any command: the broker, told our
// maximum packet size, keeps the big one from the bridge, which stays small
// and takes the next good command as if nothing had happened.
void tst_MqttService::oversizePublish()
{
    QFETCH(int, size);
    QFETCH(bool, told);
    startDevices(1);
    startBridge();
    QVERIFY2(!waitForStart().isEmpty(), qPrintable(bridgeErrors()));
    const int before = peakResidentKib(m_bridge.processId());
    m_peer->publish(topic("stage1/set"), QByteArray(size, ' '));
    m_peer->publish(topic("stage1/set"), R"({"brightness":7})");
    QCOMPARE(m_devices[0]->waitForFrames(2, 30000).mid(1),
             QStringList{ "A5 5A FF C0 00 00 00 00 07 03 00 01" });
    const int peak = peakResidentKib(m_bridge.processId());
    qInfo("peak resident memory of the bridge: %d KiB before, %d KiB after a publish of %d"
          " bytes",
          before, peak, size);
    QVERIFY(before > 0 && peak > 0);
    // The publish itself may cost a few pages, never a copy of itself; the
    // bridge's whole peak (under 20 MB in a plain build) is printed above,
    // and a build with sanitizers has a larger one from the start.
    QVERIFY2(peak - before < 4 * 1024, qPrintable(QStringLiteral("%1 KiB").arg(peak - before)));
    QCOMPARE(bridgeErrors().contains(QStringLiteral("payload of %1 bytes").arg(size)), told);
    QCOMPARE(m_bridge.state(), QProcess::Running);
}

void tst_MqttService::exitStatuses_data()
{
    QTest::addColumn<QStringList>("arguments"); // after --broker and a missing port
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message"); // on standard error; empty: none

    QTest::newRow("help") << QStringList{ "--help" } << 0 << QString();
    QTest::newRow("version") << QStringList{ "--version" } << 0 << QString();
    QTest::newRow("rate not offered")
            << QStringList{ "--rate", "9600" } << 2 << "--rate must be 250000 or 500000";
    QTest::newRow("rate under orva-cli's name")
            << QStringList{ "--baud", "115200" } << 2 << "--baud must be 250000 or 500000";
    QTest::newRow("rate under orva-cli's short name")
            << QStringList{ "-b", "fast" } << 2 << "--baud must be 250000 or 500000";
    QTest::newRow("both names of the rate")
            << QStringList{ "--rate", "500000", "--baud", "500000" } << 2
            << "--rate and --baud are the same option; give one";
    QTest::newRow("unexpected argument")
            << QStringList{ "now" } << 2 << "unexpected argument \"now\"";
    // libmosquitto takes no user name over 65535 bytes: the client cannot
    // be set up, which is no usage error of ours but a start that failed.
    QTest::newRow("the client cannot be set up") << QStringList{ "--username", QString(70000, 'u') }
                                                 << 7 << "cannot set up the MQTT client";
}

// The statuses of the programs' common table that orva-mqtt gives before it
// runs; 5 and 6 come from the broker (sameClientId, tst_mqtt's credentials).
void tst_MqttService::exitStatuses()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, message);
    QProcess process;
    process.start(QStringLiteral(ORVA_MQTT_PATH),
                  QStringList{ "--broker", m_broker->url(), "--port", "/dev/orva-mqtt-missing" }
                          + arguments);
    QVERIFY(process.waitForFinished(10000));
    const QString errors = QString::fromUtf8(process.readAllStandardError());
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), status);
    if (message.isEmpty())
        QCOMPARE(errors, QString());
    else
        QVERIFY2(errors.startsWith("orva-mqtt: ") && errors.contains(message), qPrintable(errors));
    if (arguments == QStringList{ "--help" }) {
        const QString help = QString::fromUtf8(process.readAllStandardOutput());
        for (const char *line : { "  2  usage or value error", "  5  another client took the",
                                  "  6  the broker refused", "  7  the program could not start" })
            QVERIFY2(help.contains(line), line);
    }
}

// The service gives up after exactly the statuses that a restart cannot
// mend; after any other failure it tries again.
void tst_MqttService::restartPolicy()
{
    QFile unit(QStringLiteral(ORVA_SERVICE_PATH));
    QVERIFY2(unit.open(QIODevice::ReadOnly | QIODevice::Text), qPrintable(unit.fileName()));
    const QByteArray key = "RestartPreventExitStatus=";
    QList<int> prevented;
    while (!unit.atEnd()) {
        const QByteArray line = unit.readLine().trimmed();
        if (!line.startsWith(key))
            continue;
        for (const QByteArray &status : line.mid(key.size()).simplified().split(' '))
            prevented.append(status.toInt());
    }
    std::sort(prevented.begin(), prevented.end());

    QList<int> finalStatuses;
    for (int status = Orva::ExitSuccess; status <= Orva::ExitStartFailed; ++status) {
        if (Orva::isFinal(Orva::ExitStatus(status)))
            finalStatuses.append(status);
    }
    QCOMPARE(prevented, finalStatuses);
}

void tst_MqttService::rateUnderEitherName_data()
{
    QTest::addColumn<QStringList>("rate");
    QTest::newRow("--rate") << QStringList{ "--rate", "250000" };
    QTest::newRow("--baud, as orva-cli names it") << QStringList{ "--baud", "250000" };
    QTest::newRow("-b") << QStringList{ "-b", "250000" };
}

// Either name of the rate runs the bridge, and its controller answers.
void tst_MqttService::rateUnderEitherName()
{
    QFETCH(QStringList, rate);
    startDevices(1);
    startBridge(rate);
    QVERIFY2(!waitForStart().isEmpty(), qPrintable(bridgeErrors()));
    m_peer->publish(topic("stage1/set"), R"({"brightness":9})");
    QCOMPARE(framesAfterStart(0, 1), QStringList{ "A5 5A FF C0 00 00 00 00 09 03 00 01" });
}

void tst_MqttService::portHeldByTheBridge_data()
{
    // How orva-cli names the port that the bridge holds by its link "stage1".
    QTest::addColumn<QString>("spelling");
    QTest::newRow("the bridge's link") << "link";
    QTest::newRow("the device the link stands for") << "device";
    QTest::newRow("another link to the device") << "other link";
}

namespace {

// Whether a holder of the tty at `device` keeps it to itself. Root opens
// it all the same, and would clear the flag for the holder with its own
// port's close.
bool isExclusive(const QString &device)
{
    const int fd = ::open(QFile::encodeName(device).constData(),
                          O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == EBUSY;
    int exclusive = 0;
    const bool known = ::ioctl(fd, TIOCGEXCL, &exclusive) == 0;
    ::close(fd);
    return known && exclusive != 0;
}

} // namespace

// A controller that the bridge serves, tried with orva-cli under any of its
// names and whoever runs it, root too: the user is told which program holds
// it and what to do, not only that it is in use; no byte reaches the line,
// the bridge keeps its hold on the tty and goes on serving.
void tst_MqttService::portHeldByTheBridge()
{
    QFETCH(QString, spelling);
    startDevices(1);
    startBridge();
    QVERIFY2(!waitForStart().isEmpty(), qPrintable(bridgeErrors()));
    const QString link = m_links.filePath("stage1");
    const QString device = QFileInfo(link).canonicalFilePath();
    QVERIFY(device.startsWith("/dev/"));
    QVERIFY(isExclusive(device));
    QTemporaryDir others;
    QString port = spelling == "device" ? device : link;
    if (spelling == "other link") {
        port = others.filePath("ttyORVA");
        QVERIFY(QFile::link(device, port));
    }
    const int framesBefore = m_devices[0]->frames().size();

    QProcess cli;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LANG", "en_US.UTF-8");
    for (const char *name : { "LC_ALL", "LC_MESSAGES", "LANGUAGE" })
        env.remove(name);
    cli.setProcessEnvironment(env);
    cli.start(QStringLiteral(ORVA_CLI_PATH), { "-p", port, "get" });
    QVERIFY(cli.waitForFinished(10000));
    const QString errors = QString::fromUtf8(cli.readAllStandardError());
    QCOMPARE(cli.exitCode(), 3);
    QVERIFY2(errors.contains(QString("orva-cli: %1 is held by orva-mqtt (PID %2); stop the service"
                                     " to use it here.\n")
                                     .arg(port)
                                     .arg(m_bridge.processId())),
             qPrintable(errors));
    QVERIFY(isExclusive(device));

    // The marker's frame is the first since orva-cli ran: it sent none.
    QCOMPARE(m_bridge.state(), QProcess::Running);
    m_peer->publish(topic("stage1/set"), R"({"brightness":7})");
    QCOMPARE(m_devices[0]->waitForFrames(framesBefore + 1, 10000).mid(framesBefore),
             QStringList{ "A5 5A FF C0 00 00 00 00 07 03 00 01" });
}

// Two bridges with one client id on two hosts: the one that was connected
// first hears
// that the other took its session, says so and exits 5 without taking it
// back; the other keeps the session and serves its controller.
void tst_MqttService::sameClientId()
{
    Broker broker(subscriptionsLogged);
    QVERIFY(broker.start());
    Peer peer(broker.port());
    QVERIFY(peer.isReady());
    startDevices(2);
    m_bridge.start(QStringLiteral(ORVA_MQTT_PATH), bridgeArguments(broker.url(), { "stage1" }));
    QVERIFY(m_bridge.waitForStarted(5000));
    m_devices[0]->waitForFrames(1, 5000);
    QVERIFY2(!peer.waitFor(topic("stage1/state")).isEmpty(), qPrintable(bridgeErrors()));
    // As a bridge on another host would, which this host's claim on the
    // client id cannot see: the same broker, under another name.
    QProcess second;
    second.start(
            QStringLiteral(ORVA_MQTT_PATH),
            bridgeArguments(QString(broker.url()).replace("127.0.0.1", "localhost"), { "stage2" }));
    QVERIFY(second.waitForStarted(5000));

    QVERIFY2(m_bridge.waitForFinished(10000), qPrintable(bridgeErrors()));
    QCOMPARE(m_bridge.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_bridge.exitCode(), 5);
    const QString errors = bridgeErrors();
    QVERIFY2(errors.contains("another client connected with the client id " + m_clientId),
             qPrintable(errors));
    QCOMPARE(errors.count("connected to the broker"), 1);

    // No fight: the second bridge comes back once at most, and stays. With
    // the first gone, the client id's latest connection is the second's,
    // once it is back from the session the first took to see who had it;
    // when that connection has subscribed to the commands, nothing else
    // can take the session any more.
    const int mark = peer.size();
    const auto latestConnectionServes = [&] {
        const QStringList lines = broker.log().split('\n');
        int latest = -1;
        for (int i = 0; i < lines.size(); ++i) {
            if (lines[i].contains(" as " + m_clientId + " ("))
                latest = i;
        }
        for (int i = latest + 1; latest >= 0 && i < lines.size(); ++i) {
            if (lines[i].contains(": " + m_clientId + ' ') && lines[i].endsWith(topic("+/set")))
                return true;
        }
        return false;
    };
    QTRY_VERIFY2_WITH_TIMEOUT(second.state() != QProcess::Running || latestConnectionServes(),
                              qPrintable(broker.log()), 10000);
    QCOMPARE(second.state(), QProcess::Running);
    QVERIFY(!peer.waitFor(topic("stage2/availability"), 0, "online").isEmpty());
    peer.publish(topic("stage2/set"), R"({"brightness":9})");
    QCOMPARE(framesAfterStart(1, 1), QStringList{ "A5 5A FF C0 00 00 00 00 09 03 00 01" });
    // Its state follows whatever the bridge published on that connection.
    QVERIFY(!peer.waitFor(topic("stage2/state"), mark, [](const QByteArray &p) {
                     return jsonObject(p).value("brightness") == 9;
                 }).isEmpty());
    QCOMPARE(second.state(), QProcess::Running);
    QCoreApplication::processEvents();
    const QString secondErrors = QString::fromUtf8(second.readAllStandardError());
    QVERIFY2(secondErrors.count("connected to the broker") <= 2, qPrintable(secondErrors));
    const QList<QByteArray> availability = peer.payloads(bridgeAvailability(), mark);
    QVERIFY2(availability.size() <= 1 && !availability.contains("offline"),
             qPrintable(secondErrors));
    stopChild(second);
}

void tst_MqttService::defaultClientId_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("suffix"); // of the id, after the machine's

    QTest::newRow("the default prefix: the id it always had") << "orva"
                                                              << "";
    QTest::newRow("another prefix: an id of its own") << "home/orva.2"
                                                      << "-home_orva_2";
}

// Without --client-id the id comes from the machine id, the same on every
// run, without giving the machine id away; a bridge of another prefix is
// another bridge, with another id.
void tst_MqttService::defaultClientId()
{
    QFETCH(QString, prefix);
    QFETCH(QString, suffix);
    QFile machineId(QStringLiteral("/etc/machine-id"));
    if (!machineId.open(QIODevice::ReadOnly) || machineId.readAll().trimmed().size() != 32)
        QSKIP("no machine id: the default is the host name");
    machineId.seek(0);
    const QByteArray machine = machineId.readAll().trimmed();

    const QString id = ::defaultClientId();
    QVERIFY2(QRegularExpression(QStringLiteral("^orva-mqtt-[0-9a-f]{12}$")).match(id).hasMatch(),
             qPrintable(id));
    QVERIFY(!machine.contains(id.mid(10).toLatin1()));
    QCOMPARE(::defaultClientId(), id);

    // The bridge uses it.
    startDevices(1);
    m_bridge.start(QStringLiteral(ORVA_MQTT_PATH),
                   { "--broker", m_broker->url(), "--topic-prefix", prefix, "--discovery-prefix",
                     m_discoveryPrefix, "--port", m_links.filePath("stage1") });
    QVERIFY(m_bridge.waitForStarted(5000));
    QVERIFY2(!m_peer->waitFor(prefix + "/bridge/" + id + suffix + "/availability", 0, "online")
                      .isEmpty(),
             qPrintable(bridgeErrors()));
}

void tst_MqttService::twoBridgesOnOneHost_data()
{
    // Options beside the broker and the port; "@" stands for this run's
    // prefix.
    QTest::addColumn<QStringList>("first");
    QTest::addColumn<QStringList>("second");
    QTest::addColumn<bool>("refused"); // the second gives way

    QTest::newRow("default ids, one prefix: the second gives way")
            << QStringList{ "--topic-prefix", "@a" } << QStringList{ "--topic-prefix", "@a" }
            << true;
    QTest::newRow("default ids, two prefixes: both serve")
            << QStringList{ "--topic-prefix", "@a" } << QStringList{ "--topic-prefix", "@b" }
            << false;
    QTest::newRow("one --client-id, two prefixes: the second gives way")
            << QStringList{ "--topic-prefix", "@a", "--client-id", "@same" }
            << QStringList{ "--topic-prefix", "@b", "--client-id", "@same" } << true;
}

// The README's quick start, run by hand where the service runs: a second
// bridge whose client id this host's first already uses on the broker says
// so and exits 5 before it connects, so the first keeps its session, its
// record and its controllers, whatever the prefixes.
void tst_MqttService::twoBridgesOnOneHost()
{
    QFETCH(QStringList, first);
    QFETCH(QStringList, second);
    QFETCH(bool, refused);
    first.replaceInStrings("@", m_prefix);
    second.replaceInStrings("@", m_prefix);
    startDevices(2);
    const auto arguments = [this](const QStringList &options, const QString &port) {
        return QStringList{ "--broker",        m_broker->url(), "--discovery-prefix",
                            m_discoveryPrefix, "--port",        m_links.filePath(port) }
        + options + shortPaces();
    };
    const QString firstPrefix = first.at(1);
    m_bridge.start(QStringLiteral(ORVA_MQTT_PATH), arguments(first, "stage1"));
    QVERIFY(m_bridge.waitForStarted(5000));
    QVERIFY2(!m_peer->waitFor(firstPrefix + "/stage1/availability", 0, "online").isEmpty(),
             qPrintable(bridgeErrors()));
    QProcess other;
    other.start(QStringLiteral(ORVA_MQTT_PATH), arguments(second, "stage2"));
    QVERIFY(other.waitForStarted(5000));
    if (refused) {
        QVERIFY(other.waitForFinished(10000));
        QCOMPARE(other.exitCode(), 5);
        const QString errors = QString::fromUtf8(other.readAllStandardError());
        QVERIFY2(errors.startsWith(QString("orva-mqtt: another bridge on this host (PID %1) uses"
                                           " the client id ")
                                           .arg(m_bridge.processId())),
                 qPrintable(errors));
        QVERIFY(m_devices[1]->frames().isEmpty());
    } else {
        QVERIFY(!m_peer->waitFor(second.at(1) + "/stage2/availability", 0, "online").isEmpty());
    }
    // The first never lost its session, and a command still reaches its
    // controller.
    m_peer->publish(firstPrefix + "/stage1/set", R"({"brightness":6})");
    QCOMPARE(framesAfterStart(0, 1), QStringList{ "A5 5A FF C0 00 00 00 00 06 03 00 01" });
    const QString errors = bridgeErrors();
    QCOMPARE(errors.count("connected to the broker"), 1);
    QVERIFY2(!errors.contains("lost the broker"), qPrintable(errors));
    QCOMPARE(m_bridge.state(), QProcess::Running);
    stopChild(other);
}

void tst_MqttService::readiness_data()
{
    QTest::addColumn<bool>("brokerUp");
    QTest::addColumn<bool>("missingPort"); // a second controller that is not there
    QTest::addColumn<QString>("status");
    QTest::newRow("all online") << true << false << "controllers online: 1 of 1; broker connected";
    QTest::newRow("one missing") << true << true << "controllers online: 1 of 2; broker connected";
    QTest::newRow("no broker") << false << false
                               << "controllers online: 1 of 1; waiting for the broker @broker";
}

// Under systemd (NOTIFY_SOCKET): READY=1 once the broker is connected, the
// status line on each change, STOPPING=1 at SIGTERM. Without a broker the
// bridge is not ready, however often it tries, and says what it waits for.
void tst_MqttService::readiness()
{
    QFETCH(bool, brokerUp);
    QFETCH(bool, missingPort);
    QFETCH(QString, status);
    NotifySocket notify;
    QVERIFY(!notify.path().isEmpty());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("NOTIFY_SOCKET", notify.path());
    m_bridge.setProcessEnvironment(env);

    const int freePort = loopback(0, false);
    const QString brokerUrl
            = brokerUp ? m_broker->url() : QStringLiteral("mqtt://127.0.0.1:%1").arg(freePort);
    status.replace("@broker", "127.0.0.1:" + QString::number(freePort));
    startDevices(1);
    QStringList arguments = bridgeArguments(brokerUrl, { "stage1" });
    if (missingPort)
        arguments << "--port" << m_links.filePath("absent");
    m_bridge.start(QStringLiteral(ORVA_MQTT_PATH), arguments);
    QVERIFY(m_bridge.waitForStarted(5000));

    QTRY_VERIFY2_WITH_TIMEOUT(notify.lines().contains("STATUS=" + status),
                              qPrintable(notify.lines().join('\n') + '\n' + bridgeErrors()), 5000);
    if (brokerUp) {
        QCOMPARE(notify.lines().count("READY=1"), 1);
        // Ready once the broker is connected, not before.
        const int ready = notify.lines().indexOf("READY=1");
        QVERIFY(notify.lines().indexOf(QRegularExpression("STATUS=.*broker connected")) >= ready);
    } else {
        // Refused at first, the bridge then finds the port taken by
        // something that hangs up: it tells that failure of another kind
        // once it has tried again and dealt with it.
        QVERIFY2(waitForErrors("cannot reach the broker", 5000), qPrintable(bridgeErrors()));
        HangingUpPort port(freePort);
        QVERIFY(port.isListening());
        QVERIFY2(waitForErrors("cannot reach the broker", 5000, 2), qPrintable(bridgeErrors()));
        QVERIFY2(!notify.lines().contains("READY=1"), qPrintable(notify.lines().join('\n')));
    }
    sendSignal(SIGTERM);
    QVERIFY(m_bridge.waitForFinished(5000));
    QTRY_VERIFY2(notify.lines().contains("STOPPING=1"), qPrintable(notify.lines().join('\n')));
    QCOMPARE(notify.lines().count("WATCHDOG=1"), 0);
}

void tst_MqttService::watchdog_data()
{
    QTest::addColumn<QString>("watchdogPid"); // "self": the bridge's own
    QTest::addColumn<bool>("pings");
    QTest::newRow("the bridge's watchdog") << "self" << true;
    QTest::newRow("another process's watchdog") << "1" << false;
}

// WATCHDOG_USEC and WATCHDOG_PID as systemd sets them: the bridge pings at
// half the interval from its event loop, and only when the watchdog is its
// own (not one inherited from a parent).
void tst_MqttService::watchdog()
{
    QFETCH(QString, watchdogPid);
    QFETCH(bool, pings);
    NotifySocket notify;
    QVERIFY(!notify.path().isEmpty());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("NOTIFY_SOCKET", notify.path());
    // Pings well inside the complaint window that ends the row (the bridge
    // pings at half the interval).
    const int pingMs = shortPaceMs("complaint-window-ms") / 6;
    env.insert("WATCHDOG_USEC", QString::number(pingMs * 2000));
    m_bridge.setProcessEnvironment(env);
    startDevices(1);
    // The shell's process id is the bridge's after the exec.
    const QString pid = watchdogPid == "self" ? QStringLiteral("$$") : watchdogPid;
    m_bridge.start("/bin/sh",
                   QStringList{ "-c", "WATCHDOG_PID=" + pid + " exec \"$0\" \"$@\"",
                                QStringLiteral(ORVA_MQTT_PATH) }
                           + bridgeArguments(m_broker->url(), { "stage1" }));
    QVERIFY(m_bridge.waitForStarted(5000));
    QTRY_VERIFY2_WITH_TIMEOUT(notify.lines().contains("READY=1"),
                              qPrintable(notify.lines().join('\n') + bridgeErrors()), 5000);
    // Of two bad commands, the second is told as a count when the complaint
    // window ends. The bridge started that timer after its watchdog's and
    // runs it for longer than a ping's period, and the toolkit runs the
    // timers that are due in order: a watchdog that pings has pinged by
    // then.
    // Its "online" follows its subscriptions.
    QVERIFY2(!m_peer->waitFor(bridgeAvailability(), 0, "online").isEmpty(),
             qPrintable(bridgeErrors()));
    m_peer->publish(topic("stage1/set"), "not a command");
    m_peer->publish(topic("stage1/set"), "not a command");
    QVERIFY2(waitForErrors("more invalid command", 5000), qPrintable(bridgeErrors()));
    if (pings) {
        QTRY_VERIFY2_WITH_TIMEOUT(notify.lines().count("WATCHDOG=1") >= 3,
                                  qPrintable(notify.lines().join('\n')), 5000);
    } else {
        QCOMPARE(notify.lines().count("WATCHDOG=1"), 0);
    }
}

void tst_MqttService::tlsNamesTheCause_data()
{
    QTest::addColumn<QString>("subjectAltName"); // of the server's certificate
    QTest::addColumn<QString>("ca"); // the CA the bridge trusts
    QTest::addColumn<QString>("cause");
    QTest::addColumn<QStringList>("shipping"); // the paces that keep their real value
    // The one row of the project on the broker's real back-off, the check of
    // the value that ships: the bridge tries again after 1 s, then 2 s.
    QTest::newRow("certificate for another host")
            << "DNS:broker.example.org"
            << "ca"
            << "host name verification failed" << QStringList{ "first-retry-ms" };
    QTest::newRow("certificate from an unknown CA") << "IP:127.0.0.1"
                                                    << "other"
                                                    << "certificate verify failed" << QStringList();
}

// A TLS handshake that fails says why, once, however often it is retried.
void tst_MqttService::tlsNamesTheCause()
{
    QFETCH(QString, subjectAltName);
    QFETCH(QString, ca);
    QFETCH(QString, cause);
    QFETCH(QStringList, shipping);
    Broker broker(tlsListener);
    QVERIFY(makeTlsFiles(broker, subjectAltName));
    QVERIFY(broker.start());
    // The first connection is the test's own, which saw the broker up.
    QTRY_COMPARE(connectionsIn(broker.log()), 1);
    startDevices(1);
    m_bridge.start(QStringLiteral(ORVA_MQTT_PATH),
                   QStringList{ "--broker",
                                QStringLiteral("mqtts://127.0.0.1:%1").arg(broker.port()),
                                "--ca-file", broker.dir() + '/' + ca + ".pem", "--port",
                                m_links.filePath("stage1") }
                           + shortPaces(shipping));
    QVERIFY(m_bridge.waitForStarted(5000));
    QVERIFY2(waitForErrors("cannot reach the broker", 5000), qPrintable(bridgeErrors()));
    // Each try is a connection in the broker's log, and the bridge makes the
    // next only once it has dealt with the failure of the one before: the
    // third try shows the first retry's failure dealt with, the fourth the
    // second's. On the real back-off the fourth would come after 7 s.
    const int tries = shipping.isEmpty() ? 4 : 3;
    QElapsedTimer retrying;
    retrying.start();
    QTRY_VERIFY2_WITH_TIMEOUT(connectionsIn(broker.log()) >= 1 + tries, qPrintable(broker.log()),
                              15000);
    qInfo("%d tries of the bridge within %lld ms of its first failure", tries, retrying.elapsed());
    const QString errors = bridgeErrors();
    QCOMPARE(errors.count("cannot reach the broker"), 1);
    QVERIFY2(errors.contains(cause), qPrintable(errors));
    QCOMPARE(errors.count(cause), 1);
    QCOMPARE(m_bridge.state(), QProcess::Running);
}

void tst_MqttService::certificateOptions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    const QString tls = QStringLiteral("mqtts://localhost");
    const QString file = QStringLiteral("/etc/hostname");
    QTest::newRow("certificate without key")
            << QStringList{ "--broker", tls, "--cert-file", file } << "go together";
    QTest::newRow("key without certificate")
            << QStringList{ "--broker", tls, "--key-file", file } << "go together";
    QTest::newRow("without TLS") << QStringList{ "--cert-file", file, "--key-file", file }
                                 << "mqtts:// only";
    QTest::newRow("unreadable certificate")
            << QStringList{ "--broker", tls, "--cert-file", "/nonexistent", "--key-file", file }
            << "cannot read --cert-file /nonexistent";
    QTest::newRow("unreadable key")
            << QStringList{ "--broker", tls, "--cert-file", file, "--key-file", "/nonexistent" }
            << "cannot read --key-file /nonexistent";
}

// Each mistake is a usage error, exit 2, before anything is contacted.
void tst_MqttService::certificateOptions()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    expectUsageError(arguments + QStringList{ "--port", "/dev/null" }, message);
}

void tst_MqttService::clientCertificate_data()
{
    QTest::addColumn<bool>("withCertificate");
    QTest::addColumn<bool>("withCa"); // else the system's CAs, which do not know the test's
    QTest::addColumn<bool>("connects");
    QTest::newRow("with a client certificate") << true << true << true;
    QTest::newRow("without") << false << true << false;
    QTest::newRow("with a client certificate, the system's CAs") << true << false << false;
}

// A broker that requires a client certificate from its CA: the bridge
// connects with one, and is refused without; in each case it keeps trying.
void tst_MqttService::clientCertificate()
{
    QFETCH(bool, withCertificate);
    QFETCH(bool, withCa);
    QFETCH(bool, connects);
    Broker broker(tlsListener + QStringLiteral("\nrequire_certificate true"));
    QVERIFY(makeTlsFiles(broker, "IP:127.0.0.1"));
    QVERIFY(tlsFiles().copyCertificate(broker.dir(), "client", "DNS:orva-mqtt"));
    QVERIFY(broker.start());
    startDevices(1);
    QStringList arguments = { "--broker", QStringLiteral("mqtts://127.0.0.1:%1").arg(broker.port()),
                              "--port", m_links.filePath("stage1") };
    if (withCa)
        arguments << "--ca-file" << broker.dir() + "/ca.pem";
    if (withCertificate)
        arguments << "--cert-file" << broker.dir() + "/client.pem"
                  << "--key-file" << broker.dir() + "/client.key";
    m_bridge.start(QStringLiteral(ORVA_MQTT_PATH), arguments + shortPaces());
    QVERIFY(m_bridge.waitForStarted(5000));
    QVERIFY2(waitForErrors("the broker", 5000), qPrintable(bridgeErrors()));
    const QString errors = bridgeErrors();
    QVERIFY2(errors.contains("connected to the broker") == connects, qPrintable(errors));
    QVERIFY2(errors.contains("cannot reach the broker") != connects, qPrintable(errors));
    QCOMPARE(m_bridge.state(), QProcess::Running);
}

void tst_MqttService::reconnectsOverTls_data()
{
    QTest::addColumn<QString>("trust"); // how the bridge is told of the test's CA
    QTest::newRow("--ca-file") << "option";
    QTest::newRow("the system's store from SSL_CERT_FILE") << "SSL_CERT_FILE";
    QTest::newRow("the system's store from SSL_CERT_DIR") << "SSL_CERT_DIR";
}

// A TLS broker that restarts: the bridge connects again, trusting what it
// trusted the first time, also where that is OpenSSL's default store,
// which the test points at its own CA.
void tst_MqttService::reconnectsOverTls()
{
    QFETCH(QString, trust);
    Broker broker(tlsListener);
    QVERIFY(makeTlsFiles(broker, "IP:127.0.0.1"));
    QVERIFY(broker.start());
    QStringList arguments = { "--broker", QStringLiteral("mqtts://127.0.0.1:%1").arg(broker.port()),
                              "--port", m_links.filePath("stage1") };
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("SSL_CERT_FILE");
    env.remove("SSL_CERT_DIR");
    if (trust == "option") {
        arguments << "--ca-file" << broker.dir() + "/ca.pem";
    } else if (trust == "SSL_CERT_FILE") {
        env.insert(trust, broker.dir() + "/ca.pem");
    } else {
        QVERIFY(QDir(broker.dir()).mkdir("certs"));
        QVERIFY(QFile::copy(broker.dir() + "/ca.pem", broker.dir() + "/certs/ca.pem"));
        QVERIFY(openssl(broker.dir(), "rehash certs"));
        env.insert(trust, broker.dir() + "/certs");
    }
    m_bridge.setProcessEnvironment(env);
    startDevices(1);
    m_bridge.start(QStringLiteral(ORVA_MQTT_PATH), arguments + shortPaces());
    QVERIFY(m_bridge.waitForStarted(5000));
    QVERIFY2(waitForErrors("connected to the broker", 5000), qPrintable(bridgeErrors()));

    // The bridge is held while the broker restarts, so that its first try,
    // a short back-off after it sees the loss, meets the broker up again:
    // the check below is for a try whose handshake fails, and a try refused
    // while the broker was still down would be told in the same words.
    sendSignal(SIGSTOP);
    broker.stop();
    QVERIFY(broker.start());
    sendSignal(SIGCONT);
    QVERIFY2(waitForErrors("lost the broker", 5000), qPrintable(bridgeErrors()));
    QTRY_VERIFY2_WITH_TIMEOUT(bridgeErrors().count("connected to the broker") == 2,
                              qPrintable(bridgeErrors()), 15000);
    QVERIFY2(!bridgeErrors().contains("cannot reach the broker"), qPrintable(bridgeErrors()));
}

// A broker with persistence that restarts from a database older than the
// bridge's connection shows the availability an earlier run left: the
// bridge takes that for what it is and stays, where a process that took
// its session after it connected makes it give way (sameClientId).
void tst_MqttService::brokerWithOlderDatabase()
{
    Broker broker("allow_anonymous true\npersistence true\npersistence_location @DIR/");
    QVERIFY(broker.start());
    startDevices(1);
    const QStringList arguments = bridgeArguments(broker.url(), { "stage1" });
    {
        Peer peer(broker.port());
        QVERIFY(peer.isReady());
        m_bridge.start(QStringLiteral(ORVA_MQTT_PATH), arguments);
        QVERIFY(m_bridge.waitForStarted(5000));
        QVERIFY2(!peer.waitFor(bridgeAvailability(), 0, "online").isEmpty(),
                 qPrintable(bridgeErrors()));
        sendSignal(SIGTERM);
        QVERIFY(m_bridge.waitForFinished(5000));
        QVERIFY(!peer.waitFor(bridgeAvailability(), 0, "offline").isEmpty());
    }
    // The database now holds the earlier run's "offline".
    broker.stop(true);
    QVERIFY(broker.start());
    m_errors.clear();
    m_bridge.start(QStringLiteral(ORVA_MQTT_PATH), arguments);
    QVERIFY(m_bridge.waitForStarted(5000));
    QVERIFY2(waitForErrors("connected to the broker", 5000), qPrintable(bridgeErrors()));
    {
        Peer peer(broker.port());
        QVERIFY(peer.isReady());
        QVERIFY2(!peer.waitFor(bridgeAvailability(), 0, "online").isEmpty(),
                 qPrintable(bridgeErrors()));
    }

    // Back from that database, without this run's "online".
    broker.stop();
    QVERIFY(broker.start());
    QTRY_VERIFY2_WITH_TIMEOUT(bridgeErrors().count("connected to the broker") == 2,
                              qPrintable(bridgeErrors()), 15000);
    QCOMPARE(m_bridge.state(), QProcess::Running);
    Peer peer(broker.port());
    QVERIFY(peer.isReady());
    QVERIFY2(!peer.waitFor(bridgeAvailability(), 0, "online").isEmpty(),
             qPrintable(bridgeErrors()));
    QVERIFY2(!bridgeErrors().contains("took the session"), qPrintable(bridgeErrors()));
}

void tst_MqttService::brokerAllowsQos0_data()
{
    QTest::addColumn<int>("maxQos");
    QTest::newRow("QoS 0 only") << 0;
    QTest::newRow("up to QoS 1") << 1;
}

// A broker's maximum QoS (mosquitto's max_qos, some hosted brokers' rule):
// the bridge connects at what it allows, serves its controller and on
// SIGTERM still publishes "offline" before it leaves.
void tst_MqttService::brokerAllowsQos0()
{
    QFETCH(int, maxQos);
    Broker broker(QStringLiteral("allow_anonymous true\nmax_qos %1").arg(maxQos));
    QVERIFY(broker.start());
    startDevices(1);
    m_bridge.start(QStringLiteral(ORVA_MQTT_PATH), bridgeArguments(broker.url(), { "stage1" }));
    QVERIFY(m_bridge.waitForStarted(5000));
    QVERIFY2(waitForErrors("connected to the broker", 5000), qPrintable(bridgeErrors()));
    QCOMPARE(bridgeErrors().contains("allows QoS 0 only"), maxQos == 0);

    // The test's peer publishes at QoS 1, which such a broker refuses.
    const auto publish = [&broker](const QString &topic, const QByteArray &payload) {
        return QProcess::execute("mosquitto_pub",
                                 { "-p", QString::number(broker.port()), "-t", topic, "-m",
                                   QString::fromUtf8(payload) });
    };
    QProcess subscriber;
    subscriber.start("mosquitto_sub", { "-p", QString::number(broker.port()), "-v", "-t", "#" });
    QVERIFY(subscriber.waitForStarted(5000));
    QByteArray seen;
    QTRY_VERIFY2_WITH_TIMEOUT((seen += subscriber.readAllStandardOutput())
                                      .contains(bridgeAvailability().toUtf8() + " online"),
                              seen.constData(), 5000);
    QCOMPARE(m_devices[0]->waitForFrames(1, 5000).size(), 1);
    // The controller takes commands once its record is read: before, it is
    // offline and the command is refused.
    QTRY_VERIFY2_WITH_TIMEOUT((seen += subscriber.readAllStandardOutput())
                                      .contains(topic("stage1/availability").toUtf8() + " online"),
                              seen.constData(), 5000);
    QCOMPARE(publish(topic("stage1/set"), R"({"brightness":5})"), 0);
    QCOMPARE(framesAfterStart(0, 1), QStringList{ "A5 5A FF C0 00 00 00 00 05 03 00 01" });

    sendSignal(SIGTERM);
    QVERIFY(m_bridge.waitForFinished(5000));
    QCOMPARE(m_bridge.exitCode(), 0);
    QTRY_VERIFY2_WITH_TIMEOUT((seen += subscriber.readAllStandardOutput())
                                      .contains(bridgeAvailability().toUtf8() + " offline"),
                              seen.constData(), 5000);
    stopChild(subscriber);
    QVERIFY2(!bridgeErrors().contains("cannot publish"), qPrintable(bridgeErrors()));
}

QTEST_GUILESS_MAIN(tst_MqttService)
#include "tst_mqttservice.moc"
