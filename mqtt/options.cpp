// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "options.h"

#include "commands.h"

#include "controllerid.h"
#include "discovery.h"
#include "messages.h"
#include "portwatcher.h"
#include "serialports.h"
#include "versiontext.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSysInfo>
#include <QUrl>

#include <cstdio>
#include <optional>
#include <utility>
#include <vector>
#include <systemd/sd-id128.h>

using namespace Orva;

namespace OrvaMqtt {

namespace {

// Turns the command line into an Options object, or into an exit status that ends the program.
// parseOptions() declares the options, parses the arguments and then passes the parser through a
// chain of readers, which check their values and store them in Options. A reader returns an empty
// optional to let the chain go on, or a status that parseOptions() hands back at once. The order
// matters: the broker's URL decides on TLS before the credentials are checked against it, and the
// topic prefix must be known before the client id is derived and the ports are compared. Options
// is filled step by step, so after a status it may hold only some of the values.
constexpr char defaultTopicPrefix[] = "orva";

// Prints the message and gives back the status, so that a failed check is a single return; the
// status converts by itself to the optional that the readers return.
ExitStatus usageError(const QString &message)
{
    printMessage(message);
    return ExitUsage;
}

bool parseBroker(const QString &text, BrokerSettings *broker)
{
    // Strict mode makes a malformed URL invalid, where the tolerant mode would try to mend it and
    // could connect to something the user did not type.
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
    // The default port stands in only where the URL names none, so an explicit ":0" arrives here
    // as 0 and is refused. The fields are already written by then, and the caller must not use
    // them after false.
    return broker->port > 0;
}

// A topic level or prefix of our own: no wildcards, nothing empty.
bool validTopicPart(const QString &text, bool levels)
{
    // MQTT keeps + and # for subscription patterns and forbids the null character in topics, so a
    // name with one of them could not be published to.
    if (text.isEmpty() || text.contains(QLatin1Char('+')) || text.contains(QLatin1Char('#'))
        || text.contains(QChar(0)))
        return false;
    // With `levels` false the text must stay a single level: a slash would shift the levels that
    // follow it in the topic.
    if (!levels)
        return !text.contains(QLatin1Char('/'));
    // Empty levels show up as empty strings in the split: "a//b" gives "a", "", "b", and "/a"
    // gives "", "a". The null QString() compares equal to an empty one, so both are refused.
    return !text.split(QLatin1Char('/')).contains(QString());
}

// The password is read from a file only, so that it never shows in the
// process list; a file that others may read is worth a warning.
bool readPassword(const QString &fileName, QByteArray *password)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        printMessage(Texts::tr("cannot read the password file %1: %2")
                             .arg(fileName, file.errorString()));
        return false;
    }
    // Only the group and the others count here. The warning does not stop the start; the password
    // is read all the same.
    const QFileDevice::Permissions open = QFileDevice::ReadGroup | QFileDevice::ReadOther;
    if (file.permissions() & open)
        printMessage(
                Texts::tr("warning: the password file %1 is readable by others").arg(fileName));
    // Only the first line counts, up to 4096 bytes; what follows it is ignored. An empty file
    // gives an empty password and still counts as read.
    QByteArray line = file.readLine(4096);
    // Takes off the line end in its Unix and its Windows form. Blanks before it stay, since they
    // may belong to the password.
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    *password = line;
    return true;
}

// Unique per machine, so that two bridges on hosts of the same name (every
// fresh Raspberry Pi is "raspberrypi") do not take each other's session.
// It is derived from the machine id with an application id of our own, so
// the machine id itself is never published.
QString machineClientId()
{
    // Part of this machine's identity: another value here would give the same machine another
    // client id, and with it another will topic.
    constexpr sd_id128_t application
            = SD_ID128_MAKE(05, 4e, 52, 7b, a8, 89, 41, c4, 85, 5e, 4b, 4f, be, a4, de, 59);
    sd_id128_t id;
    // 0 means success. The first 6 of the id's 16 bytes become 12 hex digits, so the client id is
    // 22 characters long, all of them valid in a topic level.
    if (sd_id128_get_machine_app_specific(application, &id) == 0)
        return QStringLiteral("orva-mqtt-")
                + QString::fromLatin1(
                        QByteArray(reinterpret_cast<const char *>(id.bytes), 6).toHex());
    // Without a machine id the host name has to do. Characters outside this set become
    // underscores, "my.host" turning into "my_host", so that the result is still one topic level
    // without wildcards.
    static const QRegularExpression other(QStringLiteral("[^A-Za-z0-9_-]"));
    return QStringLiteral("orva-mqtt-")
            + QSysInfo::machineHostName().replace(other, QStringLiteral("_"));
}

