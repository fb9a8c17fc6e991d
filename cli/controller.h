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

// What a command printed on one controller and how it ended. Kept apart from
// the terminal so that the output of several controllers can be grouped.
struct Report
{
    int exitCode = Success;
    QByteArray out; // for standard output
    QStringList errors; // lines for standard error
};

// One ORVA controller on its serial port, opened and set up as the window
// does, with the exchange the window uses. Errors and, with `verbose`, every
// frame go to the report.
class Controller
{
public:
    Controller(const QString &port, qint32 baudRate, bool verbose, Report *report);

    int open();
    // SET_EPM or GET_EPM: a frame without a record.
    int sendCommand(int cmd);
    int readConfig(Orva::Config *config);
    int writeConfig(const Orva::Config &config);

    void print(const QByteArray &text) { m_report->out += text; }
    void error(const QString &message);

private:
    int transfer(int cmd, const QByteArray &frame, QByteArray *reply);
    int failed(int cmd);
    QString location() const;

    QSerialPort m_port;
    QString m_name;
    qint32 m_baudRate;
    bool m_verbose;
    Report *m_report;
};

} // namespace OrvaCli

#endif // ORVACLI_CONTROLLER_H
