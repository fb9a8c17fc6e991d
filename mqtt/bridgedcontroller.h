// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef BRIDGEDCONTROLLER_H
#define BRIDGEDCONTROLLER_H

#include "commands.h"
#include "controller.h"
#include "jobqueue.h"
#include "light.h"
#include "paces.h"
#include "savepacing.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

namespace OrvaMqtt {

// One controller as the bridge sees it: its Light (what it is meant to be,
// holds and has stored), where it is in its life (State), and the jobs
// waiting for the one exchange in flight.
// Commands that arrive meanwhile are merged into the waiting jobs, so a
// flood costs a few exchanges and no memory. The exchanges run from the
// event loop, so every controller of the bridge works at once in the one
// thread. Fades and flashes are played between the jobs, one record per
// exchange; any newer command ends them.
class BridgedController : public QObject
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

    BridgedController(const QString &id, const Orva::ControllerSettings &settings,
                      const Paces &paces, QObject *parent = nullptr);

    void start();
    // False when the controller is offline and the command was not taken.
    bool command(const SetMessage &command);
    // Flashes the strip so that the user sees which controller this is, then
    // puts back what it showed; false when the controller is offline.
    bool identify();
    // Where the controller's port is now, empty while it is missing, and the
    // device it resolves to: a port that appears, or whose link now names
    // another device, is opened at once; one that vanishes is closed and not
    // tried again until it appears.
    void setPort(const QString &port, const QString &device = QString());
    // On the way out: a flash or Identify that runs ends on its end record,
    // and a save held back by the pace of saves is made now; nothing else
    // is started. finished() follows once that is done, or the controller
    // failed, or at once when there is nothing to do.
    void finish();
    const QString &port() const { return m_settings.port; }
    const QString &device() const { return m_device; }

    const QString &id() const { return m_id; }
    bool isOnline() const { return m_state == State::Idle || m_state == State::Busy; }
    bool hasState() const { return m_known; }
    // The state topic's message: what the light is meant to be.
    QByteArray stateJson() const;
    // How the controller fares: the saves this bridge sent it and the cause
    // of its line's last failure, empty while there was none.
    int eepromWrites() const { return m_eepromWrites; }
    const QString &lastError() const { return m_lastError; }
    QByteArray diagnosticsJson() const;

signals:
    // The state message changed.
    void stateChanged();
    void availabilityChanged();
    void diagnosticsChanged();
    void finished();

private:
    enum class Publish { Always, IfChanged };

    void enqueue(const Job &job);
    void next();
    void run(const Job &job);
    void animate();
    void write(const Orva::Config &record, Publish publish);
    void save();
    void saveWhenDue();
    void armSaveTimer();
    void readConfig();
    void runStored();
    Orva::Controller::Done unlessFailed(std::function<void()> next);
    Orva::Controller::ConfigDone afterRead(std::function<void(const Orva::Config &)> take);
    void open();
    void lost();
    void succeeded(Publish publish);
    void failed();
    void reportErrors(bool ok);
    void resumeHeldSave();
    // Tells the bridge (stateChanged) that the state message is to go out.
    void tellState(Publish publish);
    void setState(State state);
    void endFinish();

    QString m_id;
    Orva::ControllerSettings m_settings;
    QString m_device; // what m_settings.port resolved to when it was set
    Orva::Report m_report;
    std::unique_ptr<Orva::Controller> m_controller;
    JobQueue m_queue;
    State m_state = State::Missing;
    bool m_known = false;
    bool m_failureReported = false;
    bool m_finishing = false;
    Light m_light;
    Paces m_paces;
    int m_status = 0;
    QByteArray m_published; // the state message last told
    QTimer m_retryTimer;
    QElapsedTimer m_clock; // the animations' time
    QTimer m_animationTimer; // until the animation's next frame
    // The EEPROM wears out: a save of what is stored already is skipped, and
    // the rest keep the pace; the timer runs until a held save is due.
    SavePacing m_savePacing;
    QTimer m_saveTimer;
    int m_eepromWrites = 0;
    QString m_lastError;
    QString m_lastErrorCode;
};

} // namespace OrvaMqtt

#endif // BRIDGEDCONTROLLER_H
