// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "controllerlink.h"

#include <cstdio>

using namespace Orva;

namespace OrvaMqtt {

namespace {

// Commands are merged into the waiting jobs; only alternating kinds (set,
// save, set, save...) add jobs, and beyond this many they are refused.
constexpr int maxQueuedJobs = 16;
constexpr int retryMs = 2000;

void printLine(const QString &line)
{
    fprintf(stderr, "%s\n", qPrintable(line));
}

} // namespace

ControllerWorker::ControllerWorker(const ControllerSettings &settings)
    : m_settings(settings)
{
}

ControllerWorker::~ControllerWorker() = default;

void ControllerWorker::run(const Job &job)
{
    Outcome outcome;
    outcome.ok = execute(job) == Success;
    if (!outcome.ok)
        m_controller.reset(); // closes the port; the next Connect opens it afresh
    outcome.config = m_config;
    outcome.status = m_status;
    outcome.errors.swap(m_report.errors);
    emit done(outcome);
}

int ControllerWorker::execute(const Job &job)
{
    if (job.kind == Job::Connect || !m_controller) {
        m_controller = std::make_unique<Controller>(m_settings, &m_report);
        if (const int code = m_controller->open())
            return code;
        return m_controller->readConfig(&m_config, &m_status);
    }
    switch (job.kind) {
    case Job::Write: {
        Config next = m_config;
        apply(job.changes, &next);
        const int code = m_controller->writeConfig(next);
        if (code == Success)
            m_config = next;
        return code;
    }
    case Job::Save:
        return m_controller->sendCommand(SET_EPM);
    case Job::Run:
        // The stored record is live now; the state shows it.
        if (const int code = m_controller->sendCommand(GET_EPM))
            return code;
        return m_controller->readConfig(&m_config, &m_status);
    case Job::Read:
    case Job::Connect:
        break;
    }
    return m_controller->readConfig(&m_config, &m_status);
}

ControllerLink::ControllerLink(const QString &id, const ControllerSettings &settings,
                               QObject *parent)
    : QObject(parent)
    , m_id(id)
    , m_settings(settings)
{
    qRegisterMetaType<OrvaMqtt::Job>();
    qRegisterMetaType<OrvaMqtt::Outcome>();
    auto *worker = new ControllerWorker(settings);
    worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, worker, &QObject::deleteLater);
    connect(this, &ControllerLink::job, worker, &ControllerWorker::run, Qt::QueuedConnection);
    connect(worker, &ControllerWorker::done, this, &ControllerLink::finished, Qt::QueuedConnection);
    // Only while offline, and only once per period.
    m_retryTimer.setSingleShot(true);
    m_retryTimer.setInterval(retryMs);
    connect(&m_retryTimer, &QTimer::timeout, this, [this] { enqueue({ Job::Connect, {} }); });
}

ControllerLink::~ControllerLink()
{
    m_thread.quit();
    m_thread.wait();
}

void ControllerLink::start()
{
    m_thread.start();
    enqueue({ Job::Connect, {} });
}

QByteArray ControllerLink::state() const
{
    return stateJson(m_config, m_status, m_settings.location);
}

void ControllerLink::command(const Command &command)
{
    if (!m_online) {
        printLine(QStringLiteral("orva-mqtt: %1: offline; command not sent").arg(m_id));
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
        printLine(QStringLiteral("orva-mqtt: %1: too many commands waiting; command not sent")
                          .arg(m_id));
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
    emit job(m_queue.takeFirst());
}

void ControllerLink::finished(const Outcome &outcome)
{
    m_busy = false;
    // A port that stays missing is reported once, not at every retry.
    if (outcome.ok || !m_failureReported) {
        for (const QString &line : outcome.errors)
            printLine(line);
    }
    m_failureReported = !outcome.ok;
    if (outcome.ok) {
        m_config = outcome.config;
        m_status = outcome.status;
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
    if (!m_queue.isEmpty()) {
        printLine(QStringLiteral("orva-mqtt: %1: %2 waiting command(s) not sent")
                          .arg(m_id)
                          .arg(m_queue.size()));
        m_queue.clear();
    }
    m_expected = m_config;
    setOnline(false);
    if (m_known)
        emit stateChanged();
    m_retryTimer.start();
}

void ControllerLink::setOnline(bool online)
{
    if (m_online == online)
        return;
    m_online = online;
    printLine(QStringLiteral("orva-mqtt: %1 (%2): %3")
                      .arg(m_id, m_settings.location,
                           online ? QStringLiteral("online") : QStringLiteral("offline")));
    emit availabilityChanged();
}

} // namespace OrvaMqtt
