// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "controller.h"

#include "cli.h"
#include "orvalink.h"
#include "serialports.h"

#include <QSerialPortInfo>

namespace OrvaCli {

Controller::Controller(const QString &port, qint32 baudRate, bool verbose, Report *report)
    : m_name(port)
    , m_baudRate(baudRate)
    , m_verbose(verbose)
    , m_report(report)
{
}

void Controller::error(const QString &message)
{
    m_report->errors.append(QLatin1String("orva-cli: ") + message);
}

// Named as the window names a port: by the device file behind it.
QString Controller::location() const
{
    const QSerialPortInfo info(m_name);
    return info.isNull() ? m_name : info.systemLocation();
}

int Controller::open()
{
    m_port.setPortName(m_name);
    bool ok = m_port.open(QIODevice::ReadWrite);
    if (ok) {
        m_port.clear(QSerialPort::AllDirections);
        ok = m_port.setBaudRate(m_baudRate, QSerialPort::AllDirections)
                && m_port.setDataBits(QSerialPort::Data8) && m_port.setParity(QSerialPort::NoParity)
                && m_port.setStopBits(QSerialPort::OneStop)
                && m_port.setFlowControl(QSerialPort::NoFlowControl);
    }
    if (ok)
        return Success;
    const QString where = location();
    error(Cli::tr("Could not connect to ORVA @ %1: %2!").arg(where, m_port.errorString()));
    const QString hint = openFailureHint(where, m_port.error());
    if (!hint.isEmpty())
        error(hint);
    return PortError;
}

int Controller::failed(int cmd)
{
    error(Cli::tr("ORVA-Command \"%1\" failed!").arg(QLatin1String(Orva::commandName(cmd))));
    return NoAnswer;
}

int Controller::transfer(int cmd, const QByteArray &frame, QByteArray *reply)
{
    if (m_verbose)
        m_report->errors.append(QLatin1String("> ") + Orva::hexText(frame));
    switch (Orva::exchange(m_port, frame, reply)) {
    case Orva::ExchangeResult::Replied:
        if (m_verbose)
            m_report->errors.append(QLatin1String("< ") + Orva::hexText(*reply));
        return Success;
    case Orva::ExchangeResult::WriteTimeout:
        error(Cli::tr("Timeout writing data!"));
        break;
    case Orva::ExchangeResult::ReadTimeout:
        error(Cli::tr("Timeout reading data!"));
        break;
    }
    return failed(cmd);
}

int Controller::sendCommand(int cmd)
{
    QByteArray reply;
    return transfer(cmd, Orva::buildFrame(cmd), &reply);
}

int Controller::readConfig(Orva::Config *config)
{
    QByteArray reply;
    if (const int code = transfer(Orva::GET_CFG, Orva::buildFrame(Orva::GET_CFG), &reply))
        return code;
    if (!Orva::decodeConfigReply(reply, config)) {
        error(Cli::tr("Configuration reply incomplete: %1 of %2 bytes received.")
                      .arg(reply.size())
                      .arg(Orva::configReplySize));
        return failed(Orva::GET_CFG);
    }
    return Success;
}

int Controller::writeConfig(const Orva::Config &config)
{
    QByteArray reply;
    return transfer(Orva::SET_CFG, Orva::buildSetConfigFrame(config), &reply);
}

} // namespace OrvaCli
