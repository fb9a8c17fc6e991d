// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef SERIALPORTS_H
#define SERIALPORTS_H

#include <QList>
#include <QSerialPort>
#include <QString>

namespace Orva {

// What the window needs to know of a serial port. The window takes a plain
// list of these, so any list can be handed to it.
struct SerialPortEntry
{
    QString name;
    QString systemLocation;
    QString manufacturer;
};

using SerialPortList = QList<SerialPortEntry>;

// Ports named in a colon-separated list of device paths, such as the value of
// ORVA_EXTRA_PORTS; empty items are skipped.
SerialPortList extraSerialPorts(const QString &paths);

// The ports the system reports, in its order, followed by those of
// ORVA_EXTRA_PORTS (pseudo-terminals and serial bridges the system does not list).
SerialPortList availableSerialPorts();

// Whether `port` is an FTDI adapter (manufacturer exactly "FTDI"), the kind
// of port the window preselects.
bool isPreferredPort(const SerialPortEntry &port);

// The preferred ports of `ports`, in their order.
SerialPortList preferredPorts(const SerialPortList &ports);

// The device file behind `port`, a port's name ("ttyUSB0") or path: the
// system location of the entry of `ports` with that name or location, else
// `port` itself.
QString systemLocationOf(const QString &port, const SerialPortList &ports);

// The device file that `location` finally stands for, links resolved, so
// that /dev/serial/by-id/... and /dev/ttyUSB0 compare equal; `location`
// itself when there is no such file.
QString canonicalLocation(const QString &location);

// The path to open `port` by, a port's name ("ttyUSB0") or path as the
// toolkit reads it: the device file it finally stands for. Qt Serial Port
// names its lock file after the path it opens, and root passes the tty's
// exclusive flag, so only programs that open a device under one name keep
// each other off it, whatever link or by-id name each was given.
QString openingPath(const QString &port);

// Another program that holds a port open.
struct PortHolder
{
    qint64 pid = 0; // 0: not known
    QString name; // its command name, such as "orva-mqtt"
};

// The program other than this one that holds the port at `location`: the
// live process named in the port's lock file, else the only one that this
// user may see with the device open in /proc. pid 0 when it cannot be known
// (another user's process, several, a system without /proc) or when the
// lock is this program's own.
PortHolder portHolder(const QString &location);

// A second log line for a port at `location` that did not open, telling the
// user what to do about the commonest causes; empty when there is nothing to
// add. `accessible` says whether this user may read and write the device
// file, `group` is the group that owns it, `refusal` the errno of opening the
// device file once more (0 when it opened), `holder` the program that holds
// the port when it is known.
QString openFailureHint(const QString &location, QSerialPort::SerialPortError error,
                        bool accessible, const QString &group, int refusal,
                        const PortHolder &holder = PortHolder());
// The same, with the device file's access, group, refusal and holder looked up.
QString openFailureHint(const QString &location, QSerialPort::SerialPortError error);

} // namespace Orva

#endif // SERIALPORTS_H
