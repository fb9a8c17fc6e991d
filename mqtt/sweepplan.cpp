// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "sweepplan.h"

#include "controllerid.h"
#include "discovery.h"
#include "terminaltext.h"

#include <QCoreApplication>
#include <QJsonDocument>

namespace OrvaMqtt {

namespace {

QString portOf(const QJsonValue &entry)
{
    // An entry that is no object, or has no port string, gives an empty string here rather than an
    // error.
    return entry.toObject().value(QStringLiteral("port")).toString();
}

// The first problem is told, and every one counted.
void count(SweepPlan *plan, int ignored, const QString &problem)
{
    // Tested before the sum below, so only the first call with something to count sets the text: 2
    // ignored and then 1 leave a count of 3 and the problem of the first call.
    if (ignored > 0 && plan->ignored == 0)
        plan->problem = problem;
    plan->ignored += ignored;
}

} // namespace

RecordRead readRecord(const QByteArray &recorded, const QString &host,
                      const QStringList &givenPorts)
{
    RecordRead read;
    const QJsonDocument document = QJsonDocument::fromJson(recorded);
    // An empty payload is not a problem: it passes as a record that names nothing.
    if (!recorded.isEmpty() && !document.isObject()) {
        read.problem = QCoreApplication::translate("OrvaMqtt::Bridge", "not a JSON object");
        return read;
    }
    const QJsonObject record = document.object();
    const QJsonObject controllers = record.value(QStringLiteral("controllers")).toObject();
    const QJsonValue writer = record.value(QStringLiteral("host"));
    // A host that is present settles the matter by itself: another one refuses the record here,
    // and our own skips the port check below.
    if (writer.isString() && writer.toString() != host) {
        read.notOurs = QCoreApplication::translate("OrvaMqtt::Bridge",
                                                   "written by a bridge on another host (%1)")
                               .arg(Orva::quoted(writer.toString()));
        return read;
    }
    // The loop runs only for a record without a host string. One port that was not given is enough
    // to refuse the whole record, not just that entry.
    for (auto it = controllers.begin(); !writer.isString() && it != controllers.end(); ++it) {
        if (!givenPorts.contains(portOf(it.value()))) {
            read.notOurs
                    = QCoreApplication::translate("OrvaMqtt::Bridge",
                                                  "it names %1, which this bridge was not given")
                              .arg(Orva::quoted(portOf(it.value())));
            return read;
        }
    }
    // Filled in only after the checks, so a refused or unreadable record leaves both objects
    // empty, and recordedToServe() and planSweep() find no controllers in it.
    read.controllers = controllers;
    read.bridge = record.value(QStringLiteral("bridge")).toObject();
    return read;
}

QList<QPair<QString, QString>> recordedToServe(const RecordRead &record,
                                               const QStringList &givenPorts,
                                               const QSet<QString> &served,
                                               const QSet<QString> &forgotten)
{
    QList<QPair<QString, QString>> serve;
    for (auto it = record.controllers.begin(); it != record.controllers.end(); ++it) {
        const QString port = portOf(it.value());
        // The port is compared as the text of the option, so an option that is now written
        // differently does not bring its controller back.
        if (isUsableId(it.key()) && !served.contains(it.key()) && !forgotten.contains(it.key())
            && givenPorts.contains(port))
            serve.append({ it.key(), port });
    }
    return serve;
}

SweepPlan planSweep(const RecordRead &record, const SweepState &state)
{
    SweepPlan plan;
    // An unreadable record counts as one ignored item, and being counted first, its problem is the
    // one told.
    count(&plan, record.problem.isEmpty() ? 0 : 1, record.problem);
    for (auto it = record.controllers.begin(); it != record.controllers.end(); ++it) {
        const QString &id = it.key();
        // An unusable ID is only counted; its configurations are not looked at, so nothing is
        // emptied or removed for it.
        if (!isUsableId(id)) {
            count(&plan, 1,
                  QCoreApplication::translate("OrvaMqtt::Bridge", "%1 is not a controller ID")
                          .arg(Orva::quoted(id)));
            continue;
        }
        // Only the topics that pass this check are used below; the rest are just counted, so a
        // damaged record cannot have arbitrary topics removed.
        const RecordedConfigs checked
                = recordedConfigs(it.value().toObject().value(QStringLiteral("configs")),
                                  state.discoveryPrefix, state.topicPrefix, id);
        count(&plan, checked.ignored, checked.problem);
        // A controller not served here is emptied unless another bridge holds it. One that is
        // served but withheld has its recorded topics set aside, with nothing removed yet. For the
        // others the difference goes: with x and y recorded and only x published now, y is
        // removed.
        if (!state.served.contains(id)) {
            // Another bridge's now: the topics are shared with it.
            if (!state.held.contains(id))
                plan.toEmpty.append({ id, checked.topics });
        } else if (state.withheld.contains(id)) {
            plan.withheldConfigs.insert(id, checked.topics);
        } else {
            for (const QString &config : checked.topics) {
                if (!state.served.value(id).contains(config))
                    plan.configsToRemove.append(config);
            }
        }
    }
    // The bridge's own entities are compared in the same way, but checked against the client id,
    // as they belong to no controller.
    const RecordedConfigs bridge
            = recordedBridgeConfigs(record.bridge.value(QStringLiteral("configs")),
                                    state.discoveryPrefix, state.topicPrefix, state.clientId);
    count(&plan, bridge.ignored, bridge.problem);
    for (const QString &config : bridge.topics) {
        if (!state.bridgeConfigs.contains(config))
            plan.configsToRemove.append(config);
    }
    return plan;
}

} // namespace OrvaMqtt
