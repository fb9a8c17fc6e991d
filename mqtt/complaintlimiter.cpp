// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "complaintlimiter.h"

namespace OrvaMqtt {

// Entries hold, per key, when it was last told and how many were held since. complain() opens a
// window or counts, giving the due time once; takeHeld() returns the count and restarts the
// window.
bool ComplaintLimiter::complain(const QString &key, qint64 now, qint64 *due)
{
    *due = -1;
    const auto found = m_entries.find(key);
    if (found == m_entries.end() || now - found->lastTold >= m_windowMs) {
        m_entries[key] = { now, 0 };
        return true;
    }
    if (found->held++ == 0)
        *due = found->lastTold + m_windowMs;
    return false;
}

int ComplaintLimiter::takeHeld(const QString &key, qint64 now)
{
    Entry &entry = m_entries[key];
    const int held = entry.held;
    entry = { now, 0 };
    return held;
}

} // namespace OrvaMqtt
