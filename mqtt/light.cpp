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

// The flash alternates the light as the command makes it and dark, starting
// with whichever shows a change, and then puts back `before`.
Animation flashFor(const SetMessage &command, const Config &before, int remembered)
{
    SetMessage lit = command;
    lit.on = 1;
    Config on = before;
    apply(resolve(lit, before, &remembered), &on);
    Config off = on;
    off.brightness = 0;
    return on != before ? Animation::flash(on, off, before, command.flashMs)
                        : Animation::flash(off, on, before, command.flashMs);
}

} // namespace

std::optional<Assignments> Light::command(const SetMessage &command, qint64 now)
{
    if (!changesLight(command))
        return std::nullopt;
    Assignments restore;
    const Config where = endAnimation(now, &restore);
    if (command.flashMs > 0) {
        m_animation = flashFor(command, where, m_remembered);
        m_animationStart = now;
        m_target = where;
        return std::nullopt;
    }
    if (!command.changesFields()) {
        m_target = where;
        return std::nullopt; // run: what it reads back is the target
    }
    // Whether the light is meant to be on is the target's: ON during an
    // OFF fade brings back the brightness from before the fade, and a
    // second OFF keeps it.
    Config meant = where;
    meant.brightness = m_target.brightness;
    const Assignments changes = resolve(command, meant, &m_remembered);
    m_target = where;
    apply(changes, &m_target);
    if (command.transitionMs > 0 && !changes.isEmpty()) {
        m_animation = Animation::fade(where, m_target, command.transitionMs);
        m_animationStart = now;
        return std::nullopt;
    }
    merge(&restore, changes);
    return restore;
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
    m_animation = lit != m_live ? Animation::flash(lit, dark, m_target, length)
                                : Animation::flash(dark, lit, m_target, length);
    m_animationStart = now;
}

// Where the light is once the running animation ends at `now`, and in
// `restore` the fields that put it there: a fade ended halfway leaves it
// where it has come, a flash puts back what was there before it.
Config Light::endAnimation(qint64 now, Assignments *restore)
{
    Config where = m_target;
    if (m_animation.isActive()) {
        if (m_animation.isFlash()) {
            *restore = everyField(m_target);
        } else {
            where = m_animation.at(now - m_animationStart);
            *restore = fadedFields(where);
        }
        m_animation = Animation();
    }
    return where;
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
    const bool flash = m_animation.isFlash();
    Assignments restore;
    m_target = endAnimation(now, &restore);
    if (!flash) {
        m_target = m_live;
        return std::nullopt;
    }
    return restore;
}

} // namespace OrvaMqtt
