// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef OPTIONS_H
#define OPTIONS_H

#include "controller.h"
#include "exitstatus.h"
#include "mqttclient.h"
#include "paces.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace OrvaMqtt {

// One --port, or --all-ports: the controllers it names.
struct PortOption
{
    QString text; // as given: what the bridge records for the controllers it named
    QString pattern; // an absolute path or shell pattern; empty for --all-ports
    QString id; // the topic level of a single path, fixed from the start; empty for patterns
};

struct Options
{
    BrokerSettings broker;
    QList<PortOption> ports;
    Orva::ControllerSettings controller; // the port itself is set when it appears
    QString topicPrefix;
    QString discoveryPrefix;
    bool discovery = true;
    Paces paces;
    // This host among the bridges, as its record names it: the machine's
    // part of the default client id, which gives nothing of the machine id.
    QString host;
    // --forget-bridge: the client id of a bridge whose topics are emptied,
    // instead of serving controllers.
    QString forgetBridge;
};

// Reads the command line. Returns the exit status when the program is to
// stop now (after --help, --version or an error, which it printed), and
// nothing when it is to run.
std::optional<Orva::ExitStatus> parseOptions(const QStringList &arguments, Options *options);

} // namespace OrvaMqtt

#endif // OPTIONS_H
