// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "serialports.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSerialPortInfo>

#include <algorithm>
#include <cerrno>
#include <iterator>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#endif

namespace Orva {

SerialPortList extraSerialPorts(const QString &paths)
{
    SerialPortList ports;
    const QStringList items = paths.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString &path : items)
        ports.append({ path, path, QString() });
    return ports;
}

SerialPortList availableSerialPorts()
{
    SerialPortList ports;
    const auto infos = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : infos)
        ports.append({ info.portName(), info.systemLocation(), info.manufacturer() });
    return ports + extraSerialPorts(qEnvironmentVariable("ORVA_EXTRA_PORTS"));
}

bool isPreferredPort(const SerialPortEntry &port)
{
    return port.manufacturer == QLatin1String("FTDI");
}

SerialPortList preferredPorts(const SerialPortList &ports)
{
    SerialPortList preferred;
    std::copy_if(ports.cbegin(), ports.cend(), std::back_inserter(preferred), isPreferredPort);
    return preferred;
}

QString systemLocationOf(const QString &port, const SerialPortList &ports)
{
    for (const SerialPortEntry &entry : ports) {
        if (entry.name == port || entry.systemLocation == port)
            return entry.systemLocation;
    }
    return port;
}

QString canonicalLocation(const QString &location)
{
    const QString canonical = QFileInfo(location).canonicalFilePath();
    return canonical.isEmpty() ? location : canonical;
}

QString openingPath(const QString &port)
{
#ifdef Q_OS_UNIX
    if (port.isEmpty())
        return port;
    // A name is one in /dev, as QSerialPortInfo has it.
    const bool path = port.startsWith(QLatin1Char('/')) || port.startsWith(QLatin1String("./"))
            || port.startsWith(QLatin1String("../"));
    return canonicalLocation(path ? port : QLatin1String("/dev/") + port);
#else
    // No lock files there: the system itself keeps a port to one holder.
    return port;
#endif
}

QString openFailureHint(const QString &location, QSerialPort::SerialPortError error,
                        bool accessible, const QString &group, int refusal,
                        const PortHolder &holder)
{
    if (error == QSerialPort::DeviceNotFoundError)
        return QString();
    // Out of descriptors, the toolkit fails to create the lock file and
    // calls the port locked: the limit is the cause, no other program.
    if (refusal == EMFILE)
        return QCoreApplication::translate(
                       "orva",
                       "%1 could not be opened: this program has as many files open as its "
                       "limit allows (ulimit -n). Give fewer ports at once, or raise the limit.")
                .arg(location);
    if (refusal == ENFILE)
        return QCoreApplication::translate(
                       "orva",
                       "%1 could not be opened: the system has as many files open as its limit "
                       "allows (fs.file-max). Close other programs, or raise the limit.")
                .arg(location);
    const bool denied = refusal == EACCES || refusal == EPERM;
    // The toolkit reports a denied device file, a busy one and one whose
    // lock file another program holds all as a permission error.
    if (error != QSerialPort::PermissionError && !denied)
        return QString();
    if (!accessible)
        return QCoreApplication::translate(
                       "orva",
                       "No access to %1: ask to be made a member of the group \"%2\" "
                       "(for example: sudo usermod -aG %2 $USER), then log in again.")
                .arg(location, group);
    // The mode allows it, yet the system refuses: a sandbox, such as a
    // systemd service's device policy, or a security module.
    if (denied)
        return QCoreApplication::translate(
                       "orva",
                       "Permission denied for %1, although its owner and mode allow it: the "
                       "device is not allowed here. Check that the service may use it "
                       "(DeviceAllow= in its systemd unit) and any security policy.")
                .arg(location);
    // The bridge is usually a system service, which the user would not think
    // of closing as a window.
    if (holder.pid != 0 && holder.name == QLatin1String("orva-mqtt"))
        return QCoreApplication::translate("orva",
                                           "%1 is held by %2 (PID %3); stop the service to use "
                                           "it here.")
                .arg(location, holder.name)
                .arg(holder.pid);
    if (holder.pid != 0)
        return QCoreApplication::translate("orva",
                                           "%1 is held by %2 (PID %3): close it, then connect "
                                           "again.")
                .arg(location, holder.name)
                .arg(holder.pid);
    return QCoreApplication::translate(
                   "orva", "%1 is in use by another program: close it, then connect again.")
            .arg(location);
}

