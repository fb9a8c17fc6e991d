// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef ORVACLI_CLI_H
#define ORVACLI_CLI_H

#include "assignments.h"
#include "controller.h"
#include "exitstatus.h"
#include "serialports.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace OrvaCli {

// orva-cli's command line: the options, the table of commands and one
// function per command. Every text orva-cli prints is translated in this
// class's context, "Cli".
class Cli
{
    Q_DECLARE_TR_FUNCTIONS(Cli)

public:
    // What a command's outcome on a controller means for orva-cli's exit
    // status: the one place that maps the one to the other.
    static Orva::ExitStatus exitStatusOf(Orva::Outcome outcome);

    Cli();

    // Parses `arguments` (the program first), runs the command and returns
    // the exit status.
    int exec(const QStringList &arguments);

private:
    int run(const QStringList &arguments);

    using Handler = int (Cli::*)(const QStringList &arguments);
    struct Subcommand
    {
        const char *name;
        const char *synopsis; // the command's arguments, for the help
        const char *help; // one line, translated
        Handler handler;
    };
    static const Subcommand s_commands[];

    int listPorts(const QStringList &arguments);
    int get(const QStringList &arguments);
    int set(const QStringList &arguments);
    int save(const QStringList &arguments);
    int runStored(const QStringList &arguments);
    // save and run: one command without a record to every controller.
    int sendToEach(const QStringList &arguments, Orva::CommandCode cmd);

    // What a command does on one opened controller, `index` being its place
    // in the list given; it calls `done` when it is over.
    using Task = std::function<void(Orva::Controller &controller, int index,
                                    const Orva::Controller::Done &done)>;
    // Opens every chosen controller and runs `task` on all of them at once,
    // in one event loop; prints what each reported in the order given and
    // returns the highest exit status.
    int onEachController(const Task &task);
    // A controller for each of m_controllers, opened; each report says how.
    std::vector<std::unique_ptr<Orva::Controller>>
    openControllers(std::vector<Orva::Report> *reports) const;
    void print(const Orva::Report &report, const Orva::ControllerSettings &controller);

    // Fills m_controllers with `ports` (a name, a path or a shell pattern,
    // which takes the ports that match now) and, with --all-ports, the FTDI
    // adapters; a controller named twice is taken once.
    int choosePorts(const QStringList &ports);
    // `named`: given with --port or in a backup, not found by --all-ports.
    void addController(const QString &location, bool named);
    bool portsGiven() const;
    // The assignments of a backup file for each chosen port, in their order.
    int backupPerPort(const QString &fileName, std::vector<Orva::Assignments> *perPort);

    // Standard output, with failures remembered for the exit status.
    void printOut(const QByteArray &bytes);
    int checkOutput(int exitCode);

    QString description() const;
    // Each prints the usage error itself.
    bool takesNoArguments(const QStringList &arguments);
    bool takesNothing(const QStringList &arguments); // no arguments and no --json
    int usageError(const QString &message);

    QString m_command;
    QCommandLineParser m_parser;
    QCommandLineOption m_portOption;
    QCommandLineOption m_allPortsOption;
    QCommandLineOption m_baudOption;
    QCommandLineOption m_rateOption;
    QCommandLineOption m_jsonOption;
    QCommandLineOption m_verboseOption;
    qint32 m_baudRate = 500000;
    Orva::SerialPortList m_systemPorts;
    QList<Orva::ControllerSettings> m_controllers;
    // The device file behind each chosen controller, and where it was given.
    QHash<QString, QString> m_chosenDevices;
    bool m_printedGroup = false;
    QString m_outputError; // why standard output failed first
};

} // namespace OrvaCli

#endif // ORVACLI_CLI_H
