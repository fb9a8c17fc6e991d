// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef MESSAGES_H
#define MESSAGES_H

#include "terminaltext.h"

#include <QCoreApplication>
#include <QString>

// What orva-mqtt tells the user on standard error, in the user's language.
namespace OrvaMqtt {

// The translation context, "OrvaMqtt", of the texts that free functions
// print: the command line, the checks of a set message and main.
class Texts
{
    Q_DECLARE_TR_FUNCTIONS(OrvaMqtt)
};

// One line of orva-mqtt's own: "orva-mqtt: TEXT".
void printMessage(const QString &text);

// Lines that are complete already, such as those of a controller's report,
// and values from strangers (topics, keys, values) go through the shared
// escaping, one call one line.
using Orva::printLine;
using Orva::quoted;

} // namespace OrvaMqtt

#endif // MESSAGES_H
