// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "options.h"

#include "serialports.h"
#include "versiontext.h"

#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSerialPortInfo>
#include <QSysInfo>
#include <QUrl>

#include <cstdio>

using namespace Orva;

namespace OrvaMqtt {

namespace {

void printLine(const QString &line)
{
    fprintf(stderr, "orva-mqtt: %s\n", qPrintable(line));
}

int usageError(const QString &message)
{
    printLine(message);
    return UsageError;
}

QString sanitized(QString text)
{
    static const QRegularExpression other(QStringLiteral("[^A-Za-z0-9_-]"));
    return text.replace(other, QStringLiteral("_"));
}

bool parseBroker(const QString &text, BrokerSettings *broker)
{
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme();
    if (!url.isValid() || (scheme != QLatin1String("mqtt") && scheme != QLatin1String("mqtts"))
        || url.host().isEmpty() || !url.userInfo().isEmpty()
        || !(url.path().isEmpty() || url.path() == QLatin1String("/")) || url.hasQuery()
        || url.hasFragment())
        return false;
    broker->tls = scheme == QLatin1String("mqtts");
    broker->host = url.host();
    broker->port = url.port(broker->tls ? 8883 : 1883);
    return broker->port > 0;
}

// A topic level or prefix of our own: no wildcards, nothing empty.
bool validTopicPart(const QString &text, bool levels)
{
    if (text.isEmpty() || text.contains(QLatin1Char('+')) || text.contains(QLatin1Char('#'))
        || text.contains(QChar(0)))
        return false;
    if (!levels)
        return !text.contains(QLatin1Char('/'));
    return !text.split(QLatin1Char('/')).contains(QString());
}

// The password is read from a file only, so that it never shows in the
// process list; a file that others may read is worth a warning.
bool readPassword(const QString &fileName, QByteArray *password)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        printLine(QStringLiteral("cannot read the password file %1: %2")
                          .arg(fileName, file.errorString()));
        return false;
    }
    const QFileDevice::Permissions open = QFileDevice::ReadGroup | QFileDevice::ReadOther;
    if (file.permissions() & open)
        printLine(QStringLiteral("warning: the password file %1 is readable by others")
                          .arg(fileName));
    QByteArray line = file.readLine(4096);
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    *password = line;
    return true;
}

} // namespace

QString controllerId(const QString &port)
{
    const QString device = canonicalLocation(port);
    const auto infos = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : infos) {
        if ((info.portName() == port || canonicalLocation(info.systemLocation()) == device)
            && !info.serialNumber().isEmpty())
            return sanitized(info.serialNumber());
    }
    return sanitized(QFileInfo(port).fileName());
}

