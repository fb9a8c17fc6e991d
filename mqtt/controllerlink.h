// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef CONTROLLERLINK_H
#define CONTROLLERLINK_H

#include "animation.h"
#include "commands.h"
#include "controller.h"
#include "jobqueue.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QTimer>

#include <memory>

namespace OrvaMqtt {

// One controller as the bridge sees it: its last good record, where it is in
// its life (State), and the jobs waiting for the one exchange in flight.
// Commands that arrive meanwhile are merged into the waiting jobs, so a
// flood costs a few exchanges and no memory. The exchanges run from the
// event loop, so every controller of the bridge works at once in the one
// thread. Fades and flashes are played between the jobs, one record per
// exchange; any newer command ends them.
class ControllerLink : public QObject
{
    Q_OBJECT

public:
    enum class State {
        Missing, // no port: waits for it to appear (setPort)
        Offline, // the port is there, the controller failed: tried again on a timer
        Opening, // the port is being opened and the record read
        Idle, // online, nothing in flight
        Busy, // online, a job's exchanges in flight
    };

    ControllerLink(const QString &id, const Orva::ControllerSettings &settings,
                   QObject *parent = nullptr);

    void start();
    void command(const SetMessage &command);
    // Where the controller's port is now, empty while it is missing, and the
    // device it resolves to: a port that appears, or whose link now names
    // another device, is opened at once; one that vanishes is closed and not
    // tried again until it appears.
    void setPort(const QString &port, const QString &device = QString());
    const QString &port() const { return m_settings.port; }
    const QString &device() const { return m_device; }

    const QString &id() const { return m_id; }
    bool isOnline() const { return m_state == State::Idle || m_state == State::Busy; }
    bool hasState() const { return m_known; }
    QByteArray stateJson() const;

signals:
    void stateChanged();
    void availabilityChanged();

private:
    void enqueue(const Job &job);
    void next();
    void run(const Job &job);
    void save();
    void startFlash(const SetMessage &command);
    void startAnimation(const Animation &animation);
    Orva::Assignments stopAnimation();
    void animate();
    void write(const Orva::Config &record);
    bool connectController();
    void lost();
    void readConfig();
    void runStored();
    void finished(bool ok);
    void setState(State state);

    QString m_id;
    Orva::ControllerSettings m_settings;
    QString m_device; // what m_settings.port resolved to when it was set
    Orva::Report m_report;
    std::unique_ptr<Orva::Controller> m_controller;
    bool m_writing = false; // a SET_CFG is in flight
    Orva::Config m_sending; // the record a SET_CFG in flight carries
    JobQueue m_queue;
    State m_state = State::Missing;
    bool m_known = false;
    bool m_failureReported = false;
    Orva::Config m_config;
    int m_status = 0;
    Orva::Config m_expected; // m_config with the queued changes applied
    int m_remembered = -1; // the brightness before "OFF"
    QTimer m_retryTimer;
    Animation m_animation;
    QElapsedTimer m_animationClock;
    QTimer m_animationTimer; // until the animation's record next changes
    // The EEPROM wears out: a save of what is saved already is skipped, and
    // saves come at most once a period, the last one storing the latest.
    bool m_savedKnown = false;
    Orva::Config m_saved;
    QElapsedTimer m_lastSave;
    QTimer m_saveTimer;
};

} // namespace OrvaMqtt

#endif // CONTROLLERLINK_H
