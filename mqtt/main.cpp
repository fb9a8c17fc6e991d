// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

// orva-mqtt: makes ORVA LED controllers lights on an MQTT broker, with Home
// Assistant's discovery and a plain JSON interface for other clients.

#include "bridge.h"
#include "options.h"
#include "translation.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTranslator>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalSockets[2] = { -1, -1 };

void onSignal(int)
{
    const int savedErrno = errno;
    const char byte = 1;
    const ssize_t written = ::write(signalSockets[0], &byte, 1);
    (void)written;
    errno = savedErrno;
}

// SIGTERM and SIGINT end the event loop, so that "offline" is published and
// the ports are closed on the way out.
bool catchSignals(QCoreApplication *app)
{
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalSockets) != 0)
        return false;
    auto *notifier = new QSocketNotifier(signalSockets[1], QSocketNotifier::Read, app);
    QObject::connect(notifier, &QSocketNotifier::activated, app, [app] { app->exit(0); });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : { SIGINT, SIGTERM })
        sigaction(signal, &action, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orva-mqtt"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ORVA_VERSION));
    QTranslator translator;
    installTranslation(translator);

    OrvaMqtt::Options options;
    const int code = OrvaMqtt::parseOptions(QCoreApplication::arguments(), &options);
    if (code >= 0)
        return code;
    if (!catchSignals(&app)) {
        fprintf(stderr, "orva-mqtt: socketpair failed\n");
        return 1;
    }
    OrvaMqtt::Bridge bridge(options);
    QObject::connect(&bridge, &OrvaMqtt::Bridge::refused, &app, [&app](const QString &reason) {
        fprintf(stderr, "orva-mqtt: the broker refused the connection: %s\n", qPrintable(reason));
        app.exit(OrvaMqtt::Refused);
    });
    QString error;
    if (!bridge.start(&error)) {
        fprintf(stderr, "orva-mqtt: %s\n", qPrintable(error));
        return 1;
    }
    const int status = app.exec();
    bridge.stop();
    return status;
}