// A bridge of another topic prefix is another bridge, with an id of its
// own; the default prefix keeps the id it always had, so that a bridge's
// record and its devices survive an upgrade.
QString defaultClientId(const QString &topicPrefix)
{
    static const QRegularExpression other(QStringLiteral("[^A-Za-z0-9_-]"));
    QString machine = machineClientId();
    if (topicPrefix == QLatin1String(defaultTopicPrefix))
        return machine;
    // The prefix may have several levels but the client id must be one, so "home/orva" is appended
    // as "-home_orva". With its slash kept, the default id would fail the check in readTopics().
    return machine + QLatin1Char('-') + QString(topicPrefix).replace(other, QStringLiteral("_"));
}

// The device file of a port given by name ("ttyUSB0") or path.
QString absolutePort(const QString &port, const SerialPortList &systemPorts)
{
    // What still has no slash after the lookup is taken for a name under /dev, so a port that is
    // not plugged in yet gets its path too.
    QString path = systemLocationOf(port, systemPorts);
    if (!path.contains(QLatin1Char('/')))
        path.prepend(QLatin1String("/dev/"));
    // A relative path is resolved against the directory the program was started in, and "." and
    // ".." are folded by text alone, without following symbolic links. The port need not exist for
    // this.
    return QDir::cleanPath(QDir::current().absoluteFilePath(path));
}

// A single path gets its topic level now, from the path alone, so that it
// is the same whether the port is there at the start or comes later, and
// two that give the same one, or the same discovery node (Home Assistant
// sees "a.b" and "a_b" alike), are refused at once; a port named twice is
// used once, as orva-cli does. A pattern names what matches it when it
// appears, from its device.
std::optional<ExitStatus> parsePorts(const QStringList &given, const QString &topicPrefix,
                                     QList<PortOption> *ports)
{
    // Asked once, so that all the names given are looked up in the same list.
    const SerialPortList systemPorts = availableSerialPorts();
    for (const QString &text : given) {
        // Until an ID is found, the whole text is the path or pattern and the id is empty. A
        // pattern keeps its empty id, which the comparison further down relies on.
        PortOption option{ text, text, QString() };
        const int equals = text.indexOf(QLatin1Char('='));
        if (equals == 0)
            return usageError(Texts::tr("%1: the ID before = is empty").arg(text));
        // An = counts as the separator only if no slash comes before it. "desk=/dev/ttyUSB0" names
        // the controller "desk", while "/dev/serial/by-id/a=b" is a path as a whole.
        const bool named = equals > 0 && !text.left(equals).contains(QLatin1Char('/'));
        if (named) {
            option.id = text.left(equals);
            option.pattern = text.mid(equals + 1);
        }
        // Catches both an empty argument and an ID with nothing behind it, such as "desk=". It
        // must come before absolutePort(), which would turn the empty text into a directory.
        if (option.pattern.isEmpty())
            return usageError(Texts::tr("%1 is not a port").arg(text));
        // Decided on the text as given, before absolutePort() may put the working directory in
        // front, so that characters in that directory's name do not count.
        const bool pattern = PortWatcher::isPattern(option.pattern);
        // A pattern can match several ports, and one ID would then stand for all of them.
        if (named && pattern)
            return usageError(Texts::tr("--port ID=PATH names one port, not the pattern %1")
                                      .arg(option.pattern));
        option.pattern = absolutePort(option.pattern, systemPorts);
        // Patterns skip the checks below, as they have no ID yet to compare.
        if (pattern) {
            ports->append(option);
            continue;
        }
        // Derived from the absolute path, not from the text, so that "ttyUSB0" and "/dev/ttyUSB0"
        // come out the same.
        if (!named)
            option.id = controllerId(givenPortIdentity(option.pattern));
        // Only a derived ID can be empty here: a name before = has at least one character.
        if (option.id.isEmpty())
            return usageError(Texts::tr("%1 is not a port").arg(text));
        // Holds for given and derived IDs alike, since both end up as a topic level.
        if (isReservedId(option.id))
            return usageError(
                    Texts::tr("%1 gives the topic %2, which is reserved").arg(text, option.id));
        if (!validTopicPart(option.id, false))
            return usageError(
                    Texts::tr("%1: the ID must be one topic level without + or #").arg(text));
        // A repeated port does not end the loop, because its ID may still clash with another
        // entry. After "a=/dev/x" and "b=/dev/y", a third "b=/dev/x" repeats the first port but
        // takes the second one's ID, and is refused.
        bool twice = false;
        for (const PortOption &earlier : std::as_const(*ports)) {
            if (earlier.id.isEmpty())
                continue;
            // The location is compared before the ID, since a port given twice without a name has
            // the same ID both times and must not be reported as a clash.
            if (canonicalLocation(earlier.pattern) == canonicalLocation(option.pattern))
                twice = true;
            else if (earlier.id == option.id)
                return usageError(Texts::tr("%1 and %2 give the same topic %3")
                                          .arg(earlier.pattern, text, option.id));
            else if (discoveryNode(topicPrefix, earlier.id)
                     == discoveryNode(topicPrefix, option.id))
                return usageError(
                        Texts::tr("%1 and %2 give IDs that Home Assistant cannot tell apart"
                                  " (%3)")
                                .arg(earlier.text, text, discoveryNode(topicPrefix, option.id)));
        }
        // The first mention wins, with its ID: "a=/dev/x" followed by "b=/dev/x" leaves only "a".
        if (!twice)
            ports->append(option);
    }
    return std::nullopt;
}

