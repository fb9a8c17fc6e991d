// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "controllerlink.h"

#include "exchangetext.h"
#include "messages.h"

using namespace Orva;

namespace OrvaMqtt {

namespace {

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
        if (isOnline())
            enqueue({ Job::Save, {} });
    });
}

void ControllerLink::start()
{
    if (m_settings.port.isEmpty())
        setState(State::Missing);
    else
        enqueue({ Job::Connect, {} });
}

void ControllerLink::setPort(const QString &port, const QString &device)
{
    if (port == m_settings.port && device == m_device)
        return;
    m_settings.port = port;
    m_device = device;
    m_retryTimer.stop();
    if (!port.isEmpty()) {
        m_settings.location = port;
        enqueue({ Job::Connect, {} });
    } else if (m_state == State::Idle) {
        lost();
    } else if (m_state == State::Offline) {
        setState(State::Missing);
    }
    // Busy or Opening: the exchange in flight fails and finds the port gone.
}

QByteArray ControllerLink::stateJson() const
{
    return OrvaMqtt::stateJson(m_config, m_status, m_settings.location);
}

void ControllerLink::command(const SetMessage &command)
{
    if (!isOnline()) {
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
    if (!m_queue.add(job)) {
        printMessage(tr("%1: too many commands waiting; command not sent").arg(m_id));
        m_expected = m_queue.expectedAfter(m_config);
        return;
    }
    next();
}

// The one place that decides what the controller does next: the next job
// when there is one, else the next step of an animation.
void ControllerLink::next()
{
    switch (m_state) {
    case State::Opening:
    case State::Busy:
        return; // finished() comes back here
    case State::Missing:
    case State::Offline:
    case State::Idle:
        break;
    }
    if (!m_queue.isEmpty()) {
        run(m_queue.takeFirst());
        return;
    }
    if (m_state == State::Idle)
        animate();
}

// The flash alternates the light as the command makes it and dark, starting
// with whichever shows a change, and then puts back what was there before.
void ControllerLink::startFlash(const SetMessage &command)
{
    const Config before = m_expected;
    SetMessage lit = command;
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
    m_expected = m_state == State::Busy && m_writing ? m_sending : m_config;
    return {};
}

// The animation's record now goes out when it differs from the controller's;
// else the timer waits for the moment it will.
void ControllerLink::animate()
{
    if (!m_animation.isActive() || m_state != State::Idle || !m_queue.isEmpty())
        return;
    const qint64 elapsed = m_animationClock.elapsed();
    const Config record = m_animation.at(elapsed);
    if (record != m_config) {
        setState(State::Busy);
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
        setState(State::Idle);
        next();
        return;
    }
    if (m_lastSave.isValid() && !m_lastSave.hasExpired(saveIntervalMs)) {
        if (!m_saveTimer.isActive())
            m_saveTimer.start(int(saveIntervalMs - m_lastSave.elapsed()));
        setState(State::Idle);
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
        m_retryTimer.stop();
        setState(State::Opening);
        // A port that vanished meanwhile waits until it appears again.
        if (!m_settings.port.isEmpty() && connectController())
            readConfig();
        else
            finished(false);
        return;
    }
    setState(State::Busy);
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
                if (m_state == State::Idle && isLineLost(error))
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
        m_expected = m_queue.expectedAfter(m_config);
        setState(State::Idle);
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
    setState(m_settings.port.isEmpty() ? State::Missing : State::Offline);
    if (m_known)
        emit stateChanged();
    if (m_state == State::Offline)
        m_retryTimer.start();
}

// Online is Idle or Busy; a change between online and not is told once.
void ControllerLink::setState(State state)
{
    const bool wasOnline = isOnline();
    m_state = state;
    if (isOnline() == wasOnline)
        return;
    printMessage((wasOnline ? tr("%1 (%2): offline") : tr("%1 (%2): online"))
                         .arg(m_id, m_settings.location));
    emit availabilityChanged();
}

} // namespace OrvaMqtt
