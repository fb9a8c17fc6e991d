// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "servicenotifier.h"

#include "bridge.h"

#include <climits>
#include <systemd/sd-daemon.h>

namespace OrvaMqtt {

ServiceNotifier::ServiceNotifier(const Bridge *bridge, QObject *parent)
    : QObject(parent)
    , m_bridge(bridge)
{
    connect(bridge, &Bridge::brokerChanged, this, &ServiceNotifier::update);
    connect(bridge, &Bridge::controllersChanged, this, &ServiceNotifier::update);
    // Twice per period, as sd_watchdog_enabled(3) advises: one late timer
    // must not cost a restart.
    uint64_t watchdogUsec = 0;
    // The 0 leaves the watchdog variables in the environment. A result above zero means that the
    // watchdog is enabled for this very process; otherwise the timer never starts.
    if (sd_watchdog_enabled(0, &watchdogUsec) > 0 && watchdogUsec > 0) {
        // Microseconds to half the period in milliseconds: 30 s is 30000000, which gives 15000.
        // The lower bound avoids an interval of 0, which would fire on every pass of the event
        // loop, and the upper one keeps the value within int.
        m_watchdogTimer.setInterval(int(qBound<uint64_t>(1, watchdogUsec / 2000, INT_MAX)));
        connect(&m_watchdogTimer, &QTimer::timeout, this, [] { sd_notify(0, "WATCHDOG=1"); });
        m_watchdogTimer.start();
    }
    // Sends the first status without waiting for a signal; `m_status` is still empty, so it cannot
    // be taken for a repeat.
    update();
}

void ServiceNotifier::stopping()
{
    m_watchdogTimer.stop();
    sd_notify(0, "STOPPING=1");
}

void ServiceNotifier::update()
{
    const QString online = tr("controllers online: %1 of %2")
                                   .arg(m_bridge->onlineControllers())
                                   .arg(m_bridge->controllerCount());
    const bool connected = m_bridge->isBrokerConnected();
    const QString status = connected
            ? tr("%1; broker connected").arg(online)
            : tr("%1; waiting for the broker %2").arg(online, m_bridge->brokerAddress());
    QByteArray message = "STATUS=" + status.toUtf8();
    if (message == m_status)
        return;
    // Stored before READY=1 is prepended, so the comparison above is between status lines only.
    m_status = message;
    // `m_ready` is never reset, so a reconnection changes the status but does not announce
    // readiness again.
    if (connected && !m_ready) {
        m_ready = true;
        message.prepend("READY=1\n");
    }
    sd_notify(0, message.constData());
}

} // namespace OrvaMqtt
