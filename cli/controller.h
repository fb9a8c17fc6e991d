// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef ORVACLI_CONTROLLER_H
#define ORVACLI_CONTROLLER_H

#include "orvaprotocol.h"

#include <QByteArray>
#include <QSerialPort>
#include <QString>
#include <QStringList>

namespace OrvaCli {

// Documented in orva-cli(1); scripts depend on them.
enum ExitCode {
    Success = 0,
    NoAnswer = 1, // time-out, or a configuration reply too short
    UsageError = 2, // command line, field or value
    PortError = 3, // the port could not be opened or set up
};

// A port to work on and how to talk to it.
struct Link
{
    QString port; // as given: a name or a path
    QString location; // the device file behind it, which messages name
    qint32 baudRate = 500000;
    bool verbose = false; // every frame and reply to the report's errors
    bool named = false; // prefix the report's lines with the location
};

// What a command printed on one controller and how it ended. Plain data, kept
// apart from the terminal, so that it can leave a worker thread and the
// output of several controllers can be grouped.
struct Report
{
    int exitCode = Success;
    QByteArray out; // for standard output
    QStringList errors; // lines for standard error
};

// One ORVA controller on its serial port, opened and set up as the window
// does, with the exchange the window uses. Lives in one thread, which its
// blocking calls hold.
class Controller
{
public:
    Controller(const Link &link, Report *report);

    int open();
    // SET_EPM or GET_EPM: a frame without a record.
    int sendCommand(int cmd);
    int readConfig(Orva::Config *config, int *status);
    int writeConfig(const Orva::Config &config);

    const QString &location() const { return m_link.location; }
    void print(const QByteArray &text) { m_report->out += text; }
    void error(const QString &message);

private:
    int transfer(int cmd, const QByteArray &frame, QByteArray *reply);
    int failed(int cmd);
    // A command whose reply is a status byte alone.
    int order(int cmd, const QByteArray &frame);
    void log(const QString &line);

    QSerialPort m_port;
    Link m_link;
    Report *m_report;
};

} // namespace OrvaCli

#endif // ORVACLI_CONTROLLER_H
