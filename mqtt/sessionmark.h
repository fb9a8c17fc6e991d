// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef SESSIONMARK_H
#define SESSIONMARK_H

#include "mqttclient.h"

#include <QByteArray>
#include <QList>

namespace OrvaMqtt {

// Whose session it is. The bridge's availability is also its will, and each
// process marks what it publishes there, its will included, with an
// instance of its own and the time of publication. A broker that does not
// say "session taken over" (mosquitto 2.0.11 just closes the connection)
// leaves these marks as the one sign of another client with our id: while
// we were away, our availability was published by another process, as its
// "online", or as its will when we took the session back.
class SessionMark
{
public:
    // `instance` marks this process's messages; by default a random one.
    explicit SessionMark(const QByteArray &instance = randomInstance());

    // The user properties of a message this process publishes on its
    // availability topic at `nowMs` (ms since the epoch).
    QList<UserProperty> stamp(qint64 nowMs) const;
    // The connection is up at `nowMs`; the first one counts.
    void connected(qint64 nowMs);
    // Whether a message read on the availability topic, with `properties`,
    // was published by another process since this one first connected.
    // Only what came after counts: a broker may well keep what an earlier
    // run of the bridge left, even across a restart from an older database,
    // and a message without the time of publication comes from an older
    // bridge, which did not give it.
    bool takenBy(const QList<UserProperty> &properties) const;

    static QByteArray randomInstance();

private:
    QByteArray m_instance;
    qint64 m_firstConnected = -1; // ms since the epoch; -1: never connected
};

} // namespace OrvaMqtt

#endif // SESSIONMARK_H
