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
    bool sharedSerial = false; // another port of the system reports the same serial number
    QString path; // as given on the command line or matched by a pattern
    QString kernelName; // the device file's own name ("ttyUSB0"); empty while it is missing
    QString host; // the host name
};

// The topic level of a controller, the name it keeps in Home Assistant:
// - the serial number, so that a controller keeps its name on any USB
//   socket; on an adapter with several ports under one serial number
//   (FT2232, FT4232) the interface too: "FT1234AB_if01";
// - a link's own name ("/run/orva/stage1" -> "stage1");
// - a kernel name, a device file directly in /dev, qualified by the host
//   ("vm_ttyUSB0"), since every host has a ttyUSB0 and several hosts may
//   share a broker.
// A port not looked up in the system (no kernel name) is named by its path
// alone, a /dev/serial/by-id link by the serial number and interface its
// name carries, so that it has the same ID whether it is there or not.
QString controllerId(const PortIdentity &port);

// The identity of a port that is there, at `path`, looked up in `ports`
// (the system's serial ports) and sysfs: a port a pattern matched.
PortIdentity portIdentity(const QString &path, const QList<QSerialPortInfo> &ports);

// The identity of a port given by its path, from the path alone.
PortIdentity givenPortIdentity(const QString &path);

// An ID that names no controller: the wildcard of the fleet topic and the
// bridge's own level.
bool isReservedId(const QString &id);

} // namespace OrvaMqtt

#endif // CONTROLLERID_H
