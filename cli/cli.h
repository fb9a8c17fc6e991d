// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef ORVACLI_CLI_H
#define ORVACLI_CLI_H

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>

#include <functional>

namespace OrvaCli {
class Controller;
}

// orva-cli's command line: the options, the table of commands and one
// function per command. Every text orva-cli prints is translated in this
// class's context, "Cli".
class Cli
{
    Q_DECLARE_TR_FUNCTIONS(Cli)

public:
    Cli();

    // Parses `arguments` (the program first), runs the command and returns
    // the exit status.
    int exec(const QStringList &arguments);

private:
    using Handler = int (Cli::*)(const QStringList &arguments);
    struct Command
    {
        const char *name;
        const char *synopsis; // the command's arguments, for the help
        const char *help; // one line, translated
        Handler handler;
    };
    static const Command s_commands[];

    int listPorts(const QStringList &arguments);
    int get(const QStringList &arguments);
    int set(const QStringList &arguments);
    int save(const QStringList &arguments);
    int runStored(const QStringList &arguments);

    using Task = std::function<int(OrvaCli::Controller &controller)>;
    // Opens the port and runs `task` on its controller; prints what it reported.
    int onController(const Task &task);

    QString description() const;
    // Each prints the usage error itself.
    bool takesNoArguments(const QStringList &arguments);
    bool takesNothing(const QStringList &arguments); // no arguments and no --json
    int usageError(const QString &message);

    QString m_command;
    QCommandLineParser m_parser;
    QCommandLineOption m_portOption;
    QCommandLineOption m_baudOption;
    QCommandLineOption m_jsonOption;
    QCommandLineOption m_verboseOption;
    qint32 m_baudRate = 500000;
};

#endif // ORVACLI_CLI_H
