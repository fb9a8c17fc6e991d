// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "controller.h"

#include "exchangetext.h"
#include "orvalink.h"
#include "serialports.h"

#include <QThread>

#include <memory>
#include <vector>

namespace Orva {

namespace {

constexpr int replyBytesShown = 32;

} // namespace

Controller::Controller(const ControllerSettings &settings, Report *report)
    : m_settings(settings)
    , m_report(report)
{
}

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

int Controller::open()
{
    m_port.setPortName(m_settings.port);
    if (m_port.open(QIODevice::ReadWrite) && setUpPort(m_port, m_settings.baudRate))
        return Success;
    error(tr("Could not connect to ORVA @ %1: %2!").arg(location(), m_port.errorString()));
    const QString hint = openFailureHint(location(), m_port.error());
    if (!hint.isEmpty())
        error(hint);
    return PortError;
}

int Controller::failed(int cmd)
{
    error(tr("ORVA-Command \"%1\" failed!").arg(QLatin1String(commandName(cmd))));
    return NoAnswer;
}

void Controller::logFrame(const QByteArray &frame)
{
    if (m_settings.verbose)
        log(QLatin1String("> ") + hexText(frame));
}

ExchangeResult Controller::transfer(const QByteArray &frame, QByteArray *reply)
{
    logFrame(frame);
    return exchange(m_port, frame, reply);
}

int Controller::replied(int cmd, ExchangeResult result, const QByteArray &reply)
{
    if (result != ExchangeResult::Replied) {
        error(exchangeFailureText(result));
        return failed(cmd);
    }
    if (m_settings.verbose)
        log(QLatin1String("< ") + replyText(reply));
    return Success;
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
int Controller::statusReply(int cmd, ExchangeResult result, const QByteArray &reply)
{
    const int code = replied(cmd, result, reply);
    if (code == Success && reply != QByteArray(1, '\0')) {
        error(tr("the reply to %1 was %2 instead of 00")
                      .arg(QLatin1String(commandName(cmd)), replyText(reply)));
    }
    return code;
}

int Controller::configReply(ExchangeResult result, const QByteArray &reply, Config *config,
                            int *status)
{
    if (const int code = replied(GET_CFG, result, reply))
        return code;
    if (!decodeConfigReply(reply, config)) {
        error(incompleteReplyText(reply.size()));
        return failed(GET_CFG);
    }
    *status = quint8(reply.at(0));
    return Success;
}

int Controller::sendCommand(int cmd)
{
    QByteArray reply;
    const ExchangeResult result = transfer(buildFrame(cmd), &reply);
    return statusReply(cmd, result, reply);
}

int Controller::readConfig(Config *config, int *status)
{
    QByteArray reply;
    const ExchangeResult result = transfer(buildFrame(GET_CFG), &reply);
    return configReply(result, reply, config, status);
}

int Controller::writeConfig(const Config &config)
{
    QByteArray reply;
    const ExchangeResult result = transfer(buildSetConfigFrame(config), &reply);
    return statusReply(SET_CFG, result, reply);
}

void runOnEachController(const QList<ControllerSettings> &controllers, const ControllerTask &task,
                         const std::function<void(int index, const Report &report)> &done)
{
    const int count = controllers.size();
    std::vector<Report> reports(static_cast<size_t>(count));
    std::vector<std::unique_ptr<QThread>> workers;
    for (int i = 0; i < count; ++i) {
        const ControllerSettings &settings = controllers[i];
        Report *report = &reports[size_t(i)];
        // The port is made, used and destroyed in its worker thread, whose
        // blocking calls then wait for this one controller.
        workers.emplace_back(QThread::create([settings, report, task, i] {
            Controller controller(settings, report);
            report->exitCode = controller.open();
            if (report->exitCode == Success)
                report->exitCode = task(controller, i);
        }));
        workers.back()->start();
    }
    for (int i = 0; i < count; ++i) {
        workers[size_t(i)]->wait();
        done(i, reports[size_t(i)]);
    }
}

} // namespace Orva
