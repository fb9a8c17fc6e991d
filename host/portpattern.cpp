// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "portpattern.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace Orva {

bool isPortPattern(const QString &text)
{
    return text.contains(QLatin1Char('*')) || text.contains(QLatin1Char('?'))
            || text.contains(QLatin1Char('['));
}

QString portDeviceOf(const QString &path)
{
#ifdef Q_OS_UNIX
    struct stat status = {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISCHR(status.st_mode))
        return QString();
    return QFileInfo(path).canonicalFilePath();
#else
    // Elsewhere ports are names (COM3), not files a pattern could match.
    Q_UNUSED(path)
    return QString();
#endif
}

QStringList expandPortPattern(const QString &pattern, QStringList *directories)
{
    QStringList ignored;
    QStringList &watch = directories ? *directories : ignored;
    QStringList matches;
    const QStringList levels = pattern.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QStringList current = { QStringLiteral("/") };
    for (int i = 0; i < levels.size() && !current.isEmpty(); ++i) {
        const QString &level = levels[i];
        const bool last = i == levels.size() - 1;
        QStringList next;
        for (const QString &directory : std::as_const(current)) {
            const QDir dir(directory);
            if (!isPortPattern(level)) {
                const QFileInfo entry(dir.filePath(level));
                if (last) {
                    watch.append(directory);
                    if (!portDeviceOf(entry.filePath()).isEmpty())
                        matches.append(entry.filePath());
                } else if (entry.isDir()) {
                    next.append(entry.filePath());
                } else {
                    watch.append(directory);
                }
                continue;
            }
            watch.append(directory);
            // An unbalanced [ matches nothing rather than every name.
            const QRegularExpression valid(QRegularExpression::wildcardToRegularExpression(level));
            if (!valid.isValid())
                continue;
            const QDir::Filters filter = QDir::AllEntries | QDir::System | QDir::Hidden
                    | QDir::NoDotAndDotDot | QDir::CaseSensitive;
            const QFileInfoList entries = dir.entryInfoList({ level }, filter);
            for (const QFileInfo &entry : entries) {
                // A link whose device is gone is no port.
                if (last && !portDeviceOf(entry.filePath()).isEmpty())
                    matches.append(entry.filePath());
                else if (!last && entry.isDir())
                    next.append(entry.filePath());
            }
        }
        current = next;
    }
    return matches;
}

QStringList matchingPorts(const QString &pattern)
{
    QStringList matches = expandPortPattern(pattern);
    matches.sort();
    matches.removeDuplicates();
    return matches;
}

} // namespace Orva
