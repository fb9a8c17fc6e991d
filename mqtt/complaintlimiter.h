// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef COMPLAINTLIMITER_H
#define COMPLAINTLIMITER_H

#include <QHash>
#include <QString>
#include <QtGlobal>

namespace OrvaMqtt {

// What strangers can make the bridge repeat (bad commands, commands to a
// controller that is offline) is told at most once a window per key: the
// first at once, the rest as a count at the end of the window. Plain data:
// the time is given (milliseconds on the caller's clock). The caller bounds
// the keys: a set topic of its own controllers, or one such controller.
class ComplaintLimiter
{
public:
    explicit ComplaintLimiter(qint64 windowMs)
        : m_windowMs(windowMs)
    {
    }

    // A complaint under `key` at `now`. True: tell it now. False: it is
    // counted; `due` is set to the moment to tell the count when this is
    // the first one held back in the window, else to -1.
    bool complain(const QString &key, qint64 now, qint64 *due);
    // The count held back under `key`, told at `now`, which starts the next
    // window.
    int takeHeld(const QString &key, qint64 now);

private:
    struct Entry
    {
        qint64 lastTold = 0;
        int held = 0;
    };

    qint64 m_windowMs;
    QHash<QString, Entry> m_entries;
};

} // namespace OrvaMqtt

#endif // COMPLAINTLIMITER_H
