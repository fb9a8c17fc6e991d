// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "exitstatus.h"

namespace Orva {

namespace {

// The text is looked up at each call, so it follows the translators installed by then.
QString describe(ExitStatus status)
{
    // Without a default label, a compiler that warns about unhandled enumerators points here when
    // ExitStatus grows.
    switch (status) {
    case ExitSuccess:
        return ExitStatusText::tr("success");
    case ExitNoAnswer:
        return ExitStatusText::tr("a controller did not answer properly");
    case ExitUsage:
        return ExitStatusText::tr("usage or value error");
    case ExitPortFailed:
        return ExitStatusText::tr("a port could not be opened or set up");
    case ExitOutputFailed:
        return ExitStatusText::tr("standard output could not be written");
    case ExitTakenOver:
        return ExitStatusText::tr("another client took the broker session");
    case ExitRefused:
        return ExitStatusText::tr("the broker refused the connection");
    case ExitStartFailed:
        return ExitStatusText::tr("the program could not start");
    }
    // Reached only by a value that matches no case, whose help line then ends after the number.
    return QString();
}

} // namespace

QString exitStatusHelp(const QList<ExitStatus> &statuses)
{
    QString text = ExitStatusText::tr("Exit status:");
    // The list's order and duplicates are kept; ExitUsage adds a line break and "  2  usage or
    // value error".
    for (const ExitStatus status : statuses)
        text += QStringLiteral("\n  %1  %2").arg(int(status)).arg(describe(status));
    // No line break ends the text, and an empty list leaves the heading alone.
    return text;
}

} // namespace Orva
