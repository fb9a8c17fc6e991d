// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef ANIMATION_H
#define ANIMATION_H

#include "orvaprotocol.h"

#include <QtGlobal>

namespace OrvaMqtt {

// A change of the light that the controller cannot make itself, so the
// bridge plays it as a series of records: a fade (Home Assistant's
// "transition") or a flash. Plain data: the time is given, not read.
class Animation
{
public:
    // No animation.
    Animation() = default;

    // Brightness and colour move linearly from `from` to `to`; every other
    // field is `to`'s from the start.
    static Animation fade(const Orva::Config &from, const Orva::Config &to, qint64 durationMs);
    // `first` and `second` alternate every half second; then `after`.
    static Animation flash(const Orva::Config &first, const Orva::Config &second,
                           const Orva::Config &after, qint64 durationMs);

    bool isActive() const { return m_kind != None; }
    bool isFlash() const { return m_kind == Flash; }
    qint64 duration() const { return m_duration; }
    // The record where it ends.
    const Orva::Config &end() const { return m_end; }
    // Whether `record` is one of a flash's two frames.
    bool isFlashFrame(const Orva::Config &record) const
    {
        return m_kind == Flash && (record == m_start || record == m_second);
    }
    // The record `elapsedMs` after the start.
    Orva::Config at(qint64 elapsedMs) const;
    // The first time after `elapsedMs` at which at() changes, at most
    // duration().
    qint64 nextChange(qint64 elapsedMs) const;

private:
    enum Kind { None, Fade, Flash };
    static constexpr qint64 flashHalfPeriodMs = 500;

    Kind m_kind = None;
    Orva::Config m_start;
    Orva::Config m_second; // a flash's other record
    Orva::Config m_end;
    qint64 m_duration = 0;
};

} // namespace OrvaMqtt

#endif // ANIMATION_H
