// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

// orva-mqtt: makes ORVA LED controllers lights on an MQTT broker, with Home
// Assistant's discovery and a plain JSON interface for other clients.

#include "bridge.h"
#include "clientidclaim.h"
#include "filelimit.h"
#include "forgetbridge.h"
#include "messages.h"
#include "options.h"
#include "servicenotifier.h"
#include "translation.h"
#include "unixsignals.h"

#include <QCoreApplication>
#include <QTranslator>

#include <cerrno>
#include <csignal>
#include <cstring>

// Runs the process from start to exit status: it parses the options, then either runs a one-off
// BridgeForgetter or claims the client id and runs a Bridge until the event loop ends. Each stage
// that fails prints its reason and returns its own status before the next begins. Later objects
// use earlier ones by pointer or reference, so the order of the locals matters: they are destroyed
// in reverse.
int main(int argc, char *argv[])
{
    Orva::raiseOpenFileLimit();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orva-mqtt"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ORVA_VERSION));
    QTranslator translator;
    // Comes before the options are parsed, so that messages about the command line can be
    // translated too.
    Orva::installTranslation(translator);

    OrvaMqtt::Options options;
    if (const auto stop = OrvaMqtt::parseOptions(QCoreApplication::arguments(), &options))
        return *stop;
    // SIGTERM and SIGINT end the event loop, so that "offline" is published
    // and the ports are closed on the way out.
    if (!Orva::exitOnSignals(&app, { SIGINT, SIGTERM })) {
        OrvaMqtt::printMessage(OrvaMqtt::Texts::tr("socketpair failed"));
        return Orva::ExitStartFailed;
    }
    // This mode returns before the claim below, so it runs without holding the client id on this
    // host. The status that finished carries becomes the result of exec().
    if (!options.forgetBridge.isEmpty()) {
        OrvaMqtt::BridgeForgetter forgetter(options);
        QObject::connect(&forgetter, &OrvaMqtt::BridgeForgetter::finished, &app,
                         &QCoreApplication::exit);
        QString error;
        if (!forgetter.start(&error)) {
            OrvaMqtt::printMessage(error);
            return Orva::ExitStartFailed;
        }
        return app.exec();
    }
    // A local of main declared before the bridge, so it is still there while the bridge shuts down
    // and is destroyed.
    OrvaMqtt::ClientIdClaim claim;
    qint64 holder = 0;
    switch (claim.claim(options.broker.host + QLatin1Char(':')
                                + QString::number(options.broker.port),
                        options.broker.clientId, &holder)) {
    case OrvaMqtt::ClientIdClaim::Result::Claimed:
        break;
    case OrvaMqtt::ClientIdClaim::Result::Held:
        // Each arg call fills the lowest markers left: the PID takes %1, the two strings %2 and %3
        // together, the port %4.
        OrvaMqtt::printMessage(
                OrvaMqtt::Texts::tr("another bridge on this host (PID %1) uses the client id %2"
                                    " on %3:%4; exiting rather than taking its session (give"
                                    " each bridge its own --client-id or --topic-prefix)")
                        .arg(holder)
                        .arg(options.broker.clientId, options.broker.host)
                        .arg(options.broker.port));
        return Orva::ExitTakenOver;
    case OrvaMqtt::ClientIdClaim::Result::Failed:
        OrvaMqtt::printMessage(OrvaMqtt::Texts::tr("cannot claim the client id on this host: %1")
                                       .arg(QString::fromLocal8Bit(strerror(errno))));
        return Orva::ExitStartFailed;
    }
    OrvaMqtt::Bridge bridge(options);
    QObject::connect(&bridge, &OrvaMqtt::Bridge::refused, &app, [&app](const QString &reason) {
        OrvaMqtt::printMessage(
                OrvaMqtt::Texts::tr("the broker refused the connection: %1").arg(reason));
        // Only ends the event loop: exec() returns this status and the shutdown steps at the end
        // still run.
        app.exit(Orva::ExitRefused);
    });
    QObject::connect(&bridge, &OrvaMqtt::Bridge::takenOver, &app, [&app, &options] {
        OrvaMqtt::printMessage(
                OrvaMqtt::Texts::tr("another client connected with the client id %1 and took"
                                    " the session; exiting rather than taking it back (give"
                                    " each bridge its own --client-id)")
                        .arg(options.broker.clientId));
        app.exit(Orva::ExitTakenOver);
    });
    QString error;
    if (!bridge.start(&error)) {
        OrvaMqtt::printMessage(error);
        return Orva::ExitStartFailed;
    }
    OrvaMqtt::ServiceNotifier notifier(&bridge);
    const int status = app.exec();
    notifier.stopping();
    // The event loop is over here, so nothing that waits for a notifier or timer would run;
    // MqttClient::finish() polls the socket itself for that reason.
    bridge.stop();
    return status;
}
