// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef ASSIGNMENTS_H
#define ASSIGNMENTS_H

#include "orvaprotocol.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QStringList>

class QJsonObject;

// The one vocabulary of the configuration outside the window: the field names
// of orva-cli's "set field=value", of the JSON that its get prints and of the
// JSON that its set reads, with the names of the programs and colour orders.
// Every field takes any byte the device may hold, so that whatever was read
// can be written back.
namespace Orva {

// The context of the vocabulary's messages.
class Vocabulary
{
    Q_DECLARE_TR_FUNCTIONS(Vocabulary)
};

enum class Field { Program, Color, ColorOrder, Brightness, Speed, Leds };

// One field's new value, checked against the field's range.
struct Assignment
{
    Field field = Field::Program;
    int value = 0; // the colour as 0xRRGGBB
};

using Assignments = QList<Assignment>;

// A program name of programName() as the window shows it, in the user's language.
QString translatedProgramName(const char *name);

// The number of the program named `text`, in English or in the user's
// language, in any case: the one reading of program names for orva-cli's
// fields and orva-mqtt's effects. False when no program has that name.
bool parseProgramName(const QString &text, int *program);

// Parses "field=value" arguments. Each field may be given once; a name key
// (programName, colorOrderName) must agree with its number when both are
// given. On failure returns false and sets `error` to a translated message
// that names the field and what it takes.
bool parseAssignments(const QStringList &texts, Assignments *assignments, QString *error);

// The same for an object as `get --json` prints it; "status" and "port" are
// left to the caller.
bool parseAssignments(const QJsonObject &object, Assignments *assignments, QString *error);

void apply(const Assignments &assignments, Config *config);

// One line of compact JSON with the field names, English names as extra keys
// (null for a number no name stands for), the reply's status byte and the
// port: what orva-cli's get --json prints, see orva-cli(1).
QByteArray configJson(const Config &config, int status, const QString &port);

// The colour as "#RRGGBB".
QString colorText(const Config &config);

} // namespace Orva

#endif // ASSIGNMENTS_H
