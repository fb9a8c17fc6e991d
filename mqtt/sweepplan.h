// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef SWEEPPLAN_H
#define SWEEPPLAN_H

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

namespace OrvaMqtt {

// The bridge's record as read back from the broker at a connection, and
// whether it is this bridge's to act on.
struct RecordRead
{
    QJsonObject controllers; // by ID: {"port": option, "configs": [...]}
    QJsonObject bridge; // {"configs": [...]}
    QString notOurs; // why it is another bridge's and left alone; empty: ours
    QString problem; // "not a JSON object", when it is none
};

// `recorded` as the retained record holds it. A record names the host that
// wrote it; this host's bridges cannot share a client id, so a record of
// `host` is this bridge's. One from before records named their host is
// trusted as far as it names only ports of `givenPorts`.
RecordRead readRecord(const QByteArray &recorded, const QString &host,
                      const QStringList &givenPorts);

// The recorded controllers to serve again, offline until their ports
// appear: a port option still names them, the bridge does not serve them,
// and they were not forgotten since the connection. (ID, port option.)
QList<QPair<QString, QString>> recordedToServe(const RecordRead &record,
                                               const QStringList &givenPorts,
                                               const QSet<QString> &served,
                                               const QSet<QString> &forgotten);

// What the bridge knows at the end of its sweep, the recorded controllers
// to serve again already served.
struct SweepState
{
    QString discoveryPrefix;
    QString topicPrefix;
    QString clientId;
    QHash<QString, QStringList> served; // ID -> the configurations published for it now
    QSet<QString> withheld; // served IDs whose topics another bridge may hold
    QSet<QString> held; // IDs another bridge serves online now
    QStringList bridgeConfigs; // the bridge's own configurations now
};

// What the sweep does with the record: controllers it names that no one
// serves any more are emptied (Home Assistant removes them), entities no
// longer published are removed, and what it names that this bridge cannot
// have published is counted, the first such problem told.
struct SweepPlan
{
    QList<QPair<QString, QStringList>> toEmpty; // ID, its recorded configurations
    QHash<QString, QStringList> withheldConfigs; // recorded, of withheld controllers
    QStringList configsToRemove;
    int ignored = 0;
    QString problem;
};

SweepPlan planSweep(const RecordRead &record, const SweepState &state);

} // namespace OrvaMqtt

#endif // SWEEPPLAN_H
