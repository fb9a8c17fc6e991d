// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "assignments.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace Orva {

namespace {

// A key of the vocabulary. The name keys set the same field as its number
// key; the JSON output carries them beside the numbers.
struct Key
{
    // The spelling used in messages; findKey() accepts it in any case.
    const char *name;
    Field field;
    // Inclusive limits that only parseNumber() enforces. Name keys and color are decided by
    // parseName() and parseColor(), so changing the limits in those rows has no effect on what is
    // accepted.
    int minimum;
    int maximum;
    // True for a key that takes a name and refuses a number: programName=3 fails, while program
    // takes either.
    bool byName;
};

// Every field takes any byte, also where the window's control offers less
// (speed from 3, LEDs from 1): a value read from the device goes back as it
// came.
const Key keys[] = {
    { "program", Field::Program, byteRange.minimum, byteRange.maximum, false },
    { "color", Field::Color, 0, 0xFFFFFF, false },
    { "colorOrder", Field::ColorOrder, byteRange.minimum, byteRange.maximum, false },
    { "brightness", Field::Brightness, byteRange.minimum, byteRange.maximum, false },
    { "speed", Field::Speed, byteRange.minimum, byteRange.maximum, false },
    { "leds", Field::Leds, byteRange.minimum, byteRange.maximum, false },
    { "programName", Field::Program, byteRange.minimum, byteRange.maximum, true },
    { "colorOrderName", Field::ColorOrder, byteRange.minimum, byteRange.maximum, true },
};

// Returns a pointer into the static table, so two spellings of one key, such as "LEDS" and "leds",
// give the same pointer. Collector::add() relies on that to spot repeats.
const Key *findKey(const QString &name)
{
    for (const Key &key : keys) {
        if (name.compare(QLatin1String(key.name), Qt::CaseInsensitive) == 0)
            return &key;
    }
    return nullptr;
}

// The names in the user's language; a field without names has none.
QStringList namesOf(Field field)
{
    // The list keeps the order of the table, so an index in it is the number the name stands for;
    // parseName() depends on this.
    QStringList names;
    if (field == Field::Program) {
        for (const char *name : programNames)
            names.append(translatedProgramName(name));
    } else if (field == Field::ColorOrder) {
        for (const char *name : colorOrderNames)
            names.append(QLatin1String(name));
    }
    return names;
}

// A program or colour order name in English or in the user's language, in
// any case.
bool parseName(const QString &text, Field field, int *value)
{
    const QStringList translated = namesOf(field);
    // The index is valid in the English table too, as namesOf() walked that same table. For a
    // field without names the list is empty and the loop does not run.
    for (int i = 0; i < translated.size(); ++i) {
        const QString english
                = QLatin1String(field == Field::Program ? programNames[i] : colorOrderNames[i]);
        // Both spellings are accepted, so a command written with English names works under any
        // language setting. The first match wins.
        if (text.compare(english, Qt::CaseInsensitive) == 0
            || text.compare(translated[i], Qt::CaseInsensitive) == 0) {
            *value = i;
            return true;
        }
    }
    return false;
}

bool parseNumber(const QString &text, const Key &key, int *value)
{
    bool ok = false;
    // Only decimal digits with an optional sign count, so "0x10" fails. An overflow clears `ok`
    // and is refused like any other bad number.
    const int number = text.toInt(&ok, 10);
    if (!ok || number < key.minimum || number > key.maximum)
        return false;
    *value = number;
    return true;
}

bool parseColor(const QString &text, int *value)
{
    // Exactly six hex digits with an optional "#"; after a match, toInt() cannot fail. "#0A0b0C"
    // gives 0x0A0B0C.
    static const QRegularExpression pattern(QStringLiteral("^#?([0-9A-Fa-f]{6})$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return false;
    *value = match.captured(1).toInt(nullptr, 16);
    return true;
}

// Picks the parser for the key: names only for a name key, the pattern for color, and otherwise a
// number. Leaves *value alone when it returns false.
bool parseValue(const QString &text, const Key &key, int *value)
{
    if (key.byName)
        return parseName(text, key.field, value);
    if (key.field == Field::Color)
        return parseColor(text, value);
    // A number goes first; a name is tried only for program and colorOrder. Hence "brightness=red"
    // fails at once, while "colorOrder=grb" goes on to the names.
    return parseNumber(text, key, value)
            || (!namesOf(key.field).isEmpty() && parseName(text, key.field, value));
}

QString valueError(const Key &key)
{
    const QString name = QLatin1String(key.name);
    if (key.field == Field::Color)
        return Vocabulary::tr("color must be #RRGGBB or RRGGBB");
    // Names are listed in the user's language although parseName() takes the English ones too. An
    // empty list here means that the field accepts numbers only.
    const QString names = namesOf(key.field).join(QLatin1String(", "));
    if (key.byName)
        return Vocabulary::tr("%1 must be one of: %2").arg(name, names);
    if (!names.isEmpty())
        return Vocabulary::tr("%1 must be %2 to %3 or one of: %4")
                .arg(name)
                .arg(key.minimum)
                .arg(key.maximum)
                .arg(names);
    return Vocabulary::tr("%1 must be %2 to %3").arg(name).arg(key.minimum).arg(key.maximum);
}

QString unknownKeyError(const QString &name)
{
    QStringList names;
    for (const Key &key : keys) {
        // Name keys are left out of the list because program and colorOrder accept the same names
        // themselves.
        if (!key.byName)
            names.append(QLatin1String(key.name));
    }
    return Vocabulary::tr("unknown field \"%1\"; the fields are: %2")
            .arg(name, names.join(QLatin1String(", ")));
}

// Collects the values of one command line or one object: each key once, and
// a name key in agreement with its number key.
class Collector
{
public:
    // Looks up the key, parses the value and then checks it against the entries already held. An
    // entry is added only when all three steps pass; otherwise `error` is set and the collection
    // stays unchanged.
    bool add(const QString &name, const QString &text, QString *error)
    {
        const Key *key = findKey(name);
        if (!key) {
            *error = unknownKeyError(name);
            return false;
        }
        int value = 0;
        if (!parseValue(text, *key, &value)) {
            *error = valueError(*key);
            return false;
        }
        for (const Entry &earlier : std::as_const(m_entries)) {
            // Compares keys, not fields, so leds=5 followed by LEDS=5 is refused even though the
            // values agree.
            if (earlier.key == key) {
                *error = Vocabulary::tr("%1 is given more than once").arg(QLatin1String(key->name));
                return false;
            }
            // Number key and name key may both be given if they resolve to the same value. The
            // values are compared, not the texts, so a name in English and one in the user's
            // language agree as well.
            if (earlier.key->field == key->field && earlier.value != value) {
                const Entry current{ key, value, text };
                // Two different keys for one field are one name key and one number key. Sorting
                // them out here gives the same wording whichever came first.
                const Entry &byName = key->byName ? current : earlier;
                const Entry &byNumber = key->byName ? earlier : current;
                *error = Vocabulary::tr("%1 \"%2\" does not match %3 %4")
                                 .arg(QLatin1String(byName.key->name), byName.text,
                                      QLatin1String(byNumber.key->name), byNumber.text);
                return false;
            }
        }
        m_entries.append({ key, value, text });
        return true;
    }

    // A field given by both number and name appears twice in the list, each time with the same
    // value, so callers must not take the length as a count of fields.
    Assignments assignments() const
    {
        Assignments assignments;
        for (const Entry &entry : m_entries)
            assignments.append({ entry.key->field, entry.value });
        return assignments;
    }

private:
    struct Entry
    {
        // Points into the static table of keys, so an entry owns nothing but its text.
        const Key *key;
        int value;
        // The value as it was typed, kept so that a mismatch message can quote it instead of the
        // parsed number.
        QString text;
    };
    QList<Entry> m_entries;
};

// JSON numbers and strings are read as on the command line; anything else
// makes the field's value error.
QString valueText(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    // toInt() gives 0 for a fraction or a number beyond int, so the comparison fails for them: 2.5
    // against 0. A whole number passes however it was written, so 7.0 becomes "7".
    if (value.isDouble() && value.toDouble() == double(value.toInt()))
        return QString::number(value.toInt());
    return QString();
}

} // namespace

// Program names are looked up in the context "orva", apart from the messages in this file. Without
// a translation Qt returns the English name itself.
QString translatedProgramName(const char *name)
{
    return QCoreApplication::translate("orva", name);
}

// Gives access to the name lookup without a key: accepts names only, not numbers, and leaves
// *program alone when nothing matches.
bool parseProgramName(const QString &text, int *program)
{
    return parseName(text, Field::Program, program);
}

bool parseAssignments(const QStringList &texts, Assignments *assignments, QString *error)
{
    // The collector lives for one call, so repeats are detected within one command line only.
    // *assignments is replaced once every text has passed, never in part.
    Collector collector;
    for (const QString &text : texts) {
        // Only the first "=" separates; anything after it belongs to the value.
        const int equals = text.indexOf(QLatin1Char('='));
        if (equals < 0) {
            *error = Vocabulary::tr("\"%1\" is not of the form field=value").arg(text);
            return false;
        }
        if (!collector.add(text.left(equals).trimmed(), text.mid(equals + 1).trimmed(), error))
            return false;
    }
    *assignments = collector.assignments();
    return true;
}

bool parseAssignments(const QJsonObject &object, Assignments *assignments, QString *error)
{
    Collector collector;
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString &name = it.key();
        // These two are matched in exact case, unlike the field names: "Port" is not skipped and
        // ends as an unknown field.
        if (name == QLatin1String("status") || name == QLatin1String("port"))
            continue;
        // get prints null for a number no name stands for.
        const Key *key = findKey(name);
        // Only a name key may be null. A null number key goes on to the collector and fails with
        // its value error.
        if (key && key->byName && it.value().isNull())
            continue;
        // Read as text, 102030 would pass as #102030: a guess at what a
        // number meant, so it is refused rather than written to a device.
        if (key && key->field == Field::Color && it.value().isDouble()) {
            *error = Vocabulary::tr("color must be a string \"#RRGGBB\", not a number");
            return false;
        }
        // Every other member passes through the same checks as command-line text, so an object
        // with program 3 and a programName for another number is refused.
        if (!collector.add(name, valueText(it.value()), error))
            return false;
    }
    *assignments = collector.assignments();
    return true;
}

// Writes only the fields in the list, so an empty list leaves `config` unchanged and the rest of a
// configuration read from a device survives. Values are taken as they are; the parsers have
// checked them.
void apply(const Assignments &assignments, Config *config)
{
    for (const Assignment &assignment : assignments) {
        const int value = assignment.value;
        switch (assignment.field) {
        case Field::Program:
            config->program = value;
            break;
        case Field::Color:
            // Takes the 0xRRGGBB number apart: 0xFF8000 gives red 255, green 128 and blue 0.
            // colorText() puts the three together again.
            config->red = (value >> 16) & 0xFF;
            config->green = (value >> 8) & 0xFF;
            config->blue = value & 0xFF;
            break;
        case Field::ColorOrder:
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
}

QString colorText(const Config &config)
{
    // The mask keeps each part within two digits and the zero fill keeps small values at two: 255,
    // 8, 0 gives "#FF0800". parseColor() accepts the result unchanged.
    return QStringLiteral("#%1%2%3")
            .arg(config.red & 0xFF, 2, 16, QLatin1Char('0'))
            .arg(config.green & 0xFF, 2, 16, QLatin1Char('0'))
            .arg(config.blue & 0xFF, 2, 16, QLatin1Char('0'))
            .toUpper();
}

QByteArray configJson(const Config &config, int status, const QString &port)
{
    // A number without a name still gets its name key, with the value null, so the object has the
    // same keys every time. parseAssignments() skips such a null, and the number key beside it
    // carries the value.
    const auto nameOrNull = [](const char *name) {
        return name ? QJsonValue(QLatin1String(name)) : QJsonValue(QJsonValue::Null);
    };
    const QJsonObject object = {
        { QStringLiteral("program"), config.program },
        { QStringLiteral("programName"), nameOrNull(programName(config.program)) },
        { QStringLiteral("color"), colorText(config) },
        { QStringLiteral("colorOrder"), config.colorOrder },
        { QStringLiteral("colorOrderName"), nameOrNull(colorOrderName(config.colorOrder)) },
        { QStringLiteral("brightness"), config.brightness },
        { QStringLiteral("speed"), config.speed },
        { QStringLiteral("leds"), config.leds },
        { QStringLiteral("status"), status },
        { QStringLiteral("port"), port },
    };
    // The compact form holds no line breaks, so with the newline added each configuration is
    // exactly one line and the output for several ports can be split by lines.
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

} // namespace Orva
