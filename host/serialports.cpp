// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "serialports.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSerialPortInfo>

#include <algorithm>
#include <cerrno>
#include <iterator>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace Orva {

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
                        bool accessible, const QString &group, int refusal)
{
    if (error == QSerialPort::DeviceNotFoundError)
        return QString();
    const bool denied = refusal == EACCES || refusal == EPERM;
    // The toolkit reports a denied device file, a busy one and one whose
    // lock file another program holds all as a permission error.
    if (error != QSerialPort::PermissionError && !denied)
        return QString();
    if (!accessible)
        return QCoreApplication::translate(
                       "orva",
                       "No access to %1: ask to be made a member of the group \"%2\" "
                       "(for example: sudo usermod -aG %2 $USER), then log in again.")
                .arg(location, group);
    // The mode allows it, yet the system refuses: a sandbox, such as a
    // systemd service's device policy, or a security module.
    if (denied)
        return QCoreApplication::translate(
                       "orva",
                       "Permission denied for %1, although its owner and mode allow it: the "
                       "device is not allowed here. Check that the service may use it "
                       "(DeviceAllow= in its systemd unit) and any security policy.")
                .arg(location);
    return QCoreApplication::translate(
                   "orva", "%1 is in use by another program: close it, then connect again.")
            .arg(location);
}

// The device file is opened once more, without touching the line, to learn
// what the toolkit does not say: whether the system refused it (EACCES,
// EPERM), or it is busy or locked by another program.
namespace {

int refusalOf(const QString &location)
{
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(location).constData(),
                          O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno;
    ::close(fd);
#else
    // Qt Serial Port's own error is all there is to go by.
    Q_UNUSED(location)
#endif
    return 0;
}

} // namespace

QString openFailureHint(const QString &location, QSerialPort::SerialPortError error)
{
    const QFileInfo device(location);
    const bool accessible = !device.exists() || (device.isReadable() && device.isWritable());
    const int refusal = device.exists() && error != QSerialPort::DeviceNotFoundError
            ? refusalOf(location)
            : 0;
    return openFailureHint(location, error, accessible, device.group(), refusal);
}

} // namespace Orva
