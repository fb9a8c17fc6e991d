// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef CONTROLLERID_H
#define CONTROLLERID_H

#include <QList>
#include <QSerialPortInfo>
#include <QString>

namespace OrvaMqtt {

// What names a port: what the system tells of its device and how the port
// was given.
struct PortIdentity
{
    QString serial; // the USB serial number; empty when there is none
    QString interfaceNumber; // the USB interface, two hex digits ("01"); empty when unknown
    bool sharedSerial = false; // another port of the same USB device reports the serial number
    bool clonedSerial = false; // another USB device reports the same serial number
    // The port's place on the USB tree as /dev/serial/by-path shows it, from
    // the host controller on ("pci-0000:00:14.0-usb-0:2:1.0-port0"); empty
    // when it is not on USB or unknown.
    QString usbPath;
    QString path; // as given on the command line or matched by a pattern
    QString kernelName; // the device file's own name ("ttyUSB0"); empty while it is missing
    QString host; // the host name
};

// The topic level of a controller, the name it keeps in Home Assistant:
// - the serial number, so that a controller keeps its name on any USB
//   socket; on an adapter with several ports under one serial number
//   (FT2232, FT4232) the interface too: "FT1234AB_if01";
// - for an adapter without a serial number (CH340, PL2303), or one of
//   several clones that report the same one, its place on the USB tree,
//   qualified by the host ("pi_pci-0000_00_14_0-usb-0_2_1_0-port0"): its
//   kernel name and its /dev/serial/by-id link change with the order the
//   adapters are plugged in;
// - a link's own name ("/run/orva/stage1" -> "stage1");
// - a kernel name, a device file directly in /dev, qualified by the host
//   ("vm_ttyUSB0"), since every host has a ttyUSB0 and several hosts may
//   share a broker.
// A port not looked up in the system (no kernel name) is named by its path
// alone: a /dev/serial/by-id link by the serial number and interface its
// name carries, a /dev/serial/by-path link by the USB path its name
// carries, so that it has the same ID whether it is there or not.
QString controllerId(const PortIdentity &port);

// The identity of a port that is there, at `path`, looked up in `ports`
// (the system's serial ports) and sysfs: a port a pattern matched.
PortIdentity portIdentity(const QString &path, const QList<QSerialPortInfo> &ports);

// The identity of a port given by its path, from the path alone.
PortIdentity givenPortIdentity(const QString &path);

// The USB path (as in PortIdentity) of the tty whose device sysfs puts at
// `sysfsDevice` (the resolved /sys/class/tty/NAME/device), with the
// usb-serial port number `portNumber` (empty for ttyACM); empty when the
// device is not on USB.
QString usbPathOf(const QString &sysfsDevice, const QString &portNumber);

// An ID that names no controller: the wildcard of the fleet topic and the
// bridge's own level.
bool isReservedId(const QString &id);

// An ID read back from the broker that can be a topic level of ours.
bool isUsableId(const QString &id);

} // namespace OrvaMqtt

#endif // CONTROLLERID_H
