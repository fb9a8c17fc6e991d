// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "controllerid.h"

#include "serialports.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSysInfo>

using namespace Orva;

namespace OrvaMqtt {

namespace {

QString sanitized(QString text)
{
    static const QRegularExpression other(QStringLiteral("[^A-Za-z0-9_-]"));
    return text.replace(other, QStringLiteral("_"));
}

// udev's name for a USB serial port: usb-VENDOR_MODEL_SERIAL-ifNN[-portN].
bool parseByIdName(const QString &path, QString *serial, QString *interfaceNumber)
{
    static const QRegularExpression byId(
            QStringLiteral("^/dev/serial/by-id/usb-.+_([^_]+)-if([0-9A-Fa-f]{2})(-port[0-9]+)?$"));
    const QRegularExpressionMatch match = byId.match(path);
    if (!match.hasMatch())
        return false;
    *serial = match.captured(1);
    *interfaceNumber = match.captured(2);
    return true;
}

// Device files the kernel names: ttyUSB0, ttyACM0, ttyS0, ttyAMA0, each
// directly in /dev. A link elsewhere may be named like one, and keeps its
// name; telling them apart by the path alone gives a port the same ID
// whether it is there or not.
bool isKernelPath(const QString &path)
{
    static const QRegularExpression tty(QStringLiteral("^/dev/tty[A-Za-z]*[0-9]+$"));
    return tty.match(path).hasMatch();
}

// The USB interface of a tty: sysfs puts bInterfaceNumber on the interface,
// which is the tty's device (ttyACM) or its parent (usb-serial's ttyUSB).
QString interfaceOf(const QString &kernelName)
{
    const QString device = QStringLiteral("/sys/class/tty/%1/device/").arg(kernelName);
    for (const char *relative : { "bInterfaceNumber", "../bInterfaceNumber" }) {
        QFile file(device + QLatin1String(relative));
        if (file.open(QIODevice::ReadOnly))
            return QString::fromLatin1(file.readLine(16)).trimmed();
    }
    return QString();
}

} // namespace

QString controllerId(const PortIdentity &port)
{
    QString serial = port.serial;
    QString interfaceNumber = port.interfaceNumber;
    if (serial.isEmpty() && port.kernelName.isEmpty())
        parseByIdName(port.path, &serial, &interfaceNumber);
    if (!serial.isEmpty()) {
        const bool multiPort = port.sharedSerial
                || (!interfaceNumber.isEmpty() && interfaceNumber != QLatin1String("00"));
        if (!multiPort)
            return sanitized(serial);
        if (!interfaceNumber.isEmpty())
            return sanitized(serial + QLatin1String("_if") + interfaceNumber);
        return sanitized(serial + QLatin1Char('_') + port.kernelName);
    }
    const QString name = QFileInfo(port.path).fileName();
    if (isKernelPath(port.path) && !port.host.isEmpty())
        return sanitized(port.host + QLatin1Char('_') + name);
    return sanitized(name);
}

PortIdentity portIdentity(const QString &path, const QList<QSerialPortInfo> &ports)
{
    PortIdentity identity;
    identity.path = path;
    identity.host = QSysInfo::machineHostName();
    if (!QFileInfo::exists(path))
        return identity;
    const QString device = canonicalLocation(path);
    identity.kernelName = QFileInfo(device).fileName();
    for (const QSerialPortInfo &info : ports) {
        if (canonicalLocation(info.systemLocation()) != device || info.serialNumber().isEmpty())
            continue;
        identity.serial = info.serialNumber();
        for (const QSerialPortInfo &other : ports) {
            if (other.systemLocation() != info.systemLocation()
                && other.serialNumber() == info.serialNumber()
                && other.vendorIdentifier() == info.vendorIdentifier()
                && other.productIdentifier() == info.productIdentifier())
                identity.sharedSerial = true;
        }
        identity.interfaceNumber = interfaceOf(identity.kernelName);
        break;
    }
    return identity;
}

PortIdentity givenPortIdentity(const QString &path)
{
    PortIdentity identity;
    identity.path = path;
    identity.host = QSysInfo::machineHostName();
    return identity;
}

bool isReservedId(const QString &id)
{
    return id == QLatin1String("all") || id == QLatin1String("bridge");
}

} // namespace OrvaMqtt
