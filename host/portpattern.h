// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef PORTPATTERN_H
#define PORTPATTERN_H

#include <QString>
#include <QStringList>

// Ports given as a shell pattern, such as /dev/serial/by-id/usb-FTDI_*:
// orva-cli takes what matches now, orva-mqtt follows what matches as ports
// come and go.
namespace Orva {

// Whether `text` has a wildcard of the shell: *, ? or [.
bool isPortPattern(const QString &text);

// The character device that `path` resolves to through its links; empty
// when it is none (a README or a directory beside the ports is no port).
QString portDeviceOf(const QString &path);

// The paths that match the absolute `pattern` and are ports, found a level
// at a time from the root; unsorted, possibly twice. `directories`, when
// given, receives the directories that a new match would appear in: where
// a level has a wildcard, at the last level, and where the next level does
// not exist yet.
QStringList expandPortPattern(const QString &pattern, QStringList *directories = nullptr);

// The ports that match `pattern` now, sorted, each once.
QStringList matchingPorts(const QString &pattern);

} // namespace Orva

#endif // PORTPATTERN_H