// The paces the tests shorten, with where each value goes. --help leaves
// them out: the values that ship are the ones a controller and a broker
// are meant to see.
std::vector<std::pair<QCommandLineOption, int *>> paceOptions(Options *options)
{
    // The pointers lead into the caller's Options, so the list must not outlive it. They are
    // written only by readPaces(), and only for options that are given; the others keep the
    // defaults of Options.
    std::vector<std::pair<QCommandLineOption, int *>> paces{
        { QCommandLineOption(QStringLiteral("save-interval-ms")), &options->paces.saveIntervalMs },
        { QCommandLineOption(QStringLiteral("reopen-delay-ms")), &options->paces.reopenDelayMs },
        { QCommandLineOption(QStringLiteral("complaint-window-ms")),
          &options->paces.complaintWindowMs },
        { QCommandLineOption(QStringLiteral("identify-ms")), &options->paces.identifyMs },
        { QCommandLineOption(QStringLiteral("first-retry-ms")), &options->broker.firstRetryMs },
    };
    for (auto &pace : paces) {
        // The value name is what makes the option take a value; without it the parser would treat
        // it as a bare switch.
        pace.first.setValueName(QStringLiteral("ms"));
        pace.first.setFlags(QCommandLineOption::HiddenFromHelp);
    }
    return paces;
}

std::optional<ExitStatus> readPaces(const QCommandLineParser &parser,
                                    const std::vector<std::pair<QCommandLineOption, int *>> &paces)
{
    // One hour, 3600000 ms.
    constexpr int maxPaceMs = 3600 * 1000;
    for (const auto &pace : paces) {
        if (!parser.isSet(pace.first))
            continue;
        bool ok = false;
        const int ms = parser.value(pace.first).toInt(&ok);
        // Zero and negative numbers are refused along with text that is no number, so a pace that
        // was set is at least 1 ms.
        if (!ok || ms < 1 || ms > maxPaceMs)
            return usageError(Texts::tr("--%1 must be a number of milliseconds from 1 to %2")
                                      .arg(pace.first.names().constFirst())
                                      .arg(maxPaceMs));
        *pace.second = ms;
    }
    return std::nullopt;
}