int parseOptions(const QStringList &arguments, Options *options)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
            "Makes ORVA LED controllers lights on an MQTT broker, with Home Assistant's"
            " discovery.\n\nExit status: 0 after SIGTERM or SIGINT, 2 usage or value error,"
            " 4 the broker refused the credentials."));
    const QCommandLineOption help({ QStringLiteral("h"), QStringLiteral("help") },
                                  QStringLiteral("Displays help on commandline options."));
    const QCommandLineOption version(QStringLiteral("version"),
                                     QStringLiteral("Displays version information."));
    const QCommandLineOption broker(
            QStringLiteral("broker"),
            QStringLiteral("mqtt://HOST[:PORT] (default mqtt://localhost:1883) or"
                           " mqtts://HOST[:PORT] (TLS, port 8883)."),
            QStringLiteral("url"), QStringLiteral("mqtt://localhost:1883"));
    const QCommandLineOption port(
            { QStringLiteral("p"), QStringLiteral("port") },
            QStringLiteral("Serial port of a controller, by name or path; once per controller."),
            QStringLiteral("port"));
    const QCommandLineOption allPorts(QStringLiteral("all-ports"),
                                      QStringLiteral("Use every port of an FTDI adapter."));
    const QCommandLineOption rate(QStringLiteral("rate"),
                                  QStringLiteral("Baud rate: 250000 or 500000 (default)."),
                                  QStringLiteral("rate"), QStringLiteral("500000"));
    const QCommandLineOption username(QStringLiteral("username"),
                                      QStringLiteral("User name for the broker."),
                                      QStringLiteral("name"));
    const QCommandLineOption passwordFile(
            QStringLiteral("password-file"),
            QStringLiteral("File whose first line is the broker password."),
            QStringLiteral("file"));
    const QCommandLineOption caFile(
            QStringLiteral("ca-file"),
            QStringLiteral("CA certificates for mqtts:// (default: the system's)."),
            QStringLiteral("file"));
    const QCommandLineOption clientId(
            QStringLiteral("client-id"),
            QStringLiteral("MQTT client id (default orva-mqtt-<hostname>)."), QStringLiteral("id"),
            QStringLiteral("orva-mqtt-") + QSysInfo::machineHostName());
    const QCommandLineOption topicPrefix(QStringLiteral("topic-prefix"),
                                         QStringLiteral("First topic levels (default orva)."),
                                         QStringLiteral("prefix"), QStringLiteral("orva"));
    const QCommandLineOption discoveryPrefix(
            QStringLiteral("discovery-prefix"),
            QStringLiteral("Home Assistant's discovery prefix (default homeassistant)."),
            QStringLiteral("prefix"), QStringLiteral("homeassistant"));
    const QCommandLineOption noDiscovery(QStringLiteral("no-discovery"),
                                         QStringLiteral("Publish no discovery messages."));
    const QCommandLineOption verbose(QStringLiteral("verbose"),
                                     QStringLiteral("Print every frame and reply on standard"
                                                    " error."));
    parser.addOptions({ help, version, broker, port, allPorts, rate, username, passwordFile, caFile,
                        clientId, topicPrefix, discoveryPrefix, noDiscovery, verbose });

    if (!parser.parse(arguments))
        return usageError(parser.errorText());
    if (parser.isSet(help)) {
        fputs(qPrintable(parser.helpText()), stdout);
        return Success;
    }
    if (parser.isSet(version)) {
        printf("%s\n", qPrintable(Orva::versionText()));
        return Success;
    }
    if (!parser.positionalArguments().isEmpty())
        return usageError(QStringLiteral("unexpected argument \"%1\"")
                                  .arg(parser.positionalArguments().first()));

    BrokerSettings &settings = options->broker;
    if (!parseBroker(parser.value(broker), &settings))
        return usageError(QStringLiteral("--broker must be mqtt://HOST[:PORT] or"
                                         " mqtts://HOST[:PORT]"));
    bool rateOk = false;
    const int baudRate = parser.value(rate).toInt(&rateOk);
    if (!rateOk || (baudRate != 250000 && baudRate != 500000))
        return usageError(QStringLiteral("--rate must be 250000 or 500000"));
    settings.username = parser.value(username);
    if (parser.isSet(passwordFile)) {
        if (settings.username.isEmpty())
            return usageError(QStringLiteral("--password-file needs --username"));
        if (!readPassword(parser.value(passwordFile), &settings.password))
            return UsageError;
    }
    if (parser.isSet(caFile)) {
        if (!settings.tls)
            return usageError(QStringLiteral("--ca-file goes with mqtts:// only"));
        if (!QFileInfo(parser.value(caFile)).isReadable())
            return usageError(
                    QStringLiteral("cannot read the CA file %1").arg(parser.value(caFile)));
        settings.caFile = parser.value(caFile);
    }
    settings.clientId = parser.value(clientId);
    options->topicPrefix = parser.value(topicPrefix);
    options->discoveryPrefix = parser.value(discoveryPrefix);
    options->discovery = !parser.isSet(noDiscovery);
    if (!validTopicPart(settings.clientId, false) || settings.clientId.toUtf8().size() > 65535)
        return usageError(QStringLiteral("--client-id must be one topic level without + or #"));
    if (!validTopicPart(options->topicPrefix, true)
        || !validTopicPart(options->discoveryPrefix, true))
        return usageError(QStringLiteral("topic prefixes must be topic levels without + or #"));
    settings.willTopic = QStringLiteral("%1/bridge/%2/availability")
                                 .arg(options->topicPrefix, settings.clientId);

    // The controllers: a port named twice is used once, as orva-cli does.
    const SerialPortList systemPorts = availableSerialPorts();
    QStringList given = parser.values(port);
    if (parser.isSet(allPorts)) {
        const SerialPortList adapters = preferredPorts(systemPorts);
        if (adapters.isEmpty())
            return usageError(QStringLiteral("--all-ports: no FTDI adapter found"));
        for (const SerialPortEntry &adapter : adapters)
            given.append(adapter.systemLocation);
    }
    for (const QString &name : std::as_const(given)) {
        ControllerEntry entry;
        entry.id = controllerId(name);
        entry.settings.port = systemLocationOf(name, systemPorts);
        entry.settings.location = entry.settings.port;
        entry.settings.baudRate = baudRate;
        entry.settings.verbose = parser.isSet(verbose);
        entry.settings.named = true;
        bool twice = false;
        for (const ControllerEntry &earlier : std::as_const(options->controllers)) {
            if (canonicalLocation(earlier.settings.location)
                == canonicalLocation(entry.settings.location)) {
                twice = true;
            } else if (earlier.id == entry.id) {
                return usageError(QStringLiteral("%1 and %2 give the same topic %3")
                                          .arg(earlier.settings.location, name, entry.id));
            }
        }
        if (entry.id.isEmpty())
            return usageError(QStringLiteral("%1 is not a port").arg(name));
        if (entry.id == QLatin1String("all") || entry.id == QLatin1String("bridge"))
            return usageError(
                    QStringLiteral("%1 gives the topic %2, which is reserved").arg(name, entry.id));
        if (!twice)
            options->controllers.append(entry);
    }
    if (options->controllers.isEmpty())
        return usageError(QStringLiteral("no controller: give --port or --all-ports"));
    return -1;
}

} // namespace OrvaMqtt
