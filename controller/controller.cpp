// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "controller.h"

#include "exchangetext.h"
#include "orvalink.h"
#include "serialports.h"

namespace Orva {

namespace {

constexpr int replyBytesShown = 32;

} // namespace

Controller::Controller(const ControllerSettings &settings, Report *report)
    : m_settings(settings)
    , m_report(report)
{
}

Controller::~Controller() = default;

void Controller::log(const QString &line)
{
    m_report->errors.append(m_settings.named ? location() + QLatin1String(": ") + line : line);
}

void Controller::error(const QString &message)
{
    const QString port = m_settings.named ? location() + QLatin1String(": ") : QString();
    m_report->errors.append(QCoreApplication::applicationName() + QLatin1String(": ") + port
                            + message);
}

void Controller::failBecause(const char *code, const QString &cause)
{
    m_report->failure = cause;
    m_report->failureCode = QLatin1String(code);
    error(cause);
}

void Controller::lineLost()
{
    failBecause("line_lost", lineLostText());
}

Outcome Controller::open()
{
    // Messages keep naming the port as given.
    m_port.setPortName(openingPath(m_settings.port));
    if (m_port.open(QIODevice::ReadWrite) && setUpPort(m_port, m_settings.baudRate))
        return Outcome::Done;
    error(tr("Could not connect to ORVA @ %1: %2!").arg(location(), m_port.errorString()));
    m_report->failure = m_port.errorString();
    m_report->failureCode = QStringLiteral("port");
    const QString hint = openFailureHint(location(), m_port.error());
    if (!hint.isEmpty())
        error(hint);
    return Outcome::PortFailed;
}

// Made at the first exchange, in the thread that serves the port, which
// need not be the one that opened it.
AsyncExchange &Controller::asyncExchange()
{
    if (m_exchange)
        return *m_exchange;
    m_exchange = std::make_unique<AsyncExchange>(&m_port);
    QObject::connect(m_exchange.get(), &AsyncExchange::finished, m_exchange.get(),
                     [this](ExchangeResult result, const QByteArray &reply) {
                         // The continuation may start the next exchange.
                         const Replied replied = std::move(m_replied);
                         m_replied = nullptr;
                         if (replied)
                             replied(result, reply);
                     });
    return *m_exchange;
}

Outcome Controller::failed(CommandCode cmd)
{
    error(tr("ORVA-Command \"%1\" failed!").arg(QLatin1String(commandName(cmd))));
    return Outcome::NoAnswer;
}

void Controller::exchange(const QByteArray &frame, const Replied &replied)
{
    if (m_settings.verbose)
        log(QLatin1String("> ") + hexText(frame));
    m_replied = replied;
    asyncExchange().start(frame);
}

Outcome Controller::replied(CommandCode cmd, ExchangeResult result, const QByteArray &reply)
{
    // A line that went away ends the exchange as its time-out would; the
    // cause is the line, though.
    if (result == ExchangeResult::ReadTimeout && isLineLost(m_port.error())) {
        lineLost();
        return failed(cmd);
    }
    if (result != ExchangeResult::Replied) {
        failBecause("timeout", exchangeFailureText(result));
        return failed(cmd);
    }
    if (m_settings.verbose)
        log(QLatin1String("< ") + replyText(reply));
    return Outcome::Done;
}

// A device that streams answers with as much as the exchange takes; its
// first bytes and the count tell as much as a line of many kilobytes would.
QString Controller::replyText(const QByteArray &reply)
{
    if (reply.size() <= replyBytesShown)
        return hexText(reply);
    return tr("%1 ... (%n bytes)", nullptr, int(reply.size()))
            .arg(hexText(reply.left(replyBytesShown)));
}

// The status byte has no documented meaning, so a reply other than a lone 00
// is worth a notice but no failure.
Outcome Controller::statusReply(CommandCode cmd, ExchangeResult result, const QByteArray &reply)
{
    const Outcome outcome = replied(cmd, result, reply);
    if (outcome == Outcome::Done && reply != QByteArray(1, '\0')) {
        error(tr("the reply to %1 was %2 instead of 00")
                      .arg(QLatin1String(commandName(cmd)), replyText(reply)));
    }
    return outcome;
}

Outcome Controller::configReply(ExchangeResult result, const QByteArray &reply, Config *config,
                                int *status)
{
    const Outcome outcome = replied(GET_CFG, result, reply);
    if (outcome != Outcome::Done)
        return outcome;
    if (!decodeConfigReply(reply, config)) {
        failBecause("short_reply", incompleteReplyText(reply.size()));
        return failed(GET_CFG);
    }
    *status = quint8(reply.at(0));
    return Outcome::Done;
}

void Controller::readConfig(const ConfigDone &done)
{
    exchange(buildFrame(GET_CFG), [this, done](ExchangeResult result, const QByteArray &reply) {
        Config config;
        int status = 0;
        const Outcome outcome = configReply(result, reply, &config, &status);
        done(outcome, config, status);
    });
}

void Controller::writeConfig(const Config &config, const Done &done)
{
    exchange(buildSetConfigFrame(config),
             [this, done](ExchangeResult result, const QByteArray &reply) {
                 done(statusReply(SET_CFG, result, reply));
             });
}

void Controller::sendCommand(CommandCode cmd, const Done &done)
{
    exchange(buildFrame(cmd), [this, cmd, done](ExchangeResult result, const QByteArray &reply) {
        done(statusReply(cmd, result, reply));
    });
}

} // namespace Orva