// How to reach the broker and who we are there.
struct BrokerOptions
{
    // The default is what the parser returns when --broker is absent, so parseBroker() handles
    // both cases alike. The help text spells it out again and has to change with it.
    QCommandLineOption url{ QStringLiteral("broker"),
                            Texts::tr("mqtt://HOST[:PORT] (default mqtt://localhost:1883) or"
                                      " mqtts://HOST[:PORT] (TLS, port 8883)."),
                            Texts::tr("url"), QStringLiteral("mqtt://localhost:1883") };
    QCommandLineOption username{ QStringLiteral("username"), Texts::tr("User name for the broker."),
                                 Texts::tr("name") };
    QCommandLineOption passwordFile{ QStringLiteral("password-file"),
                                     Texts::tr("File whose first line is the broker password."),
                                     Texts::tr("file") };
    QCommandLineOption caFile{ QStringLiteral("ca-file"),
                               Texts::tr("CA certificates for mqtts:// (default: the system's)."),
                               Texts::tr("file") };
    QCommandLineOption certFile{ QStringLiteral("cert-file"),
                                 Texts::tr("Client certificate for mqtts://, with --key-file."),
                                 Texts::tr("file") };
    QCommandLineOption keyFile{ QStringLiteral("key-file"),
                                Texts::tr("Private key of the client certificate."),
                                Texts::tr("file") };
};

// The user name, the password and the TLS files, each checked against the
// broker's scheme.
std::optional<ExitStatus> readCredentials(const QCommandLineParser &parser,
                                          const BrokerOptions &given, BrokerSettings *settings)
{
    settings->username = parser.value(given.username);
    if (parser.isSet(given.passwordFile)) {
        // An empty --username counts as none.
        if (settings->username.isEmpty())
            return usageError(Texts::tr("--password-file needs --username"));
        // readPassword() has already said what went wrong, so only the status is returned here.
        if (!readPassword(parser.value(given.passwordFile), &settings->password))
            return ExitUsage;
    }
    if (parser.isSet(given.caFile)) {
        // Relies on parseBroker() having set tls from the URL's scheme.
        if (!settings->tls)
            return usageError(Texts::tr("--ca-file goes with mqtts:// only"));
        // Checked now, so that a wrong path is a usage error at the start and not a failed TLS
        // connection later.
        if (!QFileInfo(parser.value(given.caFile)).isReadable())
            return usageError(
                    Texts::tr("cannot read the CA file %1").arg(parser.value(given.caFile)));
        settings->caFile = parser.value(given.caFile);
    }
    // A CA file alone is enough for TLS; the certificate and key below are for a broker that wants
    // the client to identify itself.
    if (!parser.isSet(given.certFile) && !parser.isSet(given.keyFile))
        return std::nullopt;
    // True when exactly one of the two is given.
    if (parser.isSet(given.certFile) != parser.isSet(given.keyFile))
        return usageError(Texts::tr("--cert-file and --key-file go together"));
    if (!settings->tls)
        return usageError(Texts::tr("--cert-file and --key-file go with mqtts:// only"));
    for (const QCommandLineOption *option : { &given.certFile, &given.keyFile }) {
        if (!QFileInfo(parser.value(*option)).isReadable())
            return usageError(Texts::tr("cannot read --%1 %2")
                                      .arg(option->names().constFirst(), parser.value(*option)));
    }
    // Stored only once both files have passed, so the settings never hold one without the other.
    settings->certFile = parser.value(given.certFile);
    settings->keyFile = parser.value(given.keyFile);
    return std::nullopt;
}

// --rate, or --baud as orva-cli calls it, so that one line works for both.
std::optional<ExitStatus> readRate(const QCommandLineParser &parser, const QCommandLineOption &rate,
                                   const QCommandLineOption &baud, qint32 *baudRate)
{
    if (parser.isSet(rate) && parser.isSet(baud))
        return usageError(Texts::tr("--rate and --baud are the same option; give one"));
    // With neither given this must pick --rate, as only that one has a default, 500000. The value
    // of an absent --baud is empty and would fail the conversion.
    const QCommandLineOption &rateGiven = parser.isSet(baud) ? baud : rate;
    bool rateOk = false;
    *baudRate = parser.value(rateGiven).toInt(&rateOk);
    // The last name is the long one: --baud is declared as "b" and "baud", so the message says
    // "--baud" even if -b was typed.
    if (!rateOk || (*baudRate != 250000 && *baudRate != 500000))
        return usageError(
                Texts::tr("--%1 must be 250000 or 500000").arg(rateGiven.names().constLast()));
    return std::nullopt;
}

