// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "bridgedcontroller.h"

#include "exchangetext.h"
#include "messages.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace Orva;

namespace OrvaMqtt {

namespace {

Job::Kind jobFor(Action action)
{
    switch (action) {
    case Action::Save:
        return Job::Save;
    case Action::Run:
        return Job::Run;
    case Action::None:
    case Action::Read:
        break;
    }
    return Job::Read;
}

} // namespace

BridgedController::BridgedController(const QString &id, const ControllerSettings &settings,
                                     const Paces &paces, QObject *parent)
    : QObject(parent)
    , m_id(id)
    , m_settings(settings)
    , m_paces(paces)
    , m_savePacing(paces.saveIntervalMs)
{
    m_clock.start();
    // Only while offline, and only once per period.
    m_retryTimer.setSingleShot(true);
    m_retryTimer.setInterval(m_paces.reopenDelayMs);
    connect(&m_retryTimer, &QTimer::timeout, this, [this] { enqueue({ Job::Connect, {} }); });
    m_animationTimer.setSingleShot(true);
    connect(&m_animationTimer, &QTimer::timeout, this, &BridgedController::next);
    m_saveTimer.setSingleShot(true);
    connect(&m_saveTimer, &QTimer::timeout, this, &BridgedController::saveWhenDue);
}

void BridgedController::start()
{
    if (m_settings.port.isEmpty())
        setState(State::Missing);
    else
        enqueue({ Job::Connect, {} });
}

void BridgedController::setPort(const QString &port, const QString &device)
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

QByteArray BridgedController::stateJson() const
{
    return OrvaMqtt::stateJson(m_light.target(), m_status, m_settings.location);
}

bool BridgedController::command(const SetMessage &command)
{
    if (!isOnline())
        return false;
    if (const std::optional<Assignments> changes = m_light.command(command, m_clock.elapsed()))
        enqueue({ Job::Write, *changes });
    if (command.action != Action::None)
        enqueue({ jobFor(command.action), {} });
    next();
    // A fade shows its target from the start, as Home Assistant expects of
    // a light with transitions; the frames on the way are not states.
    if (m_light.isAnimating())
        tellState(Publish::IfChanged);
    return true;
}

// The target stays what it was, so nothing is published unless a fade was
// ended on its way.
bool BridgedController::identify()
{
    if (!isOnline())
        return false;
    m_light.identify(m_clock.elapsed(), m_paces.identifyMs);
    next();
    tellState(Publish::IfChanged);
    return true;
}

// Home Assistant refuses a sensor state over 255 characters; a port's error
// text from the system has no bound of ours. The code is for automations,
// which should not depend on the bridge's language.
QByteArray BridgedController::diagnosticsJson() const
{
    constexpr int maxStateLength = 255;
    return QJsonDocument(
                   QJsonObject{ { QStringLiteral("eeprom_writes"), m_eepromWrites },
                                { QStringLiteral("last_error"), m_lastError.left(maxStateLength) },
                                { QStringLiteral("last_error_code"), m_lastErrorCode } })
            .toJson(QJsonDocument::Compact);
}

void BridgedController::enqueue(const Job &job)
{
    if (!m_queue.add(job)) {
        printMessage(tr("%1: too many commands waiting; command not sent").arg(m_id));
        m_light.retarget(m_queue);
        return;
    }
    next();
}

// The one place that decides what the controller does next: the next job
// when there is one, else the next frame of an animation. A save waits for
// the animation's end, so that it stores what the light is meant to be and
// never a frame on the way.
void BridgedController::next()
{
    switch (m_state) {
    case State::Opening:
    case State::Busy:
        return; // succeeded() and failed() come back here
    case State::Missing:
    case State::Offline:
    case State::Idle:
        break;
    }
    const bool saveWaits = m_state == State::Idle && m_light.isAnimating() && !m_queue.isEmpty()
            && m_queue.jobs().first().kind == Job::Save;
    if (!m_queue.isEmpty() && !saveWaits) {
        run(m_queue.takeFirst());
        return;
    }
    if (m_state == State::Idle && m_finishing)
        endFinish();
    else if (m_state == State::Idle)
        animate();
}

void BridgedController::finish()
{
    m_finishing = true;
    m_retryTimer.stop();
    m_saveTimer.stop();
    m_animationTimer.stop();
    m_queue.clear();
    if (!isOnline()) {
        endFinish();
        return;
    }
    if (const std::optional<Assignments> restore = m_light.finish(m_clock.elapsed()))
        m_queue.add({ Job::Write, *restore });
    if (m_savePacing.finish())
        m_queue.add({ Job::Save, {} });
    next();
}

void BridgedController::endFinish()
{
    m_finishing = false;
    emit finished();
}

// The animation's frame goes out when it differs from the controller's
// record; else the timer waits for the moment it will.
void BridgedController::animate()
{
    m_animationTimer.stop();
    qint64 wake = -1;
    if (const std::optional<Config> frame = m_light.frameAt(m_clock.elapsed(), &wake)) {
        setState(State::Busy);
        write(*frame, Publish::IfChanged);
    } else if (wake >= 0) {
        m_animationTimer.start(int(qMax<qint64>(wake - m_clock.elapsed(), 0)));
    } else if (!m_queue.isEmpty()) {
        next(); // the save that waited for the end
    }
}

void BridgedController::run(const Job &job)
{
    if (job.kind == Job::Connect || !m_controller || !m_controller->port().isOpen()) {
        open();
        return;
    }
    setState(State::Busy);
    switch (job.kind) {
    case Job::Write: {
        Config record = m_light.live();
        apply(job.changes, &record);
        write(record, Publish::Always);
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

void BridgedController::write(const Config &record, Publish publish)
{
    const auto written = [this, record, publish] {
        m_light.written(record);
        succeeded(publish);
    };
    m_controller->writeConfig(record, unlessFailed(written));
}

void BridgedController::readConfig()
{
    m_controller->readConfig(
            afterRead([this](const Config &config) { m_light.readBack(config, m_queue); }));
}

// The stored record is live now; the state shows it, and it is the one
// saved.
void BridgedController::runStored()
{
    const auto ran = [this] {
        m_controller->readConfig(
                afterRead([this](const Config &config) { m_light.ranStored(config, m_queue); }));
    };
    m_controller->sendCommand(GET_EPM, unlessFailed(ran));
}

// Every exchange goes on from here or ends the controller's turn in
// failed(), which closes the port and drops the jobs waiting.
Controller::Done BridgedController::unlessFailed(std::function<void()> next)
{
    return [this, next = std::move(next)](Outcome outcome) {
        if (outcome == Outcome::Done)
            next();
        else
            failed();
    };
}

// Each record read carries the controller's status byte, and the state is
// told after each, even when unchanged: Home Assistant may have shown what
// it sent meanwhile.
Controller::ConfigDone BridgedController::afterRead(std::function<void(const Config &)> take)
{
    return [this, take = std::move(take)](Outcome outcome, const Config &config, int status) {
        unlessFailed([&] {
            m_status = status;
            take(config);
            succeeded(Publish::Always);
        })(outcome);
    };
}

// Runs a Save job: skipped when the controller holds what it has stored,
// put off to the end of the period after the last save.
void BridgedController::save()
{
    if (m_light.isLiveStored()) {
        succeeded(Publish::Always);
        return;
    }
    if (!m_savePacing.request(m_clock.elapsed())) {
        armSaveTimer();
        succeeded(Publish::Always);
        return;
    }
    // Counted as it goes out: a controller whose reply is lost has usually
    // stored the record all the same, and the count is about wear.
    ++m_eepromWrites;
    emit diagnosticsChanged();
    const auto saved = [this] {
        m_light.saved();
        succeeded(Publish::Always);
    };
    m_controller->sendCommand(SET_EPM, unlessFailed(saved));
}

// A held save is made only online: one held past a failure is the
// reconnection's to make. A coarse timer may ring a little early.
void BridgedController::saveWhenDue()
{
    if (!isOnline())
        return;
    if (m_savePacing.takeDue(m_clock.elapsed()))
        enqueue({ Job::Save, {} });
    else
        armSaveTimer();
}

void BridgedController::armSaveTimer()
{
    const std::optional<qint64> due = m_savePacing.dueAt();
    if (due)
        m_saveTimer.start(int(qMax<qint64>(*due - m_clock.elapsed(), 0)));
    else
        m_saveTimer.stop();
}

// The port is opened afresh and the record read: after a failure the
// controller may be another one, or back on another device file behind the
// same name.
void BridgedController::open()
{
    m_retryTimer.stop();
    setState(State::Opening);
    m_controller = std::make_unique<Controller>(m_settings, &m_report);
    // A port that vanished meanwhile waits until it appears again.
    if (m_settings.port.isEmpty() || m_controller->open() != Outcome::Done) {
        failed();
        return;
    }
    // A device that hangs up between exchanges (unplugged, or the other end
    // of the line closed) leaves a port that reports an error at every pass
    // of the event loop until it is closed: it is lost now, not at the next
    // command.
    connect(&m_controller->port(), &QSerialPort::errorOccurred, this,
            [this](QSerialPort::SerialPortError error) {
                if (m_state == State::Idle && isLineLost(error))
                    lost();
            });
    m_controller->readConfig(afterRead([this](const Config &config) {
        // Jobs wait only from here on: the queue was emptied at the failure.
        if (const std::optional<Assignments> restore = m_light.reconnected(config, m_queue))
            m_queue.add({ Job::Write, *restore });
        resumeHeldSave();
    }));
}

// A save held back by the period, whose controller failed meanwhile, is
// still made if the controller came back with the record it was meant to
// store, or with a frame of a flash that the record is written over; one
// with another record (another controller, or one that was switched off and
// on) is not saved over.
void BridgedController::resumeHeldSave()
{
    switch (m_savePacing.reconnected(m_light.target(), m_clock.elapsed())) {
    case SavePacing::Reconnection::SaveNow:
        enqueue({ Job::Save, {} });
        break;
    case SavePacing::Reconnection::Dropped:
        printMessage(tr("%1: came back with another record; the save held back for it is not made")
                             .arg(m_id));
        break;
    case SavePacing::Reconnection::Unchanged:
        break;
    }
    armSaveTimer();
}

void BridgedController::lost()
{
    m_controller->lineLost();
    failed();
}

void BridgedController::succeeded(Publish publish)
{
    reportErrors(true);
    m_known = true;
    setState(State::Idle);
    tellState(publish);
    next();
}

// The port is closed and the waiting jobs dropped, said in one line; the
// light is meant to be what the controller last held. While its port is
// there, the controller is tried again on a timer; a retry that fails again
// changes nothing Home Assistant was told.
void BridgedController::failed()
{
    const bool failedBefore = m_failureReported;
    reportErrors(false);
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
    // What the held save was for is the target: the controller may hold a
    // frame of a fade or a flash that the failure cut short.
    m_savePacing.failed(m_light.target());
    armSaveTimer();
    m_light.failed();
    setState(m_settings.port.isEmpty() ? State::Missing : State::Offline);
    tellState(failedBefore ? Publish::IfChanged : Publish::Always);
    if (m_finishing)
        endFinish();
    else if (m_state == State::Offline)
        m_retryTimer.start();
}

// A port that stays missing is reported once, not at every retry.
void BridgedController::reportErrors(bool ok)
{
    if (ok || !m_failureReported) {
        for (const QString &line : std::as_const(m_report.errors))
            printLine(line);
    }
    if (!m_report.failure.isEmpty()
        && (m_report.failure != m_lastError || m_report.failureCode != m_lastErrorCode)) {
        m_lastError = m_report.failure;
        m_lastErrorCode = m_report.failureCode;
        emit diagnosticsChanged();
    }
    m_report = Report();
    m_failureReported = !ok;
}

// What a command, a read or a failure leaves is told, even when it is what
// was told before: Home Assistant may have shown what it sent meanwhile. A
// frame of a fade or a flash is no state of its own: the state shows the
// target, told when the fade began.
void BridgedController::tellState(Publish publish)
{
    if (!m_known)
        return;
    const QByteArray state = stateJson();
    if (publish == Publish::IfChanged && state == m_published)
        return;
    m_published = state;
    emit stateChanged();
}

// Online is Idle or Busy; a change between online and not is told once.
void BridgedController::setState(State state)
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
