// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef SAVEPACING_H
#define SAVEPACING_H

#include "orvaprotocol.h"

#include <QtGlobal>

#include <optional>

namespace OrvaMqtt {

// The pace of saves to one controller, whose EEPROM wears out: at most one
// save per interval, and a save asked for sooner held back to the end of
// the interval, where one save stores the latest record. A save held back
// past a failure waits for the controller to come back with the record it
// was meant to store, and is dropped when it comes back with another.
// Plain data: the time is given (milliseconds on the caller's clock), and
// nothing is sent from here.
class SavePacing
{
public:
    // What a reconnection does to a held save.
    enum class Reconnection {
        Unchanged, // nothing was held across the failure; a held save keeps its time
        SaveNow, // back with the record meant, and the save is due: make it now
        Dropped, // back with another record: the save is not made over it
    };

    explicit SavePacing(qint64 intervalMs)
        : m_intervalMs(intervalMs)
    {
    }

    // A save is asked for at `now`: true when it goes now, false when it is
    // held back until dueAt().
    bool request(qint64 now);
    // When the held save is to be made; none while no save is held, or while
    // the held one waits for the controller to come back.
    std::optional<qint64> dueAt() const;
    // The caller's timer for dueAt() rang at `now`: true when the held save
    // is to be made now; false when nothing is held or the timer rang early.
    bool takeDue(qint64 now);
    // The controller failed while its light was meant to be `target`: a
    // held save stays owed for that record. A retry that fails again keeps
    // the record of the first failure, since the light is only ever meant
    // to be that one until the controller is back.
    void failed(const Orva::Config &target);
    // The controller is back at `now` and its light is meant to be `target`.
    Reconnection reconnected(const Orva::Config &target, qint64 now);
    // On the way out: true when a held save is to be made at once, whatever
    // the pace, since no later moment will come.
    bool finish();

private:
    qint64 m_intervalMs;
    std::optional<qint64> m_lastSave;
    std::optional<qint64> m_due; // a save is held back until then
    std::optional<Orva::Config> m_heldFor; // the record, once the controller failed
};

} // namespace OrvaMqtt

#endif // SAVEPACING_H
