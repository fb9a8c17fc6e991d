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

// Whether the sysfs directory of a character device (/sys/dev/char/M:N)
// is a terminal the system lists as a serial port: one of the tty class
// with hardware behind it ("device"), and where it is a serial core port
// ("type"), with a UART found at probe time. The system's list asks the
// same; a virtual console, /dev/tty, /dev/console and /dev/ptmx have no
// hardware, and a 16550 slot without a chip is of type 0.
bool isListedSerialTerminal(const QString &sysfsDevice);

// Whether a wildcard may take `path`: it resolves to a terminal the system
// lists as a serial port, or to a pseudo-terminal (orva-sim, a network
// serial server), and is neither the console nor the terminal this program
// was started from. A pattern such as '*' over /dev must not write a frame
// to the consoles or to the user's own terminal, nor to /dev/null and its
// kind. Nothing is opened: opening a serial port raises DTR, which resets
// some boards.
bool isPatternPort(const QString &path);

// The paths that match the absolute `pattern` and are ports, found a level
// at a time from the root: with a wildcard, those isPatternPort() takes;
// without one, the path when it resolves to a character device. Unsorted,
// possibly twice. `directories`, when given, receives the directories that
// a new match would appear in: where a level has a wildcard, at the last
// level, and where the next level does not exist yet.
QStringList expandPortPattern(const QString &pattern, QStringList *directories = nullptr);

// The ports that match `pattern` now, sorted, each once.
QStringList matchingPorts(const QString &pattern);

} // namespace Orva

#endif // PORTPATTERN_H
