// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "controller.h"

#include "cli.h"
#include "orvalink.h"
#include "serialports.h"

namespace OrvaCli {

// Carries out exchanges with one controller over its serial port, turning each result into an exit
// code and gathering the text for the terminal in the caller's Report. open() has to succeed
// first, since the other calls work on the port it opens. sendCommand() and writeConfig() go
// through order(), while readConfig() calls transfer() itself because its reply carries a record.
// The Report is held by pointer and must outlive the controller.
Controller::Controller(const Link &link, Report *report)
    : m_link(link)
    , m_report(report)
{
}

void Controller::log(const QString &line)
{
    // Frame lines go without the "orva-cli: " that error() puts in front.
    m_report->errors.append(m_link.named ? m_link.location + QLatin1String(": ") + line : line);
}

void Controller::error(const QString &message)
{
    const QString port = m_link.named ? m_link.location + QLatin1String(": ") : QString();
    m_report->errors.append(QLatin1String("orva-cli: ") + port + message);
}

int Controller::open()
{
    m_port.setPortName(m_link.port);
    // setUpPort() runs only on a port that did open; a failure of either step gives the same
    // message and PortError.
    if (m_port.open(QIODevice::ReadWrite) && Orva::setUpPort(m_port, m_link.baudRate))
        return Success;
    error(Cli::tr("Could not connect to ORVA @ %1: %2!").arg(location(), m_port.errorString()));
    const QString hint = openFailureHint(location(), m_port.error());
    if (!hint.isEmpty())
        error(hint);
    return PortError;
}

// Adds the line naming the command after the caller has reported the cause, and returns NoAnswer
// so that callers can pass it straight on.
int Controller::failed(int cmd)
{
    error(Cli::tr("ORVA-Command \"%1\" failed!").arg(QLatin1String(Orva::commandName(cmd))));
    return NoAnswer;
}

int Controller::transfer(int cmd, const QByteArray &frame, QByteArray *reply)
{
    if (m_link.verbose)
        log(QLatin1String("> ") + Orva::hexText(frame));
    switch (Orva::exchange(m_port, frame, reply)) {
    case Orva::ExchangeResult::Replied:
        if (m_link.verbose)
            log(QLatin1String("< ") + Orva::hexText(*reply));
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

// The status byte has no documented meaning, so a reply other than a lone 00
// is worth a notice but no failure.
int Controller::order(int cmd, const QByteArray &frame)
{
    QByteArray reply;
    const int code = transfer(cmd, frame, &reply);
    // The comparison is with exactly one zero byte, so 00 00 draws the notice as well as 01. The
    // code stays Success.
    if (code == Success && reply != QByteArray(1, '\0')) {
        error(Cli::tr("the reply to %1 was %2 instead of 00")
                      .arg(QLatin1String(Orva::commandName(cmd)), Orva::hexText(reply)));
    }
    return code;
}

int Controller::sendCommand(int cmd)
{
    return order(cmd, Orva::buildFrame(cmd));
}

// Leaves *status alone on failure. The quint8 cast keeps a status of FF at 255 where a signed char
// would give -1.
int Controller::readConfig(Orva::Config *config, int *status)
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
    *status = quint8(reply.at(0));
    return Success;
}

int Controller::writeConfig(const Orva::Config &config)
{
    return order(Orva::SET_CFG, Orva::buildSetConfigFrame(config));
}

} // namespace OrvaCli
