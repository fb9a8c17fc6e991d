// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "controllerlink.h"

#include "exchangetext.h"
#include "messages.h"

using namespace Orva;

namespace OrvaMqtt {

namespace {

// Commands are merged into the waiting jobs; only alternating kinds (set,
// save, set, save...) add jobs, and beyond this many they are refused.
constexpr int maxQueuedJobs = 16;
constexpr int retryMs = 2000;

} // namespace

ControllerLink::ControllerLink(const QString &id, const ControllerSettings &settings,
                               QObject *parent)
    : QObject(parent)
    , m_id(id)
    , m_settings(settings)
{
    // Only while offline, and only once per period.
    m_retryTimer.setSingleShot(true);
    m_retryTimer.setInterval(retryMs);
    connect(&m_retryTimer, &QTimer::timeout, this, [this] { enqueue({ Job::Connect, {} }); });
}

void ControllerLink::start()
{
    enqueue({ Job::Connect, {} });
}

void ControllerLink::setPort(const QString &port)
{
    if (port == m_settings.port)
        return;
    m_settings.port = port;
    m_retryTimer.stop();
    if (!port.isEmpty()) {
        m_settings.location = port;
        enqueue({ Job::Connect, {} });
    } else if (!m_busy && m_controller && m_controller->port().isOpen()) {
        lost();
    }
}

QByteArray ControllerLink::state() const
{
    return stateJson(m_config, m_status, m_settings.location);
}

void ControllerLink::command(const Command &command)
{
    if (!m_online) {
        printMessage(tr("%1: offline; command not sent").arg(m_id));
        emit stateChanged();
        return;
    }
    if (command.changesFields()) {
        const Assignments changes = resolve(command, m_expected, &m_remembered);
        apply(changes, &m_expected);
        enqueue({ Job::Write, changes });
    }
    static const Job::Kind actions[] = { Job::Read, Job::Save, Job::Run, Job::Read };
    if (command.action != Action::None)
        enqueue({ actions[int(command.action)], {} });
}

void ControllerLink::enqueue(const Job &job)
{
    if (!m_queue.isEmpty() && m_queue.last().kind == job.kind) {
        merge(&m_queue.last().changes, job.changes);
    } else if (m_queue.size() >= maxQueuedJobs) {
        printMessage(tr("%1: too many commands waiting; command not sent").arg(m_id));
        m_expected = m_config;
        for (const Job &queued : std::as_const(m_queue))
            apply(queued.changes, &m_expected);
        return;
    } else {
        m_queue.append(job);
    }
    next();
}

void ControllerLink::next()
{
    if (m_busy || m_queue.isEmpty())
        return;
    m_busy = true;
    run(m_queue.takeFirst());
}

void ControllerLink::run(const Job &job)
{
    if (job.kind == Job::Connect || !m_controller || !m_controller->port().isOpen()) {
        // A port that vanished meanwhile waits until it appears again.
        if (!m_settings.port.isEmpty() && connectController())
            send(GET_CFG, buildFrame(GET_CFG));
        else
            finished(false);
        return;
    }
    switch (job.kind) {
    case Job::Write:
        m_sending = m_config;
        apply(job.changes, &m_sending);
        send(SET_CFG, buildSetConfigFrame(m_sending));
        break;
    case Job::Save:
        send(SET_EPM, buildFrame(SET_EPM));
        break;
    case Job::Run:
        send(GET_EPM, buildFrame(GET_EPM));
        break;
    case Job::Read:
    case Job::Connect:
        send(GET_CFG, buildFrame(GET_CFG));
        break;
    }
}

// The port is opened afresh: after a failure the controller may be another
// one, or back on another device file behind the same name.
bool ControllerLink::connectController()
{
    m_exchange.reset();
    m_controller = std::make_unique<Controller>(m_settings, &m_report);
    if (m_controller->open() != Success)
        return false;
    m_exchange = std::make_unique<AsyncExchange>(&m_controller->port());
    connect(m_exchange.get(), &AsyncExchange::finished, this, &ControllerLink::replied);
    // A device that hangs up between exchanges (unplugged, or the other end
    // of the line closed) leaves a port that reports an error at every pass
    // of the event loop until it is closed: it is lost now, not at the next
    // command.
    connect(&m_controller->port(), &QSerialPort::errorOccurred, this,
            [this](QSerialPort::SerialPortError error) {
                if (!m_busy && isLineLost(error))
                    lost();
            });
    return true;
}

void ControllerLink::lost()
{
    m_controller->error(lineLostText());
    finished(false);
}

void ControllerLink::send(int cmd, const QByteArray &frame)
{
    m_sent = cmd;
    m_controller->logFrame(frame);
    m_exchange->start(frame);
}

void ControllerLink::replied(ExchangeResult result, const QByteArray &reply)
{
    if (m_sent == GET_CFG) {
        Config config;
        int status = 0;
        const bool ok = m_controller->configReply(result, reply, &config, &status) == Success;
        if (ok) {
            m_config = config;
            m_status = status;
        }
        finished(ok);
        return;
    }
    const bool ok = m_controller->statusReply(m_sent, result, reply) == Success;
    if (ok && m_sent == SET_CFG)
        m_config = m_sending;
    // The stored record is live now; the state shows it.
    if (ok && m_sent == GET_EPM)
        send(GET_CFG, buildFrame(GET_CFG));
    else
        finished(ok);
}

void ControllerLink::finished(bool ok)
{
    m_busy = false;
    // A port that stays missing is reported once, not at every retry.
    if (ok || !m_failureReported) {
        for (const QString &line : std::as_const(m_report.errors))
            printLine(line);
    }
    m_report.errors.clear();
    m_failureReported = !ok;
    if (ok) {
        m_known = true;
        // A record read (run, read) lies under the changes still waiting.
        m_expected = m_config;
        for (const Job &queued : std::as_const(m_queue))
            apply(queued.changes, &m_expected);
        setOnline(true);
        emit stateChanged();
        next();
        return;
    }
    // Closed now, destroyed at the next connect: this may run inside one of
    // the port's own signals.
    if (m_controller && m_controller->port().isOpen())
        m_controller->port().close();
    if (!m_queue.isEmpty()) {
        printMessage(
                tr("%1: %n waiting command(s) not sent", nullptr, int(m_queue.size())).arg(m_id));
        m_queue.clear();
    }
    m_expected = m_config;
    setOnline(false);
    if (m_known)
        emit stateChanged();
    if (!m_settings.port.isEmpty())
        m_retryTimer.start();
}

void ControllerLink::setOnline(bool online)
{
    if (m_online == online)
        return;
    m_online = online;
    printMessage((online ? tr("%1 (%2): online") : tr("%1 (%2): offline"))
                         .arg(m_id, m_settings.location));
    emit availabilityChanged();
}

} // namespace OrvaMqtt
