// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef ORVACLI_FIELDS_H
#define ORVACLI_FIELDS_H

#include "orvaprotocol.h"

#include <QList>
#include <QString>
#include <QStringList>

// The configuration fields as orva-cli names them on its command line, the
// names of the programs and colour orders, and the parsing of "field=value".
namespace OrvaCli {

enum class Field { Program, Color, Order, Brightness, Speed, Leds };

// One "field=value" from the command line, checked against the field's range.
struct Assignment
{
    Field field = Field::Program;
    int value = 0; // the colour as 0xRRGGBB
};

// The English program name of `number` as the window lists it ("red wave"),
// or nullptr for a number the window does not know.
const char *programName(int number);
// "RGB" and so on, or nullptr for an unknown colour order.
const char *colorOrderName(int number);

// Parses one "field=value". On failure returns false and sets `error` to a
// translated message that names the field and what it takes.
bool parseAssignment(const QString &text, Assignment *assignment, QString *error);

// Parses all assignments; a field may be given once only.
bool parseAssignments(const QStringList &texts, QList<Assignment> *assignments, QString *error);

void apply(const Assignment &assignment, Orva::Config *config);

} // namespace OrvaCli

#endif // ORVACLI_FIELDS_H
