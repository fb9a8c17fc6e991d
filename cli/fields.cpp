// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "fields.h"

#include "cli.h"

#include <QRegularExpression>

#include <iterator>

namespace OrvaCli {

namespace {

// Index = program number, in the order of the window's program list, with
// the window's names.
const char *const programNames[] = {
    QT_TRANSLATE_NOOP("Cli", "none"),         QT_TRANSLATE_NOOP("Cli", "fixed color"),
    QT_TRANSLATE_NOOP("Cli", "testpic"),      QT_TRANSLATE_NOOP("Cli", "rainbow fader"),
    QT_TRANSLATE_NOOP("Cli", "diy fader"),    QT_TRANSLATE_NOOP("Cli", "red wave"),
    QT_TRANSLATE_NOOP("Cli", "color wave"),   QT_TRANSLATE_NOOP("Cli", "blob"),
    QT_TRANSLATE_NOOP("Cli", "blob pastell"), QT_TRANSLATE_NOOP("Cli", "glitter white"),
    QT_TRANSLATE_NOOP("Cli", "glitter dark"), QT_TRANSLATE_NOOP("Cli", "fire"),
    QT_TRANSLATE_NOOP("Cli", "spark"),
};
// The position is the number stored in Config::colorOrder, so inserting or reordering entries
// changes what existing numbers mean. Unlike the program names, these are not marked for
// translation.
const char *const colorOrderNames[] = { "RGB", "GRB", "RBG", "BGR", "BRG", "GBR" };

// N comes from the array itself, so the bounds check follows a table that grows. Negative numbers
// and numbers past the end give nullptr: for the colour orders, 5 gives "GBR" and 6 gives nullptr.
template<std::size_t N>
const char *nameAt(const char *const (&names)[N], int number)
{
    return number >= 0 && number < int(N) ? names[number] : nullptr;
}

// Ties a field to the name typed for it and to its inclusive limits. parseNumber() and
// valueError() read the same limits, so what is accepted and what the message says stay in step.
struct FieldInfo
{
    Field field;
    const char *name;
    int minimum;
    int maximum;
};

// The maximum of program and order follows the name tables: thirteen program names give 0 to 12.
// The limits of color are not consulted, since parseColor() decides by pattern. The order of the
// rows is the order in which an unknown field's message lists the names.
const FieldInfo fieldInfos[] = {
    { Field::Program, "program", 0, int(std::size(programNames)) - 1 },
    { Field::Color, "color", 0, 0xFFFFFF },
    { Field::Order, "order", 0, int(std::size(colorOrderNames)) - 1 },
    { Field::Brightness, "brightness", 0, 255 },
    { Field::Speed, "speed", 3, 255 },
    { Field::Leds, "leds", 1, 255 },
};

const FieldInfo &infoOf(Field field)
{
    for (const FieldInfo &info : fieldInfos) {
        if (info.field == field)
            return info;
    }
    // Getting here is undefined behaviour, so a new Field needs its row in fieldInfos before
    // infoOf() is asked for it.
    Q_UNREACHABLE();
}

// Ignores case, so "LEDS" finds leds. The result points into the static table and stays valid;
// nullptr means that no field has this name.
const FieldInfo *findField(const QString &name)
{
    for (const FieldInfo &info : fieldInfos) {
        if (name.compare(QLatin1String(info.name), Qt::CaseInsensitive) == 0)
            return &info;
    }
    return nullptr;
}

// Lists the names in table order, so their order in a message matches their numbers.
template<std::size_t N>
QString joined(const char *const (&names)[N])
{
    QStringList list;
    for (const char *name : names)
        list.append(QLatin1String(name));
    return list.join(QLatin1String(", "));
}

bool parseNumber(const QString &text, const FieldInfo &info, int *value)
{
    bool ok = false;
    // Base 10 is fixed: "010" is ten and "0x10" is refused. Text that is no number or overflows an
    // int clears `ok`, and *value is then left as it was.
    const int number = text.toInt(&ok, 10);
    if (!ok || number < info.minimum || number > info.maximum)
        return false;
    *value = number;
    return true;
}

// A number in range or one of the names, in any case.
template<std::size_t N>
bool parseNamed(const QString &text, const FieldInfo &info, const char *const (&names)[N],
                int *value)
{
    // The number is tried first, then the names, whose index is the value: for program, "3" and
    // "Rainbow Fader" both give 3. A number out of range goes on to the names, matches none and
    // fails.
    if (parseNumber(text, info, value))
        return true;
    for (int i = 0; i < int(N); ++i) {
        if (text.compare(QLatin1String(names[i]), Qt::CaseInsensitive) == 0) {
            *value = i;
            return true;
        }
    }
    return false;
}

bool parseColor(const QString &text, int *value)
{
    // The match guarantees six hex digits, so toInt() needs no check of its own and the result
    // fits 24 bits: "#FF8000" and "ff8000" both give 0xFF8000. The short form "#F80" is refused.
    static const QRegularExpression pattern(QStringLiteral("^#?([0-9A-Fa-f]{6})$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return false;
    *value = match.captured(1).toInt(nullptr, 16);
    return true;
}

QString valueError(const FieldInfo &info)
{
    const QString name = QLatin1String(info.name);
    switch (info.field) {
    case Field::Color:
        return Cli::tr("color must be #RRGGBB or RRGGBB");
    case Field::Program:
    case Field::Order:
        return Cli::tr("%1 must be %2 to %3 or one of: %4")
                .arg(name)
                .arg(info.minimum)
                .arg(info.maximum)
                .arg(info.field == Field::Program ? joined(programNames) : joined(colorOrderNames));
    case Field::Brightness:
    case Field::Speed:
    case Field::Leds:
        // Fields without names or a pattern leave the switch for the plain range message below.
        break;
    }
    return Cli::tr("%1 must be %2 to %3").arg(name).arg(info.minimum).arg(info.maximum);
}

} // namespace

const char *programName(int number)
{
    return nameAt(programNames, number);
}

const char *colorOrderName(int number)
{
    return nameAt(colorOrderNames, number);
}

// Fills `assignment` only on success and `error` only on failure. Both must be valid pointers, as
// they are written without a check.
bool parseAssignment(const QString &text, Assignment *assignment, QString *error)
{
    // The first "=" splits the text, so a second one becomes part of the value and is left for the
    // value's parser to refuse.
    const int equals = text.indexOf(QLatin1Char('='));
    if (equals < 0) {
        *error = Cli::tr("\"%1\" is not of the form field=value").arg(text);
        return false;
    }
    // Blanks around both halves are dropped, so a quoted "speed = 10" works like speed=10.
    const QString name = text.left(equals).trimmed();
    const QString value = text.mid(equals + 1).trimmed();
    const FieldInfo *info = findField(name);
    if (!info) {
        QStringList names;
        for (const FieldInfo &known : fieldInfos)
            names.append(QLatin1String(known.name));
        *error = Cli::tr("unknown field \"%1\"; the fields are: %2")
                         .arg(name, names.join(QLatin1String(", ")));
        return false;
    }

    int number = 0;
    bool ok = false;
    switch (info->field) {
    case Field::Program:
        ok = parseNamed(value, *info, programNames, &number);
        break;
    case Field::Order:
        ok = parseNamed(value, *info, colorOrderNames, &number);
        break;
    case Field::Color:
        ok = parseColor(value, &number);
        break;
    case Field::Brightness:
    case Field::Speed:
    case Field::Leds:
        ok = parseNumber(value, *info, &number);
        break;
    }
    if (!ok) {
        *error = valueError(*info);
        return false;
    }
    assignment->field = info->field;
    assignment->value = number;
    return true;
}

bool parseAssignments(const QStringList &texts, QList<Assignment> *assignments, QString *error)
{
    // Parsed into a local list, so a bad text in the middle leaves the caller's list as it was. An
    // empty `texts` succeeds with an empty list.
    QList<Assignment> parsed;
    for (const QString &text : texts) {
        Assignment assignment;
        if (!parseAssignment(text, &assignment, error))
            return false;
        // A repeated field is refused even when both values are equal. As the list holds each
        // field once, this search stays short.
        for (const Assignment &earlier : qAsConst(parsed)) {
            if (earlier.field == assignment.field) {
                *error = Cli::tr("%1 is given more than once")
                                 .arg(QLatin1String(infoOf(assignment.field).name));
                return false;
            }
        }
        parsed.append(assignment);
    }
    *assignments = parsed;
    return true;
}

// Changes only the members that belong to the assigned field, so a configuration read beforehand
// keeps its other settings. Ranges are not checked here; that is the parser's work.
void apply(const Assignment &assignment, Orva::Config *config)
{
    const int value = assignment.value;
    switch (assignment.field) {
    case Field::Program:
        config->program = value;
        break;
    case Field::Color:
        // The colour is one 0xRRGGBB number: 0x112233 gives red 0x11, green 0x22 and blue 0x33.
        config->red = (value >> 16) & 0xFF;
        config->green = (value >> 8) & 0xFF;
        config->blue = value & 0xFF;
        break;
    case Field::Order:
        config->colorOrder = value;
        break;
    case Field::Brightness:
        config->brightness = value;
        break;
    case Field::Speed:
        config->speed = value;
        break;
    case Field::Leds:
        config->leds = value;
        break;
    }
}

} // namespace OrvaCli
