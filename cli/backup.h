// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef ORVACLI_BACKUP_H
#define ORVACLI_BACKUP_H

#include "assignments.h"

#include <QList>
#include <QString>

// Reading back what `get --json` wrote: one object, or one object per line
// (JSON Lines), or the same objects spread over lines (jq .).
namespace OrvaCli {

// One object of a backup, with the line it starts on for messages.
struct BackupEntry
{
    int line = 1;
    QString port;
    Orva::Assignments assignments;
};

// How messages name the file: "-" is "standard input".
QString backupName(const QString &fileName);

// Reads and checks every object of `fileName` ("-" for standard input). On
// failure returns false and sets `error` to a translated message that names
// the file and the line.
bool readBackup(const QString &fileName, QList<BackupEntry> *entries, QString *error);

} // namespace OrvaCli

#endif // ORVACLI_BACKUP_H
