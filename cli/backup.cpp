// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "backup.h"

#include "cli.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPair>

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
bool parseBackup(const QByteArray &data, const QString &source, QList<BackupEntry> *entries,
                 QString *error)
{
    QList<QPair<int, QJsonObject>> objects;
    const QJsonDocument whole = QJsonDocument::fromJson(data);
    if (whole.isObject()) {
        objects.append({ startLine(data), whole.object() });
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
            objects.append({ i + 1, document.object() });
        }
    }
    if (objects.isEmpty()) {
        *error = Cli::tr("%1 holds no configuration").arg(source);
        return false;
    }
    for (const auto &object : std::as_const(objects)) {
        BackupEntry entry;
        entry.line = object.first;
        const QJsonValue port = object.second.value(QLatin1String("port"));
        entry.port = port.toString();
        QString message;
        if (!port.isUndefined() && !port.isString())
            message = Cli::tr("port must be a string");
        else
            parseAssignments(object.second, &entry.assignments, &message);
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
