// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

// orva-cli: reads and changes the configuration of an ORVA LED controller from
// the command line, with the same exchange on the port as the ORVA-Setup window.

#include "fields.h"
#include "orvalink.h"
#include "orvaprotocol.h"
#include "output.h"
#include "serialports.h"
#include "translation.h"
#include "versiontext.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <QTranslator>

#include <cstdio>

namespace {

// Documented in orva-cli(1); scripts depend on them.
enum ExitCode {
    Success = 0,
    NoAnswer = 1, // time-out, or a configuration reply too short
    UsageError = 2, // command line, field or value
    PortError = 3, // the port could not be opened or set up
};

void printOut(const QByteArray &bytes)
{
    fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

void printLine(const QString &line)
{
    fprintf(stderr, "%s\n", qPrintable(line));
}

void printError(const QString &message)
{
    printLine(QLatin1String("orva-cli: ") + message);
}

int usageError(const QString &message)
{
    printError(message);
    return UsageError;
}

QString commandFailed(int cmd)
{
    switch (cmd) {
    case Orva::SET_CFG:
        return QCoreApplication::translate("orva", "ORVA-Command \"SET_CFG\" failed!");
    case Orva::GET_CFG:
        return QCoreApplication::translate("orva", "ORVA-Command \"GET_CFG\" failed!");
    case Orva::SET_EPM:
        return QCoreApplication::translate("orva", "ORVA-Command \"SET_EPM\" failed!");
    case Orva::GET_EPM:
        return QCoreApplication::translate("orva", "ORVA-Command \"GET_EPM\" failed!");
    }
    return QString();
}

// Opens and sets up the port as the window does on Connect.
int openPort(QSerialPort &port, const QString &path, qint32 baudRate)
{
    port.setPortName(path);
    bool ok = port.open(QIODevice::ReadWrite);
    if (ok) {
        port.clear(QSerialPort::AllDirections);
        ok = port.setBaudRate(baudRate, QSerialPort::AllDirections)
                && port.setDataBits(QSerialPort::Data8) && port.setParity(QSerialPort::NoParity)
                && port.setStopBits(QSerialPort::OneStop)
                && port.setFlowControl(QSerialPort::NoFlowControl);
    }
    if (!ok) {
        // Named as the window names it: by the device file behind the port.
        const QSerialPortInfo info(path);
        const QString location = info.isNull() ? path : info.systemLocation();
        printError(QCoreApplication::translate("orva", "\nCould not connect to ORVA @ %1: %2!")
                           .arg(location, port.errorString())
                           .trimmed());
        const QString hint = openFailureHint(location, port.error());
        if (!hint.isEmpty())
            printError(hint);
        return PortError;
    }
    return Success;
}

// One request and its reply; with `verbose` both go to stderr as the window logs them.
int transfer(QSerialPort &port, int cmd, const QByteArray &frame, bool verbose, QByteArray *reply)
{
    if (verbose)
        printLine(QLatin1String("> ") + Orva::hexText(frame));
    switch (Orva::exchange(port, frame, reply)) {
    case Orva::ExchangeResult::Replied:
        if (verbose)
            printLine(QLatin1String("< ") + Orva::hexText(*reply));
        return Success;
    case Orva::ExchangeResult::WriteTimeout:
        printError(QCoreApplication::translate("orva", "Timeout writing data!"));
        break;
    case Orva::ExchangeResult::ReadTimeout:
        printError(QCoreApplication::translate("orva", "Timeout reading data!"));
        break;
    }
    printError(commandFailed(cmd));
    return NoAnswer;
}

int sendCommand(QSerialPort &port, int cmd, bool verbose)
{
    QByteArray reply;
    return transfer(port, cmd, Orva::buildFrame(cmd), verbose, &reply);
}

int readConfig(QSerialPort &port, bool verbose, Orva::Config *config)
{
    QByteArray reply;
    if (const int code
        = transfer(port, Orva::GET_CFG, Orva::buildFrame(Orva::GET_CFG), verbose, &reply))
        return code;
    if (!Orva::decodeConfigReply(reply, config)) {
        printError(QCoreApplication::translate(
                           "orva", "Configuration reply incomplete: %1 of %2 bytes received.")
                           .arg(reply.size())
                           .arg(Orva::configReplySize));
        printError(commandFailed(Orva::GET_CFG));
        return NoAnswer;
    }
    return Success;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orva-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ORVA_VERSION));
    QTranslator translator;
    installTranslation(translator);

