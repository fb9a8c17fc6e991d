// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef CHILDPROCESS_H
#define CHILDPROCESS_H

#include <QProcess>

#include <csignal>

// The programs a test starts are signalled through these alone. Qt keeps -1
// as the process id of a child it could not watch start (an emulator without
// pidfds makes it so), and kill(-1) reaches every process the user may
// signal: such a child is never signalled, and the call fails.
inline bool signalChild(const QProcess &child, int signal)
{
    const qint64 pid = child.processId();
    return pid > 0 && ::kill(pid_t(pid), signal) == 0;
}

// Ends a child as a service manager would: SIGTERM, then SIGKILL once
// `graceMs` have passed. A program stopped so removes its port locks; a
// killed one leaves them for the next to judge.
inline bool stopChild(QProcess &child, int graceMs = 3000)
{
    if (child.state() == QProcess::NotRunning)
        return true;
    if (signalChild(child, SIGTERM) && child.waitForFinished(graceMs))
        return true;
    signalChild(child, SIGKILL);
    return child.waitForFinished(graceMs);
}

#endif // CHILDPROCESS_H
