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

// The line on which the text of `data` starts.
int startLine(const QByteArray &data)
{
    int start = 0;
    while (start < data.size() && QChar::isSpace(uchar(data.at(start))))
        ++start;
    return int(data.left(start).count('\n')) + 1;
}

// A backup is the output of get --json: one object, or one object per line
// (JSON Lines). A single object may also span several lines.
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

bool parseBackup(const QByteArray &data, const QString &source, QList<BackupEntry> *entries,
                 QString *error)
{
    QList<BackupObject> objects;
    const QJsonDocument whole = QJsonDocument::fromJson(data);
    if (whole.isObject()) {
        objects.append({ startLine(data), whole.object(), data });
    } else {
        const QList<QByteArray> lines = data.split('\n');
        for (int i = 0; i < lines.size(); ++i) {
            if (lines[i].trimmed().isEmpty())
                continue;
            QJsonParseError parseError;
            const QJsonDocument document = QJsonDocument::fromJson(lines[i], &parseError);
            if (!document.isObject()) {
                *error = QStringLiteral("%1:%2: %3")
                                 .arg(source)
                                 .arg(i + 1)
                                 .arg(document.isNull() ? parseError.errorString()
                                                        : Cli::tr("not an object"));
                return false;
            }
            objects.append({ i + 1, document.object(), lines[i] });
        }
    }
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
