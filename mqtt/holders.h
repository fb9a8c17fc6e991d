// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef HOLDERS_H
#define HOLDERS_H

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>

namespace OrvaMqtt {

// The user property that names the bridge behind a controller's availability.
constexpr char publisherProperty[] = "orva-mqtt-bridge";

// Which other bridges serve controllers online now, as the broker tells: a
// controller's availability names the bridge that published it, and each
// bridge's own availability says whether it is up (its will says "offline"
// when it dies, which leaves its controllers' "online" behind). It keeps
// only the controllers it is told of and the bridges that hold them, so
// the caller bounds it by what it passes in.
class Holders
{
public:
    explicit Holders(const QString &ownClientId)
        : m_own(ownClientId)
    {
    }

    void clear();
    // A controller's availability as `bridge` published it; `bridge` is
    // empty when the message does not say.
    void controllerAvailability(const QString &id, const QByteArray &payload,
                                const QString &bridge);
    void bridgeAvailability(const QString &bridge, const QByteArray &payload);
    // The other bridge, up, that serves `id` online; empty when there is none.
    QString holder(const QString &id) const;
    void remove(const QString &id);

private:
    QString m_own;
    QHash<QString, QString> m_holders; // controller ID -> client id of its bridge
    QSet<QString> m_down; // holders whose bridge is offline
};

} // namespace OrvaMqtt

#endif // HOLDERS_H