namespace {

// The device file is opened once more, without touching the line, to learn
// what the toolkit does not say: whether the system refused it (EACCES,
// EPERM), or it is busy or locked by another program.
int refusalOf(const QString &location)
{
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(location).constData(),
                          O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno;
    ::close(fd);
#else
    // Qt Serial Port's own error is all there is to go by.
    Q_UNUSED(location)
#endif
    return 0;
}

#ifdef Q_OS_UNIX

bool isLiveProcess(qint64 pid)
{
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

// Whether a lock's process still holds it. A program killed before it could
// remove its lock leaves it behind, and the system may give the PID to
// another program since: the toolkit, which writes the program's file name
// beside the PID, takes such a lock as stale, and so does this. Another
// user's process may hide its program; it is taken at its word.
bool holdsLock(qint64 pid, const QString &program)
{
    if (!isLiveProcess(pid))
        return false;
    QString running = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
    if (running.isEmpty() || program.isEmpty())
        return true;
    // A program whose file a package upgrade replaced still runs.
    const QLatin1String replaced(" (deleted)");
    if (running.endsWith(replaced))
        running.chop(replaced.size());
    return QFileInfo(running).fileName() == QFileInfo(program).fileName();
}

// What the process calls itself; `fallback` when /proc does not say.
QString commandName(qint64 pid, const QString &fallback)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly))
        return fallback;
    const QString name = QString::fromLocal8Bit(comm.readLine(64)).trimmed();
    return name.isEmpty() ? fallback : name;
}

// Qt Serial Port, like the UUCP tools before it, locks a port with a file
// LCK..NAME in the first of these directories it may write, NAME being the
// port's name below /dev with '/' made '_'; its first line is the PID, its
// second the program. A port given by a link is locked by the link's name;
// ours open the device behind it (openingPath()).
// Sets `own` when the lock is this process's own.
PortHolder lockFileHolder(const QString &location, bool *own)
{
    static const char *const directories[]
            = { "/var/lock", "/etc/locks", "/var/spool/locks",  "/var/spool/uucp",
                "/tmp",      "/var/tmp",   "/var/lock/lockdev", "/run/lock" };
    QStringList names;
    for (const QString &path : { location, canonicalLocation(location) }) {
        QString name = path.startsWith(QLatin1String("/dev/")) ? path.mid(5) : path;
        names.append(QLatin1String("LCK..") + name.replace(QLatin1Char('/'), QLatin1Char('_')));
    }
    names.removeDuplicates();
    for (const char *directory : directories) {
        for (const QString &name : std::as_const(names)) {
            QFile lock(QLatin1String(directory) + QLatin1Char('/') + name);
            if (!lock.open(QIODevice::ReadOnly))
                continue;
            const qint64 pid = lock.readLine(32).trimmed().toLongLong();
            const QString program = QString::fromLocal8Bit(lock.readLine(256)).trimmed();
            if (pid == QCoreApplication::applicationPid()) {
                *own = true;
                return {};
            }
            if (holdsLock(pid, program))
                return { pid, commandName(pid, program) };
        }
    }
    return {};
}

// The one process of this user (others' are hidden) with the device open.
// Of several, none is named: a program that keeps a port open without using
// it (a terminal server, orva-sim) would be named as often as the one that
// holds it.
PortHolder openFileHolder(const QString &location)
{
    const QString device = canonicalLocation(location);
    const QStringList processes = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    PortHolder holder;
    for (const QString &process : processes) {
        bool numeric = false;
        const qint64 pid = process.toLongLong(&numeric);
        if (!numeric || pid == QCoreApplication::applicationPid())
            continue;
        const QDir descriptors(QStringLiteral("/proc/%1/fd").arg(pid));
        const QStringList fds = descriptors.entryList(QDir::Files | QDir::System);
        for (const QString &fd : fds) {
            if (QFile::symLinkTarget(descriptors.filePath(fd)) != device)
                continue;
            if (holder.pid != 0)
                return {};
            holder = { pid, commandName(pid, QString()) };
            break;
        }
    }
    return holder;
}

#endif

} // namespace

PortHolder portHolder(const QString &location)
{
#ifdef Q_OS_UNIX
    // A lock of our own: the port is held by this program, no other.
    bool own = false;
    PortHolder locked = lockFileHolder(location, &own);
    if (locked.pid != 0 || own)
        return locked;
    return openFileHolder(location);
#else
    Q_UNUSED(location)
    return {};
#endif
}

QString openFailureHint(const QString &location, QSerialPort::SerialPortError error)
{
    // The failed open leaves its errno behind, which says "out of
    // descriptors" surely: by the time the device is opened again here,
    // another thread may have closed one.
    const int failure = errno;
    const bool exhausted = failure == EMFILE || failure == ENFILE;
    const QFileInfo device(location);
    const bool accessible = !device.exists() || (device.isReadable() && device.isWritable());
    int refusal = exhausted ? failure : 0;
    if (!exhausted && device.exists() && error != QSerialPort::DeviceNotFoundError)
        refusal = refusalOf(location);
    // Only a port that another program may hold is worth the search.
    const bool held = error == QSerialPort::PermissionError && accessible && refusal != EACCES
            && refusal != EPERM;
    return openFailureHint(location, error, accessible, device.group(), refusal,
                           held ? portHolder(location) : PortHolder());
}

} // namespace Orva
