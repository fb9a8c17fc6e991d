// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "savepacing.h"

namespace OrvaMqtt {

// The one save that goes now stores the latest record, so it also answers
// a save held back before it.
bool SavePacing::request(qint64 now)
{
    if (m_lastSave && now < *m_lastSave + m_intervalMs) {
        m_due = *m_lastSave + m_intervalMs;
        return false;
    }
    m_lastSave = now;
    m_due.reset();
    return true;
}

std::optional<qint64> SavePacing::dueAt() const
{
    if (m_heldFor)
        return std::nullopt;
    return m_due;
}

bool SavePacing::takeDue(qint64 now)
{
    const std::optional<qint64> due = dueAt();
    if (!due || now < *due)
        return false;
    m_due.reset();
    return true;
}

void SavePacing::failed(const Orva::Config &target)
{
    if (m_due && !m_heldFor)
        m_heldFor = target;
}

// A controller that comes back with another record (another one, or one
// that was switched off and on) is not saved over.
SavePacing::Reconnection SavePacing::reconnected(const Orva::Config &target, qint64 now)
{
    if (!m_heldFor)
        return Reconnection::Unchanged;
    const Orva::Config meant = *m_heldFor;
    m_heldFor.reset();
    if (target != meant) {
        m_due.reset();
        return Reconnection::Dropped;
    }
    return takeDue(now) ? Reconnection::SaveNow : Reconnection::Unchanged;
}

bool SavePacing::finish()
{
    if (!m_due)
        return false;
    m_due.reset();
    m_heldFor.reset();
    m_lastSave.reset();
    return true;
}

} // namespace OrvaMqtt
