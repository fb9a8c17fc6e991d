// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "light.h"

#include <utility>

using namespace Orva;

namespace OrvaMqtt {

namespace {

// Every field of `config`, for a write that puts a whole record back.
Assignments everyField(const Config &config)
{
    return { { Field::Program, config.program },
             { Field::Color, (config.red << 16) | (config.green << 8) | config.blue },
             { Field::ColorOrder, config.colorOrder },
             { Field::Brightness, config.brightness },
             { Field::Speed, config.speed },
             { Field::Leds, config.leds } };
}

// The fields a fade moves, as they stand in `config`.
Assignments fadedFields(const Config &config)
{
    return { { Field::Color, (config.red << 16) | (config.green << 8) | config.blue },
             { Field::Brightness, config.brightness } };
}

// Save and read leave the light alone; run replaces it with the stored one.
bool changesLight(const SetMessage &command)
{
    return command.changesFields() || command.flashMs > 0 || command.action == Action::Run;
}

// The flash alternates the light as `lit` makes it and dark, starting with
// whichever shows a change, and then puts back `before`.
Animation flashFor(const Config &before, const Assignments &lit, qint64 durationMs)
{
    Config on = before;
    apply(lit, &on);
    Config off = on;
    off.brightness = 0;
    return on != before ? Animation::flash(on, off, before, durationMs)
                        : Animation::flash(off, on, before, durationMs);
}

} // namespace

// The command is resolved once, against where the light is when it comes;
// then the running animation ends and the changes become the target and
// either an animation of their own or the fields to write.
std::optional<Assignments> Light::command(const SetMessage &command, qint64 now)
{
    if (!changesLight(command))
        return std::nullopt;
    const Config where = whereAt(now);
    const Assignments changes = resolveAt(command, where);
    Assignments writes = stopAnimation(where);
    m_target = where;
    if (command.flashMs > 0) {
        play(flashFor(where, changes, command.flashMs), now);
        return std::nullopt;
    }
    if (!command.changesFields())
        return std::nullopt; // run: what it reads back is the target
    apply(changes, &m_target);
    if (command.transitionMs > 0 && !changes.isEmpty()) {
        play(Animation::fade(where, m_target, command.transitionMs), now);
        return std::nullopt;
    }
    merge(&writes, changes);
    return writes;
}

// A flash shows the light lit, whatever the command's state says, and
// leaves the brightness "ON" brings back alone. Otherwise whether the light
// is meant to be on is the target's: ON during an OFF fade brings back the
// brightness from before the fade, and a second OFF keeps it.
Assignments Light::resolveAt(const SetMessage &command, const Config &where)
{
    if (command.flashMs > 0) {
        SetMessage lit = command;
        lit.on = 1;
        int remembered = m_remembered;
        return resolve(lit, where, &remembered);
    }
    Config meant = where;
    meant.brightness = m_target.brightness;
    return resolve(command, meant, &m_remembered);
}

// The flash starts with whichever of white and dark differs from what the
// strip shows, so that it is seen at once.
void Light::identify(qint64 now, qint64 length)
{
    Config lit = m_live;
    lit.program = fixedColorProgram;
    lit.red = lit.green = lit.blue = 255;
    lit.brightness = 255;
    Config dark = lit;
    dark.brightness = 0;
    play(lit != m_live ? Animation::flash(lit, dark, m_target, length)
                       : Animation::flash(dark, lit, m_target, length),
         now);
}

void Light::play(const Animation &animation, qint64 now)
{
    m_animation = animation;
    m_animationStart = now;
}

// A fade ended at `now` leaves the light where it has come; a flash ends on
// the record it returns to, the target.
Config Light::whereAt(qint64 now) const
{
    if (m_animation.isActive() && !m_animation.isFlash())
        return m_animation.at(now - m_animationStart);
    return m_target;
}

// Ends the running animation, which has brought the light to `where`, and
// gives the fields that put the controller there: a flash's frame may be on
// it, and a fade's frames lag behind it.
Assignments Light::stopAnimation(const Config &where)
{
    if (!m_animation.isActive())
        return {};
    const bool flash = m_animation.isFlash();
    m_animation = Animation();
    return flash ? everyField(where) : fadedFields(where);
}

std::optional<Config> Light::frameAt(qint64 now, qint64 *wake)
{
    *wake = -1;
    if (!m_animation.isActive())
        return std::nullopt;
    const qint64 elapsed = now - m_animationStart;
    const Config record = m_animation.at(elapsed);
    if (record != m_live)
        return record;
    if (elapsed >= m_animation.duration())
        m_animation = Animation();
    else
        *wake = m_animationStart + m_animation.nextChange(elapsed);
    return std::nullopt;
}

void Light::readBack(const Config &record, const JobQueue &queued)
{
    m_live = record;
    retarget(queued);
}

void Light::retarget(const JobQueue &queued)
{
    if (!m_animation.isActive())
        m_target = queued.expectedAfter(m_live);
}

// A controller that comes back with another record (another one, or one
// switched off and on) shows what it holds, and that is the light.
std::optional<Assignments> Light::reconnected(const Config &record, const JobQueue &queued)
{
    m_stored.reset();
    const std::optional<Animation> cutShort = std::exchange(m_cutShort, std::nullopt);
    readBack(record, queued);
    if (!cutShort || !cutShort->isFlashFrame(record))
        return std::nullopt;
    m_target = cutShort->end();
    return everyField(m_target);
}

void Light::ranStored(const Config &record, const JobQueue &queued)
{
    m_stored = record;
    readBack(record, queued);
}

// A retry that fails again keeps the flash it cut short.
void Light::failed()
{
    if (m_animation.isFlash())
        m_cutShort = m_animation;
    m_animation = Animation();
    m_target = m_cutShort ? m_cutShort->end() : m_live;
}

std::optional<Assignments> Light::finish(qint64 now)
{
    if (!m_animation.isActive())
        return std::nullopt;
    if (m_animation.isFlash())
        return stopAnimation(whereAt(now));
    m_animation = Animation();
    m_target = m_live;
    return std::nullopt;
}

} // namespace OrvaMqtt
