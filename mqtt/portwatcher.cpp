// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "portwatcher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <sys/stat.h>

namespace OrvaMqtt {

PortWatcher::PortWatcher(const QStringList &patterns, QObject *parent)
    : QObject(parent)
    , m_patterns(patterns)
{
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &PortWatcher::scan);
}

bool PortWatcher::isPattern(const QString &text)
{
    return text.contains(QLatin1Char('*')) || text.contains(QLatin1Char('?'))
            || text.contains(QLatin1Char('['));
}

QString PortWatcher::deviceOf(const QString &path)
{
    struct stat status = {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISCHR(status.st_mode))
        return QString();
    return QFileInfo(path).canonicalFilePath();
}

// A directory that is new to the watch is read again once watched: a port
// that appeared in it before the watch took hold would be missed otherwise.
void PortWatcher::scan()
{
    QHash<QString, QStringList> matches;
    bool added = true;
    while (added) {
        QStringList directories;
        matches.clear();
        for (const QString &pattern : std::as_const(m_patterns)) {
            QStringList found;
            expand(pattern, &directories, &found);
            found.sort();
            found.removeDuplicates();
            matches.insert(pattern, found);
        }
        const QSet<QString> wanted(directories.cbegin(), directories.cend());
        const QStringList watched = m_watcher.directories();
        for (const QString &directory : watched) {
            if (!wanted.contains(directory))
                m_watcher.removePath(directory);
        }
        added = false;
        for (const QString &directory : wanted) {
            if (!watched.contains(directory) && m_watcher.addPath(directory))
                added = true;
        }
    }
    QHash<QString, QString> devices;
    for (const QStringList &paths : std::as_const(matches)) {
        for (const QString &path : paths)
            devices.insert(path, deviceOf(path));
    }
    if (matches == m_matches && devices == m_devices)
        return;
    m_matches = matches;
    m_devices = devices;
    emit changed();
}

// Walks the pattern a level at a time from the root. A directory is watched
// where a level has a wildcard, at the last level, and where the next level
// does not exist yet; a level that exists needs no watch on its parent.
void PortWatcher::expand(const QString &pattern, QStringList *directories,
                         QStringList *matches) const
{
    const QStringList levels = pattern.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QStringList current = { QStringLiteral("/") };
    for (int i = 0; i < levels.size() && !current.isEmpty(); ++i) {
        const QString &level = levels[i];
        const bool last = i == levels.size() - 1;
        QStringList next;
        for (const QString &directory : std::as_const(current)) {
            const QDir dir(directory);
            if (!isPattern(level)) {
                const QFileInfo entry(dir.filePath(level));
                if (last) {
                    directories->append(directory);
                    if (!deviceOf(entry.filePath()).isEmpty())
                        matches->append(entry.filePath());
                } else if (entry.isDir()) {
                    next.append(entry.filePath());
                } else {
                    directories->append(directory);
                }
                continue;
            }
            directories->append(directory);
            const QDir::Filters filter = QDir::AllEntries | QDir::System | QDir::Hidden
                    | QDir::NoDotAndDotDot | QDir::CaseSensitive;
            const QFileInfoList entries = dir.entryInfoList({ level }, filter);
            for (const QFileInfo &entry : entries) {
                // A link whose device is gone is no port.
                if (last && !deviceOf(entry.filePath()).isEmpty())
                    matches->append(entry.filePath());
                else if (!last && entry.isDir())
                    next.append(entry.filePath());
            }
        }
        current = next;
    }
}

} // namespace OrvaMqtt
