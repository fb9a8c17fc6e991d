// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

// orva-mqtt: makes ORVA LED controllers lights on an MQTT broker, with Home
// Assistant's discovery and a plain JSON interface for other clients.

#include "bridge.h"
#include "options.h"
#include "translation.h"
#include "unixsignals.h"

#include <QCoreApplication>
#include <QTranslator>

#include <csignal>
#include <cstdio>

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
    // SIGTERM and SIGINT end the event loop, so that "offline" is published
    // and the ports are closed on the way out.
    if (!Orva::exitOnSignals(&app, { SIGINT, SIGTERM })) {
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
