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
// which carry the program's name themselves. Much of what is printed comes
// from strangers (topics, keys, values), so control characters are escaped
// and an overlong line is cut: one call prints one line.
void printLine(const QString &line);

// `value` in double quotes for a message: escaped as printLine() does, a
// double quote and a backslash too, and cut after `maximum` characters.
QString quoted(const QString &value, int maximum = 64);

} // namespace OrvaMqtt

#endif // MESSAGES_H
