// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "animation.h"

#include <cmath>

using namespace Orva;

namespace OrvaMqtt {

namespace {

// The fields a fade moves.
constexpr int Config::*faded[]
        = { &Config::brightness, &Config::red, &Config::green, &Config::blue };

// The value a field has `elapsed` of `duration` into a fade from `from` to
// `to`, rounded to the nearest step.
int between(int from, int to, qint64 elapsed, qint64 duration)
{
    return from + int(std::lround(double(to - from) * double(elapsed) / double(duration)));
}

} // namespace

Animation Animation::fade(const Config &from, const Config &to, qint64 durationMs)
{
    Animation animation;
    animation.m_kind = durationMs > 0 ? Fade : None;
    animation.m_start = from;
    animation.m_end = to;
    animation.m_duration = durationMs;
    return animation;
}

Animation Animation::flash(const Config &first, const Config &second, const Config &after,
                           qint64 durationMs)
{
    Animation animation;
    animation.m_kind = durationMs > 0 ? Flash : None;
    animation.m_start = first;
    animation.m_second = second;
    animation.m_end = after;
    animation.m_duration = durationMs;
    return animation;
}

Config Animation::at(qint64 elapsedMs) const
{
    if (m_kind == None || elapsedMs >= m_duration)
        return m_end;
    if (m_kind == Flash)
        return (elapsedMs / flashHalfPeriodMs) % 2 == 0 ? m_start : m_second;
    Config config = m_end;
    for (int Config::*field : faded)
        config.*field
                = between(m_start.*field, m_end.*field, qMax<qint64>(elapsedMs, 0), m_duration);
    return config;
}

qint64 Animation::nextChange(qint64 elapsedMs) const
{
    if (m_kind == None || elapsedMs >= m_duration)
        return m_duration;
    if (m_kind == Flash)
        return qMin((elapsedMs / flashHalfPeriodMs + 1) * flashHalfPeriodMs, m_duration);
    // The moment each moving field reaches the middle between its value now
    // and its next, where the rounding changes; a millisecond on when that
    // lands on a rounding that has not moved yet.
    const Config now = at(elapsedMs);
    qint64 next = m_duration;
    for (int Config::*field : faded) {
        const int distance = m_end.*field - m_start.*field;
        if (distance == 0)
            continue;
        const double step = distance > 0 ? 0.5 : -0.5;
        const double fraction = (now.*field - m_start.*field + step) / double(distance);
        const qint64 when = qint64(std::ceil(fraction * double(m_duration)));
        next = qMin(next, qMax(when, elapsedMs + 1));
    }
    return next;
}

} // namespace OrvaMqtt