// The topics: the prefixes, the client id and the will that follows from both.
struct TopicOptions
{
    // The help shows the id that this machine gets with the default prefix; with another
    // --topic-prefix readTopics() derives a longer one.
    QCommandLineOption clientId{
        QStringLiteral("client-id"),
        Texts::tr("MQTT client id (default %1, from the machine id and the topic prefix).")
                .arg(defaultClientId(QLatin1String(defaultTopicPrefix))),
        Texts::tr("id")
    };
    QCommandLineOption topicPrefix{ QStringLiteral("topic-prefix"),
                                    Texts::tr("First topic levels (default orva)."),
                                    Texts::tr("prefix"), QLatin1String(defaultTopicPrefix) };
    QCommandLineOption discoveryPrefix{
        QStringLiteral("discovery-prefix"),
        Texts::tr("Home Assistant's discovery prefix (default homeassistant)."),
        Texts::tr("prefix"), QStringLiteral("homeassistant")
    };
    QCommandLineOption noDiscovery{ QStringLiteral("no-discovery"),
                                    Texts::tr("Publish no discovery messages.") };
};

std::optional<ExitStatus> readTopics(const QCommandLineParser &parser, const TopicOptions &given,
                                     Options *options)
{
    BrokerSettings &settings = options->broker;
    settings.maxPayloadSize = maxPayloadSize;
    options->topicPrefix = parser.value(given.topicPrefix);
    // Needs the topic prefix from the line above, which is part of the default id.
    settings.clientId = parser.isSet(given.clientId) ? parser.value(given.clientId)
                                                     : defaultClientId(options->topicPrefix);
    options->discoveryPrefix = parser.value(given.discoveryPrefix);
    options->discovery = !parser.isSet(given.noDiscovery);
    // The client id becomes one level of the will's topic, hence no slash. MQTT stores the length
    // of a string in two bytes, so the limit is 65535 bytes of UTF-8, not characters.
    if (!validTopicPart(settings.clientId, false) || settings.clientId.toUtf8().size() > 65535)
        return usageError(Texts::tr("--client-id must be one topic level without + or #"));
    // Unlike the client id, a prefix may have several levels, such as "home/orva".
    if (!validTopicPart(options->topicPrefix, true)
        || !validTopicPart(options->discoveryPrefix, true))
        return usageError(Texts::tr("topic prefixes must be topic levels without + or #"));
    // Stays the plain machine id, whatever --client-id or --topic-prefix say.
    options->host = machineClientId();
    // Prefix "orva" and client id "desk" give "orva/bridge/desk/availability". Both values go in
    // with one arg() call, so a "%2" inside the prefix is not taken for a placeholder.
    settings.will.topic = QStringLiteral("%1/bridge/%2/availability")
                                  .arg(options->topicPrefix, settings.clientId);
    settings.will.payload = QByteArrayLiteral("offline");
    return std::nullopt;
}

// The controllers to serve: the ports, or --all-ports.
std::optional<ExitStatus> readControllers(const QCommandLineParser &parser,
                                          const QCommandLineOption &port,
                                          const QCommandLineOption &allPorts, Options *options)
{
    // The topic prefix must be set by now, as the ports' discovery nodes are compared under it.
    if (const auto stop = parsePorts(parser.values(port), options->topicPrefix, &options->ports))
        return stop;
    // An entry with neither pattern nor ID stands for the option. It is added after parsePorts(),
    // so it takes no part in the comparisons there, and it can be combined with --port.
    if (parser.isSet(allPorts))
        options->ports.append({ QStringLiteral("--all-ports"), QString(), QString() });
    if (options->ports.isEmpty())
        return usageError(Texts::tr("no controller: give --port or --all-ports"));
    return std::nullopt;
}

} // namespace

