// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "portmatch.h"

#include "controllerid.h"
#include "discovery.h"

#include <QCoreApplication>

#include <algorithm>

namespace OrvaMqtt {

namespace {

// Another controller whose entities Home Assistant would take for those of
// `id`: its discovery node is the same ("a.b" and "a_b", "Küche" and
// "K_che").
QString lookAlike(const QList<ServedPort> &served, const QString &id, const QString &topicPrefix)
{
    const QString node = discoveryNode(topicPrefix, id);
    for (const ServedPort &other : served) {
        // The nodes are compared rather than the IDs, since different IDs can give one node; an
        // entry with the same ID is the controller itself and no look-alike.
        if (other.id != id && discoveryNode(topicPrefix, other.id) == node)
            return other.id;
    }
    return QString();
}

bool isServed(const QList<ServedPort> &served, const QString &id)
{
    return std::any_of(served.cbegin(), served.cend(),
                       [&id](const ServedPort &port) { return port.id == id; });
}

QString clashText(const FoundPort &port, const QString &alike, const QString &topicPrefix)
{
    if (alike.isEmpty())
        return QCoreApplication::translate("OrvaMqtt::Bridge",
                                           "%1 gives the topic %2, which is taken")
                .arg(port.path, port.id);
    return QCoreApplication::translate("OrvaMqtt::Bridge",
                                       "%1 gives the ID %2, which Home Assistant cannot tell"
                                       " from %3 (%4); not served")
            .arg(port.path, port.id, alike, discoveryNode(topicPrefix, port.id));
}

} // namespace

PortMatch matchPorts(const QList<FoundPort> &found, const QList<ServedPort> &served,
                     const QSet<QString> &forgottenDevices, const QSet<QString> &toldClashes,
                     const QString &topicPrefix)
{
    PortMatch match;
    // A working copy, so that a port later in the list is also checked against the controllers
    // that earlier ports of the same call have added.
    QList<ServedPort> controllers = served; // with those added on the way
    QSet<QString> seen;
    for (const FoundPort &port : found) {
        if (port.device.isEmpty() || seen.contains(port.device))
            continue; // gone meanwhile, or named twice
        // Marked before the forgotten check below, so of several paths to one device only the
        // first in `found` is looked at, whatever becomes of it.
        seen.insert(port.device);
        if (forgottenDevices.contains(port.device)) {
            // Only devices found in this call are carried over, so a forgotten device that has
            // gone drops out of the returned set.
            match.forgottenDevices.insert(port.device);
            continue;
        }
        QString id;
        // Both path and device must agree: the same path leading to another device may be other
        // hardware, so that port is matched by its ID instead.
        for (const ServedPort &controller : std::as_const(controllers)) {
            if (controller.path == port.path && controller.device == port.device)
                id = controller.id;
        }
        if (id.isEmpty()) {
            // An ID that is already served is not compared for look-alikes, as it would only take
            // up its own controller again.
            const bool exists = isServed(controllers, port.id);
            const QString alike = exists ? QString() : lookAlike(controllers, port.id, topicPrefix);
            // An existing ID is a clash only once a port has it in this call. If ports P and Q
            // both give a new ID "a", P adds it and enters it in `paths`, and Q is then refused; a
            // served "a" whose old port is gone is simply taken over by P.
            if (!isUsableId(port.id) || (exists && match.paths.contains(port.id))
                || !alike.isEmpty()) {
                if (!toldClashes.contains(port.path))
                    match.told.append(clashText(port, alike, topicPrefix));
                // Recorded even when the line was told before, so the set holds each path that
                // clashes now and not just the new ones.
                match.clashes.insert(port.path);
                continue;
            }
            if (!exists) {
                match.added.append({ port.id, port.option });
                // The empty path and device cannot match in the loop above, because ports without
                // a device are skipped first; the entry counts by its ID alone.
                controllers.append({ port.id, QString(), QString() });
            }
            id = port.id;
        }
        match.paths.insert(id, port.path);
    }
    return match;
}

} // namespace OrvaMqtt
