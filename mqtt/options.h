// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef OPTIONS_H
#define OPTIONS_H

#include "controller.h"
#include "mqttclient.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace OrvaMqtt {

struct ControllerEntry
{
    QString id; // the topic level
    Orva::ControllerSettings settings;
};

struct Options
{
    BrokerSettings broker;
    QList<ControllerEntry> controllers;
    QString topicPrefix;
    QString discoveryPrefix;
    bool discovery = true;
};

// Exit statuses of orva-mqtt, documented in orva-mqtt(1).
enum ExitCode { Success = 0, UsageError = 2, Refused = 4, TakenOver = 5 };

// Reads the command line. Returns -1 when the bridge is to run, else the
// exit status (after --help, --version or an error, which it printed).
int parseOptions(const QStringList &arguments, Options *options);

// The topic level of a controller: the USB serial number of its port when
// the system reports one, else the file name of the port as given.
QString controllerId(const QString &port);

} // namespace OrvaMqtt

#endif // OPTIONS_H
