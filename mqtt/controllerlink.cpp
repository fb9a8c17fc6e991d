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
constexpr int saveIntervalMs = 10000;

// Every field of `config`, for a Write that puts a whole record back.
Assignments everyField(const Config &config)
{
    return { { Field::Program, config.program },
             { Field::Color, (config.red << 16) | (config.green << 8) | config.blue },
             { Field::ColorOrder, config.colorOrder },
             { Field::Brightness, config.brightness },
             { Field::Speed, config.speed },
             { Field::Leds, config.leds } };
}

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
    m_animationTimer.setSingleShot(true);
    connect(&m_animationTimer, &QTimer::timeout, this, &ControllerLink::animate);
    m_saveTimer.setSingleShot(true);
    connect(&m_saveTimer, &QTimer::timeout, this, [this] {
        if (m_online)
            enqueue({ Job::Save, {} });
    });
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
    Assignments restore = stopAnimation();
    if (command.flashMs > 0) {
        startFlash(command);
    } else if (command.changesFields()) {
        const Config from = m_expected;
        const Assignments changes = resolve(command, m_expected, &m_remembered);
        apply(changes, &m_expected);
        if (command.transitionMs > 0) {
            startAnimation(Animation::fade(from, m_expected, command.transitionMs));
        } else {
            merge(&restore, changes);
            enqueue({ Job::Write, restore });
        }
    } else if (!restore.isEmpty()) {
        enqueue({ Job::Write, restore });
    }
    static const Job::Kind actions[] = { Job::Read, Job::Save, Job::Run, Job::Read };
    if (command.action != Action::None)
        enqueue({ actions[int(command.action)], {} });
}

void ControllerLink::enqueue(const Job &job)
{
    // One save at the end stores the latest record, and the changes that
    // earlier saves parted become one.
    if (job.kind == Job::Save) {
        QList<Job> queue;
        for (const Job &queued : std::as_const(m_queue)) {
            if (queued.kind == Job::Save)
                continue;
            if (!queue.isEmpty() && queue.last().kind == queued.kind)
                merge(&queue.last().changes, queued.changes);
            else
                queue.append(queued);
        }
        m_queue = queue;
    }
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
    if (m_busy)
        return;
    if (m_queue.isEmpty()) {
        animate();
        return;
    }
    m_busy = true;
    run(m_queue.takeFirst());
}

// The flash alternates the light as the command makes it and dark, starting
// with whichever shows a change, and then puts back what was there before.
void ControllerLink::startFlash(const Command &command)
{
    const Config before = m_expected;
    Command lit = command;
    lit.on = 1;
    int remembered = m_remembered;
    Config on = before;
    apply(resolve(lit, before, &remembered), &on);
    Config off = on;
    off.brightness = 0;
    startAnimation(on != before ? Animation::flash(on, off, before, command.flashMs)
                                : Animation::flash(off, on, before, command.flashMs));
}

void ControllerLink::startAnimation(const Animation &animation)
{
    m_animation = animation;
    m_animationClock.start();
    next();
}

// A fade leaves the light where it is; a flash puts back what was there
// before, under whatever the newer command changes: returned, to go out in
// one frame with it.
Assignments ControllerLink::stopAnimation()
{
    if (!m_animation.isActive())
        return {};
    const Animation stopped = m_animation;
    m_animation = Animation();
    m_animationTimer.stop();
    if (stopped.isFlash()) {
        m_expected = stopped.end();
        return everyField(stopped.end());
    }
    m_expected = m_busy && m_writing ? m_sending : m_config;
    return {};
}

// The animation's record now goes out when it differs from the controller's;
// else the timer waits for the moment it will.
void ControllerLink::animate()
{
    if (!m_animation.isActive() || m_busy || !m_queue.isEmpty())
        return;
    const qint64 elapsed = m_animationClock.elapsed();
    const Config record = m_animation.at(elapsed);
    if (record != m_config) {
        m_busy = true;
        write(record);
    } else if (elapsed >= m_animation.duration()) {
        m_animation = Animation();
    } else {
        m_animationTimer.start(int(m_animation.nextChange(elapsed) - elapsed));
    }
}

void ControllerLink::write(const Config &record)
{
    m_sending = record;
    m_writing = true;
    m_controller->writeConfig(record, [this](Outcome outcome) {
        m_writing = false;
        const bool ok = outcome == Outcome::Done;
        if (ok)
            m_config = m_sending;
        finished(ok);
    });
}

void ControllerLink::readConfig()
{
    m_controller->readConfig([this](Outcome outcome, const Config &config, int status) {
        const bool ok = outcome == Outcome::Done;
        if (ok) {
            m_config = config;
            m_status = status;
        }
        finished(ok);
    });
}

// The stored record is live now; the state shows it, and it is the one
// saved.
void ControllerLink::runStored()
{
    m_controller->sendCommand(GET_EPM, [this](Outcome outcome) {
        if (outcome != Outcome::Done) {
            finished(false);
            return;
        }
        m_controller->readConfig([this](Outcome outcome, const Config &config, int status) {
            const bool ok = outcome == Outcome::Done;
            if (ok) {
                m_config = config;
                m_status = status;
                m_saved = config;
                m_savedKnown = true;
            }
            finished(ok);
        });
    });
}

// Runs a Save job: skipped when the controller's record is the one saved
// last, put off to the end of the period after the last save.
void ControllerLink::save()
{
    if (m_savedKnown && m_saved == m_config) {
        m_busy = false;
        next();
        return;
    }
    if (m_lastSave.isValid() && !m_lastSave.hasExpired(saveIntervalMs)) {
        if (!m_saveTimer.isActive())
            m_saveTimer.start(int(saveIntervalMs - m_lastSave.elapsed()));
        m_busy = false;
        next();
        return;
    }
    m_lastSave.start();
    m_controller->sendCommand(SET_EPM, [this](Outcome outcome) {
        const bool ok = outcome == Outcome::Done;
        if (ok) {
            m_saved = m_config;
            m_savedKnown = true;
        }
        finished(ok);
    });
}

void ControllerLink::run(const Job &job)
{
    if (job.kind == Job::Connect || !m_controller || !m_controller->port().isOpen()) {
        // A port that vanished meanwhile waits until it appears again.
        if (!m_settings.port.isEmpty() && connectController())
            readConfig();
        else
            finished(false);
        return;
    }
    switch (job.kind) {
    case Job::Write: {
        Config record = m_config;
        apply(job.changes, &record);
        write(record);
        break;
    }
    case Job::Save:
        save();
        break;
    case Job::Run:
        runStored();
        break;
    case Job::Read:
    case Job::Connect:
        readConfig();
        break;
    }
}

// The port is opened afresh: after a failure the controller may be another
// one, or back on another device file behind the same name.
bool ControllerLink::connectController()
{
    // Behind the port may be another controller now, with another record saved.
    m_savedKnown = false;
    m_controller = std::make_unique<Controller>(m_settings, &m_report);
    if (m_controller->open() != Outcome::Done)
        return false;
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
    m_animation = Animation();
    m_animationTimer.stop();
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