// An empty result means that the options are complete and the program goes on; a status means that
// it should end with it, which is ExitSuccess after --help and --version. `arguments` starts with
// the program's name, which the parser skips.
std::optional<ExitStatus> parseOptions(const QStringList &arguments, Options *options)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
            Texts::tr("Makes ORVA LED controllers lights on an MQTT broker, with Home Assistant's"
                      " discovery. It runs until SIGTERM or SIGINT, which end it with"
                      " status 0.")
            + QStringLiteral("\n\n")
            + exitStatusHelp(
                    { ExitSuccess, ExitUsage, ExitTakenOver, ExitRefused, ExitStartFailed }));
    const QCommandLineOption help({ QStringLiteral("h"), QStringLiteral("help") },
                                  Texts::tr("Displays help on commandline options."));
    const QCommandLineOption version(QStringLiteral("version"),
                                     Texts::tr("Displays version information."));
    const BrokerOptions broker;
    const QCommandLineOption port(
            { QStringLiteral("p"), QStringLiteral("port") },
            Texts::tr("Serial port of a controller, by name or path, or ID=PATH to name the"
                      " controller; a quoted shell pattern takes every port that matches."
                      " Ports are followed as they come and go. Once per port."),
            Texts::tr("port"));
    const QCommandLineOption allPorts(QStringLiteral("all-ports"),
                                      Texts::tr("Use every port of an FTDI adapter, as adapters"
                                                " come and go."));
    const QCommandLineOption rate(QStringLiteral("rate"),
                                  Texts::tr("Baud rate: 250000 or 500000 (default)."),
                                  Texts::tr("rate"), QStringLiteral("500000"));
    QCommandLineOption baud({ QStringLiteral("b"), QStringLiteral("baud") }, QString(),
                            Texts::tr("rate"));
    // Still accepted, but left out of --help, which is why it needs no description.
    baud.setFlags(QCommandLineOption::HiddenFromHelp);
    const TopicOptions topics;
    const QCommandLineOption forgetBridge(
            QStringLiteral("forget-bridge"),
            Texts::tr("Empty what the bridge with client id <id> left under the topic prefix"
                      " (its record, its device and the controllers no other bridge serves"
                      " now), then exit."),
            Texts::tr("id"));
    const QCommandLineOption verbose(QStringLiteral("verbose"),
                                     Texts::tr("Print every frame and reply on standard"
                                               " error."));
    // In this order in --help.
    parser.addOptions({ help, version, broker.url, port, allPorts, rate, baud, broker.username,
                        broker.passwordFile, broker.caFile, broker.certFile, broker.keyFile,
                        topics.clientId, topics.topicPrefix, topics.discoveryPrefix,
                        topics.noDiscovery, forgetBridge, verbose });
    // Made from the caller's Options, and kept until readPaces() has written through its pointers.
    const auto paces = paceOptions(options);
    for (const auto &pace : paces)
        parser.addOption(pace.first);

    // parse() reports an error and returns, where process() would end the program itself, so a bad
    // option ends with our own status. Help and version are therefore handled by hand below.
    if (!parser.parse(arguments))
        return usageError(parser.errorText());
    // Answered before the values are checked, so --help works beside a wrong --broker. An unknown
    // option has already failed above.
    if (parser.isSet(help)) {
        fputs(qPrintable(parser.helpText()), stdout);
        return ExitSuccess;
    }
    if (parser.isSet(version)) {
        printf("%s\n", qPrintable(Orva::versionText()));
        return ExitSuccess;
    }
    // This also catches a shell pattern that was not quoted: the shell turns --port /dev/ttyUSB*
    // into several words, the first becomes the option's value and the second ends up here.
    if (!parser.positionalArguments().isEmpty())
        return usageError(
                Texts::tr("unexpected argument \"%1\"").arg(parser.positionalArguments().first()));

    if (const auto stop = readPaces(parser, paces))
        return stop;
    if (!parseBroker(parser.value(broker.url), &options->broker))
        return usageError(Texts::tr("--broker must be mqtt://HOST[:PORT] or"
                                    " mqtts://HOST[:PORT]"));
    // Held aside until it is clear that controllers are served; the rate is checked with
    // --forget-bridge as well.
    qint32 baudRate = 0;
    if (const auto stop = readRate(parser, rate, baud, &baudRate))
        return stop;
    if (const auto stop = readCredentials(parser, broker, &options->broker))
        return stop;
    if (const auto stop = readTopics(parser, topics, options))
        return stop;

    // Comes after the topics, because the bridge is looked for under the topic prefix, and before
    // readControllers(), which would refuse a command line without ports.
    if (parser.isSet(forgetBridge)) {
        options->forgetBridge = parser.value(forgetBridge);
        // An empty id is refused here too, so from now on a nonempty forgetBridge means that the
        // option was given.
        if (!validTopicPart(options->forgetBridge, false))
            return usageError(Texts::tr("--forget-bridge must be one topic level without + or #"));
        if (parser.isSet(port) || parser.isSet(allPorts))
            return usageError(Texts::tr("--forget-bridge serves no controller; give no --port"
                                        " or --all-ports"));
        return std::nullopt;
    }

    options->controller.baudRate = baudRate;
    options->controller.verbose = parser.isSet(verbose);
    options->controller.named = true;
    return readControllers(parser, port, allPorts, options);
}

} // namespace OrvaMqtt
