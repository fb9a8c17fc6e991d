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

const QLatin1String byIdDirectory("/dev/serial/by-id/");
const QLatin1String byPathDirectory("/dev/serial/by-path/");

QString sanitized(QString text)
{
    static const QRegularExpression other(QStringLiteral("[^A-Za-z0-9_-]"));
    return text.replace(other, QStringLiteral("_"));
}

QString qualified(const QString &host, const QString &name)
{
    return sanitized(host.isEmpty() ? name : host + QLatin1Char('_') + name);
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

// udev's by-path name: the bus path to the host controller, then the USB
// ports from it, "-usb-0:2.4:1.0", and for usb-serial "-port0". Only the
// host controller's own part is kept, as usbPathOf() gives it: a bus path
// through a PCIe bridge ("platform-fd500000.pcie-pci-0000:01:00.0") ends
// in the controller's PCI address.
QString parseByPathName(const QString &path)
{
    if (!path.startsWith(byPathDirectory))
        return QString();
    static const QRegularExpression usb(
            QStringLiteral("^(.+)(-usb-0:[0-9.]+:[0-9]+\\.[0-9]+(-port[0-9]+)?)$"));
    const QRegularExpressionMatch match = usb.match(path.mid(byPathDirectory.size()));
    if (!match.hasMatch())
        return QString();
    static const QRegularExpression pci(
            QStringLiteral("pci-[0-9a-f]{4}:[0-9a-f]{2}:[0-9a-f]{2}\\.[0-9a-f]$"));
    const QRegularExpressionMatch controller = pci.match(match.captured(1));
    return (controller.hasMatch() ? controller.captured() : match.captured(1)) + match.captured(2);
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

QString readAttribute(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLatin1(file.readLine(64)).trimmed();
}

QString sysfsDeviceOf(const QString &kernelName)
{
    return QFileInfo(QStringLiteral("/sys/class/tty/%1/device").arg(kernelName))
            .canonicalFilePath();
}

// The USB interface of a tty: sysfs puts bInterfaceNumber on the interface,
// which is the tty's device (ttyACM) or its parent (usb-serial's ttyUSB).
QString interfaceOf(const QString &sysfsDevice)
{
    for (const char *relative : { "/bInterfaceNumber", "/../bInterfaceNumber" }) {
        QString number = readAttribute(sysfsDevice + QLatin1String(relative));
        if (!number.isEmpty())
            return number;
    }
    return QString();
}

QString usbPathOfTty(const QString &kernelName)
{
    const QString device = sysfsDeviceOf(kernelName);
    if (device.isEmpty())
        return QString();
    return usbPathOf(device, readAttribute(device + QLatin1String("/port_number")));
}

// The USB device a path is on: its interface and port taken off.
QString usbDeviceOf(const QString &usbPath)
{
    static const QRegularExpression interface(QStringLiteral(":[0-9]+\\.[0-9]+(-port[0-9]+)?$"));
    return QString(usbPath).remove(interface);
}

} // namespace

QString controllerId(const PortIdentity &port)
{
    QString serial = port.serial;
    QString interfaceNumber = port.interfaceNumber;
    QString usbPath = port.usbPath;
    if (port.kernelName.isEmpty()) {
        if (serial.isEmpty())
            parseByIdName(port.path, &serial, &interfaceNumber);
        if (usbPath.isEmpty())
            usbPath = parseByPathName(port.path);
    }
    // Clones report one serial number, so it names neither of them.
    if (!serial.isEmpty() && !port.clonedSerial) {
        const bool multiPort = port.sharedSerial
                || (!interfaceNumber.isEmpty() && interfaceNumber != QLatin1String("00"));
        if (!multiPort)
            return sanitized(serial);
        if (!interfaceNumber.isEmpty())
            return sanitized(serial + QLatin1String("_if") + interfaceNumber);
        return sanitized(serial + QLatin1Char('_') + port.kernelName);
    }
    // A link of the user's own keeps its name; the system's names of such a
    // port follow the order of plugging in, its place on the USB tree not.
    const bool systemName = isKernelPath(port.path) || port.path.startsWith(byIdDirectory)
            || port.path.startsWith(byPathDirectory);
    if (systemName && !usbPath.isEmpty())
        return qualified(port.host, usbPath);
    if (systemName && port.clonedSerial)
        return sanitized(serial + QLatin1Char('_') + port.kernelName);
    const QString name = QFileInfo(port.path).fileName();
    if (isKernelPath(port.path))
        return qualified(port.host, name);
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
    identity.usbPath = usbPathOfTty(identity.kernelName);
    for (const QSerialPortInfo &info : ports) {
        if (canonicalLocation(info.systemLocation()) != device || info.serialNumber().isEmpty())
            continue;
        identity.serial = info.serialNumber();
        for (const QSerialPortInfo &other : ports) {
            if (other.systemLocation() == info.systemLocation()
                || other.serialNumber() != info.serialNumber()
                || other.vendorIdentifier() != info.vendorIdentifier()
                || other.productIdentifier() != info.productIdentifier())
                continue;
            // Without sysfs, two ports of one serial number are taken for
            // one adapter, as they mostly are.
            const QString otherPath = usbPathOfTty(other.portName());
            if (identity.usbPath.isEmpty() || otherPath.isEmpty()
                || usbDeviceOf(otherPath) == usbDeviceOf(identity.usbPath))
                identity.sharedSerial = true;
            else
                identity.clonedSerial = true;
        }
        identity.interfaceNumber = interfaceOf(sysfsDeviceOf(identity.kernelName));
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

// The interface's directory is named BUS-PORTS:CONFIG.INTERFACE
// ("1-2.4:1.0"), below the root hub ("usb1") of the host controller,
// which is a PCI device ("0000:00:14.0") or a platform device
// ("3f980000.usb"). udev names the bus "0", as its number may change
// from boot to boot.
QString usbPathOf(const QString &sysfsDevice, const QString &portNumber)
{
    static const QRegularExpression interface(QStringLiteral("^[0-9]+-([0-9.]+:[0-9]+\\.[0-9]+)$"));
    static const QRegularExpression rootHub(QStringLiteral("^usb[0-9]+$"));
    static const QRegularExpression pciAddress(
            QStringLiteral("^[0-9a-f]{4}:[0-9a-f]{2}:[0-9a-f]{2}\\.[0-9a-f]$"));
    static const QRegularExpression number(QStringLiteral("^[0-9]+$"));
    const QStringList parts = sysfsDevice.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (int i = parts.size() - 1; i >= 0; --i) {
        const QRegularExpressionMatch match = interface.match(parts[i]);
        if (!match.hasMatch())
            continue;
        for (int j = i - 1; j > 0; --j) {
            if (!rootHub.match(parts[j]).hasMatch())
                continue;
            const QString &controller = parts[j - 1];
            QString path = (pciAddress.match(controller).hasMatch() ? QLatin1String("pci-")
                                                                    : QLatin1String("platform-"))
                    + controller + QLatin1String("-usb-0:") + match.captured(1);
            if (number.match(portNumber).hasMatch())
                path += QLatin1String("-port") + portNumber;
            return path;
        }
        return QString();
    }
    return QString();
}

bool isReservedId(const QString &id)
{
    return id == QLatin1String("all") || id == QLatin1String("bridge");
}

bool isUsableId(const QString &id)
{
    static const QRegularExpression wildcard(QStringLiteral("[/+#\\x{0}]"));
    return !id.isEmpty() && !isReservedId(id) && !id.contains(wildcard);
}

} // namespace OrvaMqtt
