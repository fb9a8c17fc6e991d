// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef PACES_H
#define PACES_H

namespace OrvaMqtt {

// How long the bridge waits between steps of its own (the broker's first
// reconnection is BrokerSettings::firstRetryMs). The values here are
// the ones that ship; the tests shorten them through options that --help
// does not show, so that a row waits milliseconds for what a user waits
// seconds for.
struct Paces
{
    int saveIntervalMs = 10000; // at least this between two saves of a controller's EEPROM
    int reopenDelayMs = 2000; // before a controller that failed is tried again
    int complaintWindowMs = 1000; // a complaint of one kind is told once in this window
    int identifyMs = 4000; // how long Identify flashes the strip
};

} // namespace OrvaMqtt

#endif // PACES_H
