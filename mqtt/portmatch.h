// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef PORTMATCH_H
#define PORTMATCH_H

#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

namespace OrvaMqtt {

// A port that the port options find now.
struct FoundPort
{
    QString path;
    QString device; // what the path resolves to; empty when it is gone meanwhile
    QString option; // the port option that found it, as given
    QString id; // the ID it gives: its option's, or one from its identity
};

// A controller the bridge serves now, and the port it has.
struct ServedPort
{
    QString id;
    QString path;
    QString device;
};

// Which controller each port is now.
struct PortMatch
{
    QHash<QString, QString> paths; // controller ID -> its path; a missing one is absent
    QList<QPair<QString, QString>> added; // new controllers: ID, port option
    QSet<QString> forgottenDevices; // those still there
    QSet<QString> clashes; // paths whose ID is taken
    QStringList told; // a line for each clash not told before
};

// Gives every controller the port it has now. A port keeps the controller
// it had, by its path and device; else it is the controller of its ID, or
// a new one. A device named twice counts once; one whose controller was
// forgotten while it was there stays without one. A port whose ID a port
// already took this time, or whose ID Home Assistant cannot tell from
// another controller's, is not served, and told once.
PortMatch matchPorts(const QList<FoundPort> &found, const QList<ServedPort> &served,
                     const QSet<QString> &forgottenDevices, const QSet<QString> &toldClashes,
                     const QString &topicPrefix);

} // namespace OrvaMqtt

#endif // PORTMATCH_H
