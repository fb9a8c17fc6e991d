/*
 * Joins the ports Qt enumerates with paths split from an environment variable; a port found by
 * both appears twice, as nothing removes duplicates.
 */
#include "serialports.h"

#include <QSerialPortInfo>

SerialPortList extraSerialPorts(const QString &paths)
{
    SerialPortList ports;
    const QStringList items = paths.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    // The path serves as both name and location.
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
