// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "clientidclaim.h"

#include <QCryptographicHash>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace OrvaMqtt {

namespace {

// The name in the abstract namespace (a leading NUL, no file): the hash of
// what it claims, since a client id may be longer than a socket's name.
sockaddr_un claimAddress(const QString &broker, const QString &clientId, socklen_t *length)
{
    const QByteArray claimed = broker.toUtf8() + '\n' + clientId.toUtf8();
    const QByteArray name = "orva-mqtt/"
            + QCryptographicHash::hash(claimed, QCryptographicHash::Sha256).toHex().left(32);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    memcpy(address.sun_path + 1, name.constData(), size_t(name.size()));
    *length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(name.size()));
    return address;
}

// The process listening on `address`, from the credentials the kernel
// gives a connection to it; 0 when it cannot be known (another PID
// namespace).
qint64 holderOf(const sockaddr_un &address, socklen_t length)
{
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0)
        return 0;
    qint64 pid = 0;
    ucred credentials = {};
    socklen_t size = sizeof credentials;
    if (::connect(probe, reinterpret_cast<const sockaddr *>(&address), length) == 0
        && ::getsockopt(probe, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0)
        pid = credentials.pid;
    ::close(probe);
    return pid;
}

} // namespace

ClientIdClaim::~ClientIdClaim()
{
    if (m_socket >= 0)
        ::close(m_socket);
}

ClientIdClaim::Result ClientIdClaim::claim(const QString &broker, const QString &clientId,
                                           qint64 *holder)
{
    *holder = 0;
    socklen_t length = 0;
    const sockaddr_un address = claimAddress(broker, clientId, &length);
    m_socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_socket < 0)
        return Result::Failed;
    if (::bind(m_socket, reinterpret_cast<const sockaddr *>(&address), length) == 0
        && ::listen(m_socket, 1) == 0)
        return Result::Claimed;
    const int error = errno;
    ::close(m_socket);
    m_socket = -1;
    if (error != EADDRINUSE) {
        errno = error;
        return Result::Failed;
    }
    *holder = holderOf(address, length);
    return Result::Held;
}

} // namespace OrvaMqtt
