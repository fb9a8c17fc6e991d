// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef CLIENTIDCLAIM_H
#define CLIENTIDCLAIM_H

#include <QString>
#include <QtGlobal>

namespace OrvaMqtt {

// One client id on one broker is one bridge's: a second that connects with
// it takes the first's session, and each then takes it back in turn. On
// this host that is known before connecting: the claim is an abstract Unix
// socket named after the broker and the client id, which the kernel lets
// one process bind and frees when it ends, however it ends. The broker's
// own sign of a second client (see MqttClient) covers other hosts.
class ClientIdClaim
{
public:
    ClientIdClaim() = default;
    ~ClientIdClaim();
    ClientIdClaim(const ClientIdClaim &) = delete;
    ClientIdClaim &operator=(const ClientIdClaim &) = delete;

    enum class Result {
        Claimed,
        Held, // another live process of this host holds it
        Failed, // the system refused a socket
    };
    // Claims `clientId` on `broker` (as host:port) for this process; `holder`
    // receives the process that holds it, 0 when it cannot be known.
    Result claim(const QString &broker, const QString &clientId, qint64 *holder);

private:
    int m_socket = -1;
};

} // namespace OrvaMqtt

#endif // CLIENTIDCLAIM_H
