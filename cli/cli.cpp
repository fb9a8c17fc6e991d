// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli.h"

#include "controller.h"
#include "fields.h"
#include "output.h"
#include "serialports.h"

#include <cstdio>
#include <utility>

using namespace OrvaCli;

namespace {

void printOut(const QByteArray &bytes)
{
    fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

void printLine(const QString &line)
{
    fprintf(stderr, "%s\n", qPrintable(line));
}

} // namespace

// Adding a command is one row here and one function below.
const Cli::Command Cli::s_commands[] = {
    { "ports", "", QT_TR_NOOP("list the serial ports"), &Cli::listPorts },
    { "get", "", QT_TR_NOOP("print the configuration"), &Cli::get },
    { "set", QT_TR_NOOP("field=value..."),
      QT_TR_NOOP("change fields: program, color, order, brightness, speed, leds"), &Cli::set },
    { "save", "", QT_TR_NOOP("store the configuration in the controller"), &Cli::save },
    { "run", "", QT_TR_NOOP("run the stored configuration"), &Cli::runStored },
};

Cli::Cli()
    : m_portOption({ QStringLiteral("p"), QStringLiteral("port") },
                   tr("Serial port to use, by name or path."), tr("port"))
    , m_baudOption({ QStringLiteral("b"), QStringLiteral("baud") },
                   tr("Baud rate: 250000 or 500000 (default)."), tr("rate"),
                   QStringLiteral("500000"))
    , m_jsonOption(QStringLiteral("json"), tr("get: print one JSON object instead of text."))
    , m_verboseOption(QStringLiteral("verbose"),
                      tr("Print every frame and reply on standard error."))
{
    m_parser.setApplicationDescription(description());
    m_parser.addHelpOption();
    m_parser.addVersionOption();
    m_parser.addOptions({ m_portOption, m_baudOption, m_jsonOption, m_verboseOption });
    m_parser.addPositionalArgument(QStringLiteral("command"), tr("ports, get, set, save or run."),
                                   QStringLiteral("<command> [field=value...]"));
}

QString Cli::description() const
{
    QString text = tr("Reads and changes the configuration of an ORVA LED controller.") + "\n\n"
            + tr("Commands:") + '\n';
    for (const Command &command : s_commands) {
        const QString usage = QLatin1String(command.name) + QLatin1Char(' ')
                + (*command.synopsis ? tr(command.synopsis) : QString());
        text += QStringLiteral("  %1 %2\n").arg(usage.leftJustified(20), tr(command.help));
    }
    return text + '\n'
            + tr("Exit status: 0 success, 1 the device did not answer properly,\n"
                 "2 usage or value error, 3 the port could not be opened.");
}

int Cli::usageError(const QString &message)
{
    printLine(QLatin1String("orva-cli: ") + message);
    return UsageError;
}

bool Cli::takesNoArguments(const QStringList &arguments)
{
    if (!arguments.isEmpty()) {
        usageError(tr("%1 takes no arguments").arg(m_command));
        return false;
    }
    return true;
}

bool Cli::takesNothing(const QStringList &arguments)
{
    if (!takesNoArguments(arguments))
        return false;
    if (m_parser.isSet(m_jsonOption)) {
        usageError(tr("--json goes with get only"));
        return false;
    }
    return true;
}

int Cli::exec(const QStringList &arguments)
{
    if (!m_parser.parse(arguments))
        return usageError(m_parser.errorText());
    if (m_parser.isSet(QStringLiteral("help")))
        m_parser.showHelp(Success);
    if (m_parser.isSet(QStringLiteral("version")))
        m_parser.showVersion();

    bool baudOk = false;
    m_baudRate = m_parser.value(m_baudOption).toInt(&baudOk);
    if (!baudOk || (m_baudRate != 250000 && m_baudRate != 500000))
        return usageError(tr("--baud must be 250000 or 500000"));

    const QStringList positional = m_parser.positionalArguments();
    if (positional.isEmpty())
        return usageError(tr("no command given; see orva-cli --help"));
    m_command = positional.first();
    for (const Command &command : s_commands) {
        if (m_command == QLatin1String(command.name))
            return (this->*command.handler)(positional.mid(1));
    }
    return usageError(tr("unknown command \"%1\"").arg(m_command));
}

int Cli::onController(const Task &task)
{
    if (m_parser.value(m_portOption).isEmpty())
        return usageError(tr("%1 needs --port").arg(m_command));
    Report report;
    {
        Controller controller(m_parser.value(m_portOption), m_baudRate,
                              m_parser.isSet(m_verboseOption), &report);
        report.exitCode = controller.open();
        if (report.exitCode == Success)
            report.exitCode = task(controller);
    }
    printOut(report.out);
    for (const QString &line : std::as_const(report.errors))
        printLine(line);
    return report.exitCode;
}

int Cli::listPorts(const QStringList &arguments)
{
    if (!takesNothing(arguments))
        return UsageError;
    const SerialPortList ports = availableSerialPorts();
    if (ports.isEmpty())
        printLine(tr("No serial port detected!\n\nPlease check connection and try again..."));
    printOut(portsText(ports).toLocal8Bit());
    return Success;
}

int Cli::get(const QStringList &arguments)
{
    if (!takesNoArguments(arguments))
        return UsageError;
    const bool json = m_parser.isSet(m_jsonOption);
    return onController([json](Controller &controller) {
        Orva::Config config;
        if (const int code = controller.readConfig(&config))
            return code;
        controller.print(json ? configJson(config) : configText(config).toLocal8Bit());
        return int(Success);
    });
}

int Cli::set(const QStringList &arguments)
{
    if (m_parser.isSet(m_jsonOption))
        return usageError(tr("--json goes with get only"));
    // Every value is checked before the port is even opened.
    if (arguments.isEmpty())
        return usageError(tr("set needs at least one field=value"));
    QList<Assignment> assignments;
    QString error;
    if (!parseAssignments(arguments, &assignments, &error))
        return usageError(error);
    return onController([assignments](Controller &controller) {
        Orva::Config config;
        if (const int code = controller.readConfig(&config))
            return code;
        for (const Assignment &assignment : assignments)
            apply(assignment, &config);
        return controller.writeConfig(config);
    });
}

int Cli::save(const QStringList &arguments)
{
    if (!takesNothing(arguments))
        return UsageError;
    return onController(
            [](Controller &controller) { return controller.sendCommand(Orva::SET_EPM); });
}

int Cli::runStored(const QStringList &arguments)
{
    if (!takesNothing(arguments))
        return UsageError;
    return onController(
            [](Controller &controller) { return controller.sendCommand(Orva::GET_EPM); });
}
