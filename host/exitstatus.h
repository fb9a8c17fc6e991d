// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef EXITSTATUS_H
#define EXITSTATUS_H

#include <QCoreApplication>
#include <QList>
#include <QString>

namespace Orva {

// The exit statuses of the command-line programs: one table, so that a
// number means the same in every program that uses it. Scripts and the
// service's RestartPreventExitStatus= depend on them; the manual pages and
// the README list them.
enum ExitStatus {
    ExitSuccess = 0, // done; for orva-mqtt, stopped by SIGTERM or SIGINT
    ExitNoAnswer = 1, // orva-cli: time-out, or a configuration reply too short
    ExitUsage = 2, // command line, field or value
    ExitPortFailed = 3, // orva-cli: the port could not be opened or set up
    ExitOutputFailed = 4, // orva-cli: standard output could not be written
    ExitTakenOver = 5, // orva-mqtt: another client took the session
    ExitRefused = 6, // orva-mqtt: the broker refused the connection
    ExitStartFailed = 7, // orva-mqtt: a resource of the system could not be had
};

// The translation context, "ExitStatus", of the statuses' descriptions.
class ExitStatusText
{
    Q_DECLARE_TR_FUNCTIONS(ExitStatus)
};

// "Exit status:" and one line for each of `statuses`, for --help.
QString exitStatusHelp(const QList<ExitStatus> &statuses);

} // namespace Orva

#endif // EXITSTATUS_H
