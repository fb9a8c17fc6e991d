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
#ifdef Q_OS_LINUX
#include <sys/sysmacros.h>
#endif

namespace Orva {

namespace {

#ifdef Q_OS_LINUX

// The device number of the character device `path` resolves to.
bool characterDeviceNumber(const QString &path, dev_t *device)
{
    struct stat status = {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISCHR(status.st_mode))
        return false;
    *device = status.st_rdev;
    return true;
}

// The slaves of Unix98 pseudo-terminals, /dev/pts/N: the kernel's
// UNIX98_PTY_SLAVE_MAJOR and the majors after it that it may take.
bool isPseudoTerminal(dev_t device)
{
    return major(device) >= 136 && major(device) <= 143;
}

// The terminal this program was started from, as the kernel encodes
// tty_nr in /proc/self/stat; 0 when it has none.
dev_t controllingTerminal()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    // The command name before ") " may hold spaces and parentheses itself.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 5)
        return 0;
    const unsigned encoded = fields[4].toUInt();
    return makedev((encoded >> 8) & 0xFFF, (encoded & 0xFF) | ((encoded >> 12) & 0xFFF00));
}

// The console, and the terminal the user typed the command on: a container
// may make the console a pseudo-terminal, and a serial console is a port
// with a UART like any other.
bool isUsersTerminal(dev_t device)
{
    dev_t console = 0;
    return (characterDeviceNumber(QStringLiteral("/dev/console"), &console) && device == console)
            || device == controllingTerminal();
}

#endif

} // namespace

bool isListedSerialTerminal(const QString &sysfsDevice)
{
    const QDir dir(sysfsDevice);
    const QString subsystem = QFileInfo(dir.filePath(QStringLiteral("subsystem"))).symLinkTarget();
    if (QFileInfo(subsystem).fileName() != QLatin1String("tty")
        || !QFileInfo::exists(dir.filePath(QStringLiteral("device"))))
        return false;
    QFile type(dir.filePath(QStringLiteral("type")));
    return !type.open(QIODevice::ReadOnly) || type.readAll().trimmed() != "0";
}

bool isPatternPort(const QString &path)
{
#ifdef Q_OS_LINUX
    dev_t device = 0;
    if (!characterDeviceNumber(path, &device) || isUsersTerminal(device))
        return false;
    return isPseudoTerminal(device)
            || isListedSerialTerminal(
                    QStringLiteral("/sys/dev/char/%1:%2").arg(major(device)).arg(minor(device)));
#else
    return !portDeviceOf(path).isEmpty();
#endif
}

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
    // A path given in full is the user's choice, and fails or works when it
    // is opened; a wildcard takes only what is safe to write a frame to.
    bool (*const isPort)(const QString &) = isPortPattern(pattern)
            ? isPatternPort
            : [](const QString &path) { return !portDeviceOf(path).isEmpty(); };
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
                    if (isPort(entry.filePath()))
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
                if (last && isPort(entry.filePath()))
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
