// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef PORTWATCHER_H
#define PORTWATCHER_H

#include <QFileSystemWatcher>
#include <QHash>
#include <QObject>
#include <QStringList>

namespace OrvaMqtt {

// Follows the paths that match a set of patterns, each an absolute path or a
// shell pattern such as /dev/serial/by-id/usb-FTDI_*, as they appear and
// vanish. It watches the directories they would appear in (inotify), and the
// nearest existing ancestor of one that does not exist yet, such as
// /dev/serial/by-id while no USB serial port is plugged in. A match of a
// pattern is a path that resolves, through its links, to a serial port or a
// pseudo-terminal (Orva::isPatternPort): a README, a directory beside the
// ports, /dev/null or a console is no port. A path without a wildcard is
// taken when it resolves to any character device.
class PortWatcher : public QObject
{
    Q_OBJECT

public:
    explicit PortWatcher(const QStringList &patterns, QObject *parent = nullptr);

    // Looks again at once; emits changed() when a match came or went or
    // now resolves to another device (a link rewritten by udev or ln -sf).
    void scan();
    // The paths that matched `pattern` at the last scan, sorted.
    QStringList matches(const QString &pattern) const { return m_matches.value(pattern); }

    static bool isPattern(const QString &text);
    // The character device that `path` resolves to; empty when it is none.
    static QString deviceOf(const QString &path);

signals:
    void changed();

private:
    QStringList m_patterns;
    QHash<QString, QStringList> m_matches;
    QHash<QString, QString> m_devices; // what each match resolved to
    QFileSystemWatcher m_watcher;
};

} // namespace OrvaMqtt

#endif // PORTWATCHER_H
