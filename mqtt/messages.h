// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef MESSAGES_H
#define MESSAGES_H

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

// A line that is complete already, such as those of a controller's report,
// which carry the program's name themselves.
void printLine(const QString &line);

} // namespace OrvaMqtt

#endif // MESSAGES_H