    QCommandLineParser parser;
    parser.setApplicationDescription(QCoreApplication::translate(
            "orva-cli",
            "Reads and changes the configuration of an ORVA LED controller.\n"
            "\n"
            "Commands:\n"
            "  ports                list the serial ports\n"
            "  get                  print the configuration\n"
            "  set field=value...   change fields: program, color, order,\n"
            "                       brightness, speed, leds\n"
            "  save                 store the configuration in the controller\n"
            "  run                  run the stored configuration\n"
            "\n"
            "Exit status: 0 success, 1 the device did not answer properly,\n"
            "2 usage or value error, 3 the port could not be opened."));
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();
    const QCommandLineOption portOption(
            { QStringLiteral("p"), QStringLiteral("port") },
            QCoreApplication::translate("orva-cli", "Serial port to use, by name or path."),
            QCoreApplication::translate("orva-cli", "port"));
    const QCommandLineOption baudOption(
            { QStringLiteral("b"), QStringLiteral("baud") },
            QCoreApplication::translate("orva-cli", "Baud rate: 250000 or 500000 (default)."),
            QCoreApplication::translate("orva-cli", "rate"), QStringLiteral("500000"));
    const QCommandLineOption jsonOption(
            QStringLiteral("json"),
            QCoreApplication::translate("orva-cli", "get: print one JSON object instead of text."));
    const QCommandLineOption verboseOption(
            QStringLiteral("verbose"),
            QCoreApplication::translate("orva-cli",
                                        "Print every frame and reply on standard error."));
    parser.addOptions({ portOption, baudOption, jsonOption, verboseOption });
    parser.addPositionalArgument(
            QStringLiteral("command"),
            QCoreApplication::translate("orva-cli", "ports, get, set, save or run."),
            QStringLiteral("<command> [field=value...]"));

    if (!parser.parse(QCoreApplication::arguments()))
        return usageError(parser.errorText());
    if (parser.isSet(helpOption))
        parser.showHelp(Success);
    if (parser.isSet(versionOption)) {
        printOut(Orva::versionText().toLocal8Bit() + '\n');
        return Success;
    }

    bool baudOk = false;
    const qint32 baudRate = parser.value(baudOption).toInt(&baudOk);
    if (!baudOk || (baudRate != 250000 && baudRate != 500000))
        return usageError(
                QCoreApplication::translate("orva-cli", "--baud must be 250000 or 500000"));

    const QStringList positional = parser.positionalArguments();
    if (positional.isEmpty())
        return usageError(
                QCoreApplication::translate("orva-cli", "no command given; see orva-cli --help"));
    const QString &command = positional.first();
    const QStringList arguments = positional.mid(1);
    const QStringList commands
            = { QStringLiteral("ports"), QStringLiteral("get"), QStringLiteral("set"),
                QStringLiteral("save"), QStringLiteral("run") };
    if (!commands.contains(command))
        return usageError(
                QCoreApplication::translate("orva-cli", "unknown command \"%1\"").arg(command));
    const bool isSet = command == QLatin1String("set");
    if (!isSet && !arguments.isEmpty())
        return usageError(
                QCoreApplication::translate("orva-cli", "%1 takes no arguments").arg(command));
    if (parser.isSet(jsonOption) && command != QLatin1String("get"))
        return usageError(QCoreApplication::translate("orva-cli", "--json goes with get only"));

    if (command == QLatin1String("ports")) {
        const SerialPortList ports = availableSerialPorts();
        if (ports.isEmpty()) {
            printLine(QCoreApplication::translate(
                    "orva",
                    "No serial port detected!\n\nPlease check connection and try again..."));
        }
        printOut(OrvaCli::portsText(ports).toLocal8Bit());
        return Success;
    }

    // Every value is checked before the port is even opened.
    QList<OrvaCli::Assignment> assignments;
    if (isSet) {
        if (arguments.isEmpty())
            return usageError(
                    QCoreApplication::translate("orva-cli", "set needs at least one field=value"));
        QString error;
        if (!OrvaCli::parseAssignments(arguments, &assignments, &error))
            return usageError(error);
    }
    if (parser.value(portOption).isEmpty())
        return usageError(QCoreApplication::translate("orva-cli", "%1 needs --port").arg(command));

    QSerialPort port;
    if (const int code = openPort(port, parser.value(portOption), baudRate))
        return code;
    const bool verbose = parser.isSet(verboseOption);

    if (command == QLatin1String("save"))
        return sendCommand(port, Orva::SET_EPM, verbose);
    if (command == QLatin1String("run"))
        return sendCommand(port, Orva::GET_EPM, verbose);

    // get and set both start from the device's configuration.
    Orva::Config config;
    if (const int code = readConfig(port, verbose, &config))
        return code;
    if (!isSet) {
        printOut(parser.isSet(jsonOption) ? OrvaCli::configJson(config)
                                          : OrvaCli::configText(config).toLocal8Bit());
        return Success;
    }
    for (const OrvaCli::Assignment &assignment : qAsConst(assignments))
        OrvaCli::apply(assignment, &config);
    QByteArray reply;
    return transfer(port, Orva::SET_CFG, Orva::buildSetConfigFrame(config), verbose, &reply);
}
