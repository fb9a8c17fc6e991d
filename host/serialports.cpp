// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "serialports.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSerialPortInfo>

#include <algorithm>
#include <iterator>

SerialPortList extraSerialPorts(const QString &paths)
{
    SerialPortList ports;
    const QStringList items = paths.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString &path : items)
        ports.append({ path, path, QString() });
    return ports;
}

SerialPortList availableSerialPorts()
{
    SerialPortList ports;
    const auto infos = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : infos)
        ports.append({ info.portName(), info.systemLocation(), info.manufacturer() });
    return ports + extraSerialPorts(qEnvironmentVariable("ORVA_EXTRA_PORTS"));
}

bool isPreferredPort(const SerialPortEntry &port)
{
    return port.manufacturer == QLatin1String("FTDI");
}

SerialPortList preferredPorts(const SerialPortList &ports)
{
    SerialPortList preferred;
    std::copy_if(ports.cbegin(), ports.cend(), std::back_inserter(preferred), isPreferredPort);
    return preferred;
}

QString systemLocationOf(const QString &port, const SerialPortList &ports)
{
    for (const SerialPortEntry &entry : ports) {
        if (entry.name == port || entry.systemLocation == port)
            return entry.systemLocation;
    }
    return port;
}

QString canonicalLocation(const QString &location)
{
    const QString canonical = QFileInfo(location).canonicalFilePath();
    return canonical.isEmpty() ? location : canonical;
}

QString openFailureHint(const QString &location, QSerialPort::SerialPortError error,
                        bool accessible, const QString &group)
{
    // The toolkit reports both a denied device file and a port that another
    // program holds as a permission error.
    if (error != QSerialPort::PermissionError)
        return QString();
    if (!accessible)
        return QCoreApplication::translate(
                       "orva",
                       "No access to %1: ask to be made a member of the group \"%2\" "
                       "(for example: sudo usermod -aG %2 $USER), then log in again.")
                .arg(location, group);
    return QCoreApplication::translate(
                   "orva", "%1 is in use by another program: close it, then connect again.")
            .arg(location);
}

QString openFailureHint(const QString &location, QSerialPort::SerialPortError error)
{
    const QFileInfo device(location);
    const bool accessible = !device.exists() || (device.isReadable() && device.isWritable());
    return openFailureHint(location, error, accessible, device.group());
}
