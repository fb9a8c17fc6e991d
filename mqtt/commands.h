// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef COMMANDS_H
#define COMMANDS_H

#include "assignments.h"
#include "orvaprotocol.h"

#include <QByteArray>
#include <QString>

// The JSON of the topics: commands as Home Assistant's JSON light schema and
// orva-cli's vocabulary send them, and the state a controller publishes.
namespace OrvaMqtt {

// Larger payloads are refused before they are parsed.
constexpr int maxPayloadSize = 64 * 1024;

enum class Action { None, Save, Run, Read };

// The longest transition and flash a message may ask for.
constexpr int maxTransitionSeconds = 24 * 60 * 60;
constexpr int maxFlashSeconds = 60 * 60;

// One message on a set topic, checked but not yet applied to a controller:
// -1 stands for a field the message leaves alone.
struct Command
{
    Orva::Assignments config;
    int effect = -1;
    int color = -1; // 0xRRGGBB
    int brightness = -1;
    int on = -1; // 1 "ON", 0 "OFF"
    Action action = Action::None;
    int transitionMs = 0; // 0: at once
    int flashMs = 0; // 0: no flash

    bool changesFields() const
    {
        return !config.isEmpty() || effect >= 0 || color >= 0 || brightness >= 0 || on >= 0;
    }
};

// Checks a payload completely; on failure says why in `error`, quoting
// what it repeats of the payload (see quoted()).
bool parseCommand(const QByteArray &payload, Command *command, QString *error);

// The fields `command` sets on a controller whose record will be `expected`
// once what is queued has been sent. `remembered` is the brightness before
// the last "OFF" (-1 when none is known); "OFF" updates it.
Orva::Assignments resolve(const Command &command, const Orva::Config &expected, int *remembered);

// Adds `more` to `into`, one entry per field, the later value winning.
void merge(Orva::Assignments *into, const Orva::Assignments &more);

// The retained state: the JSON light schema's fields plus "config", the
// object orva-cli's get --json prints.
QByteArray stateJson(const Orva::Config &config, int status, const QString &port);

} // namespace OrvaMqtt

#endif // COMMANDS_H
