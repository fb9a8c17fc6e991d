// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "pseudoterminal.h"

#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

static QString systemError(const char *what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what),
                                        QString::fromLocal8Bit(strerror(errno)));
}

PseudoTerminal::PseudoTerminal(QObject *parent)
    : QObject(parent)
{
}

PseudoTerminal::~PseudoTerminal()
{
    close();
}

bool PseudoTerminal::open(QString *error)
{
    m_master = posix_openpt(O_RDWR | O_NOCTTY);
    if (m_master < 0) {
        *error = systemError("posix_openpt");
        return false;
    }
    char name[128];
    if (grantpt(m_master) != 0 || unlockpt(m_master) != 0
        || ptsname_r(m_master, name, sizeof name) != 0) {
        *error = systemError("pseudo-terminal setup");
        close();
        return false;
    }
    m_path = QFile::decodeName(name);

    // Holding a slave descriptor of our own keeps the terminal alive between
    // clients: without it the master reads EIO the moment a client closes the
    // port, and the raw settings below would be forgotten.
    m_slave = ::open(name, O_RDWR | O_NOCTTY);
    termios settings;
    if (m_slave < 0 || tcgetattr(m_slave, &settings) != 0) {
        *error = systemError(name);
        close();
        return false;
    }
    // A client that opens the port without configuring it (cat, a quick
    // script) must still see the reply bytes unchanged.
    cfmakeraw(&settings);
    tcsetattr(m_slave, TCSANOW, &settings);

    fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
    m_readNotifier = new QSocketNotifier(m_master, QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &PseudoTerminal::readAvailable);
    m_writeNotifier = new QSocketNotifier(m_master, QSocketNotifier::Write, this);
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, &PseudoTerminal::writePending);
    return true;
}

bool PseudoTerminal::makeLink(const QString &linkPath, QString *error)
{
    const QByteArray link = QFile::encodeName(linkPath);
    struct stat info;
    if (lstat(link.constData(), &info) == 0) {
        if (!S_ISLNK(info.st_mode)) {
            *error = QStringLiteral("%1 exists and is not a symlink").arg(linkPath);
            return false;
        }
        if (unlink(link.constData()) != 0) {
            *error = systemError(link.constData());
            return false;
        }
    }
    if (symlink(QFile::encodeName(m_path).constData(), link.constData()) != 0) {
        *error = systemError(link.constData());
        return false;
    }
    m_link = linkPath;
    return true;
}

void PseudoTerminal::removeLink()
{
    if (m_link.isEmpty())
        return;
    // Another instance may have taken the name over since; its link stays.
    const QByteArray link = QFile::encodeName(m_link);
    char target[256];
    const ssize_t length = readlink(link.constData(), target, sizeof target - 1);
    if (length > 0 && QFile::decodeName(QByteArray(target, int(length))) == m_path)
        unlink(link.constData());
    m_link.clear();
}

void PseudoTerminal::close()
{
    // Notifiers go first: one of them may be the sender that led here.
    for (QSocketNotifier **notifier : { &m_readNotifier, &m_writeNotifier }) {
        if (*notifier) {
            (*notifier)->setEnabled(false);
            (*notifier)->deleteLater();
            *notifier = nullptr;
        }
    }
    removeLink();
    if (m_slave >= 0)
        ::close(m_slave);
    if (m_master >= 0)
        ::close(m_master);
    m_slave = m_master = -1;
    m_output.clear();
    m_outputSent = 0;
}

void PseudoTerminal::write(const QByteArray &bytes)
{
    if (m_master < 0 || bytes.isEmpty())
        return;
    m_output += bytes;
    // Even when the terminal has room now, writing from the notifier keeps
    // drained() out of the caller's stack, so a caller may refill from it.
    m_writeNotifier->setEnabled(true);
}

void PseudoTerminal::discardOutput()
{
    m_output.clear();
    m_outputSent = 0;
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(false);
    if (m_slave >= 0)
        tcflush(m_slave, TCIFLUSH);
}

void PseudoTerminal::setStalled(bool stalled)
{
    // Output suspended on the terminal holds every writer of the client's
    // side, whatever settings or flushes the client applies, and resumes
    // exactly where it stopped.
    if (m_slave >= 0)
        tcflow(m_slave, stalled ? TCOOFF : TCOON);
}

void PseudoTerminal::readAvailable()
{
    char buffer[65536];
    const ssize_t count = ::read(m_master, buffer, sizeof buffer);
    if (count > 0) {
        emit received(QByteArray(buffer, int(count)));
    } else if (count < 0 && (errno == EAGAIN || errno == EINTR)) {
        return;
    } else {
        // Should not happen while our own slave descriptor is open; stop
        // watching rather than spin on a descriptor that stays readable.
        fprintf(stderr, "orva-sim: %s\n", qPrintable(systemError("read")));
        m_readNotifier->setEnabled(false);
    }
}

void PseudoTerminal::writePending()
{
    while (m_outputSent < m_output.size()) {
        const ssize_t count = ::write(m_master, m_output.constData() + m_outputSent,
                                      size_t(m_output.size() - m_outputSent));
        if (count > 0) {
            m_outputSent += int(count);
        } else if (count < 0 && errno == EINTR) {
            continue;
        } else if (count < 0 && errno == EAGAIN) {
            // Full: the notifier stays on and fires once the client has read.
            // Dropping the sent head now and then keeps a large reply from
            // being copied over and over.
            if (m_outputSent >= 65536) {
                m_output.remove(0, m_outputSent);
                m_outputSent = 0;
            }
            return;
        } else {
            // No drained() here: a streaming caller would only refill and fail again.
            fprintf(stderr, "orva-sim: %s\n", qPrintable(systemError("write")));
            m_output.clear();
            m_outputSent = 0;
            m_writeNotifier->setEnabled(false);
            return;
        }
    }
    m_output.clear();
    m_outputSent = 0;
    m_writeNotifier->setEnabled(false);
    emit drained();
}
