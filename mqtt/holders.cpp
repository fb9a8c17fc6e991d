// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "holders.h"

namespace OrvaMqtt {

void Holders::clear()
{
    m_holders.clear();
    m_down.clear();
}

// The old entry goes first, so an "offline", an unnamed publisher or the own bridge leaves the
// controller without a holder.
void Holders::controllerAvailability(const QString &id, const QByteArray &payload,
                                     const QString &bridge)
{
    remove(id);
    if (payload == "online" && !bridge.isEmpty() && bridge != m_own)
        m_holders.insert(id, bridge);
}

// A bridge that holds no controller yet is ignored, so controllers' availabilities must come
// first.
void Holders::bridgeAvailability(const QString &bridge, const QByteArray &payload)
{
    const auto values = m_holders.values();
    if (!values.contains(bridge))
        return;
    // Any other payload, even an empty one, counts as down.
    if (payload == "online")
        m_down.remove(bridge);
    else
        m_down.insert(bridge);
}

QString Holders::holder(const QString &id) const
{
    const QString bridge = m_holders.value(id);
    return m_down.contains(bridge) ? QString() : bridge;
}

// The down mark goes only with the bridge's last controller.
void Holders::remove(const QString &id)
{
    const QString bridge = m_holders.take(id);
    const auto values = m_holders.values();
    if (!bridge.isEmpty() && !values.contains(bridge))
        m_down.remove(bridge);
}

} // namespace OrvaMqtt
