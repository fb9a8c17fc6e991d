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
// the README list them. Each program names the ones it gives in its --help.
// Numbered from 0 without gaps, ExitStartFailed last.
enum ExitStatus {
    ExitSuccess = 0, // done; orva-mqtt and orva-sim: stopped by a signal such as SIGTERM
    ExitNoAnswer = 1, // orva-cli: time-out, or a configuration reply too short
    ExitUsage = 2, // command line, field or value
    ExitPortFailed = 3, // orva-cli: the port could not be opened or set up
    ExitOutputFailed = 4, // orva-cli: standard output could not be written
    ExitTakenOver = 5, // orva-mqtt: another client took the session
    ExitRefused = 6, // orva-mqtt: the broker refused the connection
    // orva-mqtt and orva-sim: a resource of the system (a socket pair, a
    // pseudo-terminal, a link) could not be had
    ExitStartFailed = 7,
};

// Whether starting the program again, unchanged, would end the same way:
// a wrong command line, a session another client holds, a broker that
// refuses us. The service's RestartPreventExitStatus= lists exactly these.
constexpr bool isFinal(ExitStatus status)
{
    return status == ExitUsage || status == ExitTakenOver || status == ExitRefused;
}

// The translation context, "ExitStatus", of the statuses' descriptions.
class ExitStatusText
{
    Q_DECLARE_TR_FUNCTIONS(ExitStatus)
};

// "Exit status:" and one line for each of `statuses`, for --help.
QString exitStatusHelp(const QList<ExitStatus> &statuses);

} // namespace Orva

#endif // EXITSTATUS_H
