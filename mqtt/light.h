// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef LIGHT_H
#define LIGHT_H

#include "animation.h"
#include "commands.h"
#include "jobqueue.h"
#include "orvaprotocol.h"

#include <optional>

namespace OrvaMqtt {

// The one record of what a controller's light is meant to be and is:
// - the target, what was asked for: the last command with the changes
//   still waiting applied, the end of a running fade, the record a flash
//   returns to. The state topic shows it and a save stores it; frames of a
//   fade or a flash are only ever steps towards it.
// - live, what the controller holds now: the last record written or read.
// - stored, what the controller keeps in its EEPROM, when known.
// Plain data: the time is given (milliseconds on the caller's clock), not
// read, and nothing is sent from here.
class Light
{
public:
    const Orva::Config &target() const { return m_target; }
    const Orva::Config &live() const { return m_live; }
    bool isAnimating() const { return m_animation.isActive(); }
    // The brightness "ON" brings back, -1 while none is known.
    int remembered() const { return m_remembered; }
    // A save would store nothing new.
    bool isLiveStored() const { return m_stored && *m_stored == m_live; }

    // A command at `now`. It ends a running animation (a save or a read
    // leaves it to finish), starts its own fade or flash, and returns the
    // fields to write at once: its own, with what a flash it ended puts back
    // or where a fade it ended has brought the light. A command that sets
    // fields writes even when the light has them already: the controller
    // may have been changed by other means.
    std::optional<Orva::Assignments> command(const SetMessage &command, qint64 now);

    // Identify at `now` for `length` ms: a flash of the whole strip in full
    // white and dark, whatever the light shows, and then the target again.
    // It replaces a running animation and leaves the target alone: a fade it
    // interrupts ends at its target, not where Identify found it.
    void identify(qint64 now, qint64 length);

    // The frame of the running animation to send at `now`, when it differs
    // from the live record; else none, and `wake` says when there will be
    // one (-1: the animation is over).
    std::optional<Orva::Config> frameAt(qint64 now, qint64 *wake);

    // A SET_CFG went through.
    void written(const Orva::Config &record) { m_live = record; }
    // The record read from the controller; `queued` still lies ahead of it.
    void readBack(const Orva::Config &record, const JobQueue &queued);
    // The jobs waiting changed without a command: the target is what the
    // controller holds once they are done, or the end of the animation.
    void retarget(const JobQueue &queued);
    // The controller was opened afresh: another one may be behind the port,
    // with another record stored. Returns the fields that put back the
    // record a flash was to return to, when the controller comes back
    // showing a frame of the flash that a failure cut short.
    std::optional<Orva::Assignments> reconnected(const Orva::Config &record,
                                                 const JobQueue &queued);
    // SET_EPM went through: what the controller holds is stored.
    void saved() { m_stored = m_live; }
    // GET_EPM and the read after it went through: `record` is live and stored.
    void ranStored(const Orva::Config &record, const JobQueue &queued);
    // The controller failed: nothing is on its way any more. The light is
    // meant to be what the controller was last known to hold, or, for a
    // flash cut short, the record the flash was to return to: its frames
    // are never the light.
    void failed();
    // On the way out: ends the animation. A flash gives the fields that
    // put back the record it returns to, since a strip left white or dark
    // would be what the light shows after a restart; a fade stays where it
    // has come.
    std::optional<Orva::Assignments> finish(qint64 now);

private:
    Orva::Config whereAt(qint64 now) const;
    Orva::Assignments resolveAt(const SetMessage &command, const Orva::Config &where);
    Orva::Assignments stopAnimation(const Orva::Config &where);
    void play(const Animation &animation, qint64 now);

    Orva::Config m_target;
    Orva::Config m_live;
    std::optional<Orva::Config> m_stored;
    int m_remembered = -1;
    Animation m_animation;
    qint64 m_animationStart = 0;
    std::optional<Animation> m_cutShort; // a flash that a failure ended
};

} // namespace OrvaMqtt

#endif // LIGHT_H
