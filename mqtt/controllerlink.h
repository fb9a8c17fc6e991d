// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef CONTROLLERLINK_H
#define CONTROLLERLINK_H

#include "commands.h"
#include "controller.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <memory>

namespace OrvaMqtt {

// One exchange (or two, for Run) for the worker.
struct Job
{
    enum Kind { Connect, Write, Save, Run, Read };
    Kind kind = Connect;
    Orva::Assignments changes; // Write
};

struct Outcome
{
    bool ok = false;
    Orva::Config config; // the last record the controller answered to
    int status = 0;
    QStringList errors; // lines for standard error, already complete
};

// Owns the controller in the worker thread, whose blocking exchanges then
// hold this one controller only.
class ControllerWorker : public QObject
{
    Q_OBJECT

public:
    explicit ControllerWorker(const Orva::ControllerSettings &settings);
    ~ControllerWorker() override;

    void run(const OrvaMqtt::Job &job);

signals:
    void done(const OrvaMqtt::Outcome &outcome);

private:
    int execute(const Job &job);

    Orva::ControllerSettings m_settings;
    Orva::Report m_report;
    std::unique_ptr<Orva::Controller> m_controller;
    Orva::Config m_config;
    int m_status = 0;
};

// One controller as the bridge sees it, in the main thread: its last good
// record, whether it is online, and the jobs waiting for the one exchange
// in flight. Commands that arrive meanwhile are merged into the waiting
// jobs, so a flood costs a few exchanges and no memory.
class ControllerLink : public QObject
{
    Q_OBJECT

public:
    ControllerLink(const QString &id, const Orva::ControllerSettings &settings,
                   QObject *parent = nullptr);
    ~ControllerLink() override;

    void start();
    void command(const Command &command);

    const QString &id() const { return m_id; }
    bool isOnline() const { return m_online; }
    bool hasState() const { return m_known; }
    QByteArray state() const;

signals:
    void stateChanged();
    void availabilityChanged();
    void job(const OrvaMqtt::Job &job);

private:
    void enqueue(const Job &job);
    void next();
    void finished(const Outcome &outcome);
    void setOnline(bool online);

    QString m_id;
    Orva::ControllerSettings m_settings;
    QThread m_thread;
    QList<Job> m_queue;
    bool m_busy = false;
    bool m_online = false;
    bool m_known = false;
    bool m_failureReported = false;
    Orva::Config m_config;
    int m_status = 0;
    Orva::Config m_expected; // m_config with the queued changes applied
    int m_remembered = -1; // the brightness before "OFF"
    QTimer m_retryTimer;
};

} // namespace OrvaMqtt

Q_DECLARE_METATYPE(OrvaMqtt::Job)
Q_DECLARE_METATYPE(OrvaMqtt::Outcome)

#endif // CONTROLLERLINK_H
