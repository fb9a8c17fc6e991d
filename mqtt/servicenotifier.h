// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef SERVICENOTIFIER_H
#define SERVICENOTIFIER_H

#include <QByteArray>
#include <QObject>
#include <QTimer>

namespace OrvaMqtt {

class Bridge;

// Tells systemd how the bridge is doing, when it runs as a Type=notify
// service: READY=1 once the broker is connected (the ports are known by
// then), a STATUS= line on every change, and WATCHDOG=1 from the event loop
// while the unit has a watchdog, so a loop that hangs gets the bridge
// restarted. Outside systemd every call does nothing.
class ServiceNotifier : public QObject
{
    Q_OBJECT

public:
    explicit ServiceNotifier(const Bridge *bridge, QObject *parent = nullptr);

    void stopping();

private:
    void update();

    const Bridge *m_bridge;
    QTimer m_watchdogTimer;
    QByteArray m_status;
    bool m_ready = false;
};

} // namespace OrvaMqtt

#endif // SERVICENOTIFIER_H
