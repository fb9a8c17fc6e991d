// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef ORVACLI_FIELDS_H
#define ORVACLI_FIELDS_H

#include "orvaprotocol.h"

#include <QList>
#include <QString>
#include <QStringList>

class QJsonObject;

// orva-cli's one vocabulary for the configuration: the field names of
// "set field=value", of the JSON that get prints and of the JSON that set
// reads, with the names of the programs and colour orders.
namespace OrvaCli {

enum class Field { Program, Color, ColorOrder, Brightness, Speed, Leds };

// One field's new value, checked against the field's range.
struct Assignment
{
    Field field = Field::Program;
    int value = 0; // the colour as 0xRRGGBB
};

using Assignments = QList<Assignment>;

// The English program name of `number` as the window lists it ("red wave"),
// or nullptr for a number no program name stands for.
const char *programName(int number);
// A program name of programName() as the window shows it, in the user's language.
QString translatedProgramName(const char *name);
// "RGB" and so on, or nullptr for a number no colour order name stands for.
const char *colorOrderName(int number);

// Parses "field=value" arguments. Each field may be given once; a name key
// (programName, colorOrderName) must agree with its number when both are
// given. On failure returns false and sets `error` to a translated message
// that names the field and what it takes.
bool parseAssignments(const QStringList &texts, Assignments *assignments, QString *error);

// The same for an object as `get --json` prints it; "status" and "port" are
// left to the caller.
bool parseAssignments(const QJsonObject &object, Assignments *assignments, QString *error);

void apply(const Assignments &assignments, Orva::Config *config);

} // namespace OrvaCli

#endif // ORVACLI_FIELDS_H
