#ifndef SERIALPORTS_H
#define SERIALPORTS_H

#include <QList>
#include <QString>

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

#endif // SERIALPORTS_H
