// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "backup.h"

#include "cli.h"
#include "jsonkeys.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <utility>

using namespace Orva;

namespace OrvaCli {

namespace {

// One object of a backup: the line it starts on, and its text, in which
// QJsonDocument would not see a key given twice.
struct BackupObject
{
    int line;
    QJsonObject object;
    QByteArray text;
};

// The fields of one object, checked; the message says what is wrong. An
// object without a field would restore nothing while looking like it did.
QString readEntry(const BackupObject &object, BackupEntry *entry)
{
    entry->line = object.line;
    const QJsonValue port = object.object.value(QLatin1String("port"));
    entry->port = port.toString();
    QString repeated;
    if (findRepeatedKey(object.text, &repeated))
        return Vocabulary::tr("%1 is given more than once").arg(repeated);
    if (!port.isUndefined() && !port.isString())
        return Cli::tr("port must be a string");
    QString message;
    if (parseAssignments(object.object, &entry->assignments, &message)
        && entry->assignments.isEmpty())
        message = Cli::tr("no field to set");
    return message;
}

bool isJsonSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// A backup is what get --json wrote: one object, or one per line (JSON
// Lines). The objects may also be laid out otherwise, spread over lines as
// jq . prints them: QJsonDocument reads the first value of what is left and
// tells where the next one begins, as the garbage after it.
bool splitBackup(const QByteArray &data, const QString &source, QList<BackupObject> *objects,
                 QString *error)
{
    int line = 1;
    int position = 0;
    for (;;) {
        for (; position < data.size() && isJsonSpace(data.at(position)); ++position)
            line += data.at(position) == '\n';
        if (position == data.size())
            return true;
        const QByteArray rest
                = QByteArray::fromRawData(data.constData() + position, data.size() - position);
        QJsonParseError parseError;
        QJsonDocument document = QJsonDocument::fromJson(rest, &parseError);
        int length = int(rest.size());
        if (parseError.error == QJsonParseError::GarbageAtEnd) {
            length = parseError.offset;
            document = QJsonDocument::fromJson(rest.left(length), &parseError);
        }
        const QByteArray text = rest.left(length);
        if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
            const bool broken = parseError.error != QJsonParseError::NoError;
            // An object cut short is found out at the end of the text: the
            // line is that of its last character, not the empty one after.
            const QByteArray before = rest.left(parseError.offset).trimmed();
            const int at = broken ? line + int(before.count('\n')) : line;
            *error = QStringLiteral("%1:%2: %3")
                             .arg(source)
                             .arg(at)
                             .arg(broken ? parseError.errorString() : Cli::tr("not an object"));
            return false;
        }
        objects->append({ line, document.object(), text });
        line += int(text.count('\n'));
        position += length;
    }
}

bool parseBackup(const QByteArray &data, const QString &source, QList<BackupEntry> *entries,
                 QString *error)
{
    QList<BackupObject> objects;
    if (!splitBackup(data, source, &objects, error))
        return false;
    if (objects.isEmpty()) {
        *error = Cli::tr("%1 holds no configuration").arg(source);
        return false;
    }
    for (const BackupObject &object : std::as_const(objects)) {
        BackupEntry entry;
        const QString message = readEntry(object, &entry);
        if (!message.isEmpty()) {
            *error = QStringLiteral("%1:%2: %3").arg(source).arg(entry.line).arg(message);
            return false;
        }
        entries->append(entry);
    }
    return true;
}

bool readAll(const QString &fileName, QByteArray *data, QString *error)
{
    QFile file(fileName);
    const bool opened = fileName == QLatin1String("-") ? file.open(stdin, QIODevice::ReadOnly)
                                                       : file.open(QIODevice::ReadOnly);
    if (opened)
        *data = file.readAll();
    if (!opened || file.error() != QFileDevice::NoError) {
        *error = Cli::tr("cannot read %1: %2").arg(fileName, file.errorString());
        return false;
    }
    return true;
}

} // namespace

QString backupName(const QString &fileName)
{
    return fileName == QLatin1String("-") ? Cli::tr("standard input") : fileName;
}

bool readBackup(const QString &fileName, QList<BackupEntry> *entries, QString *error)
{
    QByteArray data;
    return readAll(fileName, &data, error)
            && parseBackup(data, backupName(fileName), entries, error);
}

} // namespace OrvaCli
