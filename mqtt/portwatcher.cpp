// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "portwatcher.h"

#include "portpattern.h"

#include <QSet>

namespace OrvaMqtt {

PortWatcher::PortWatcher(const QStringList &patterns, QObject *parent)
    : QObject(parent)
    , m_patterns(patterns)
{
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &PortWatcher::scan);
}

bool PortWatcher::isPattern(const QString &text)
{
    return Orva::isPortPattern(text);
}

QString PortWatcher::deviceOf(const QString &path)
{
    return Orva::portDeviceOf(path);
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
            QStringList found = Orva::expandPortPattern(pattern, &directories);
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

} // namespace OrvaMqtt
