// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef DISCOVERY_H
#define DISCOVERY_H

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

// Home Assistant's discovery of a controller: what the bridge publishes so
// that the controller shows as a device with a light and its set-up
// entities, hanging from the bridge's own device with its health. Plain
// functions of the names involved.
namespace OrvaMqtt {

// Where a controller's entities are announced and what they talk through.
struct DiscoveryNames
{
    QString discoveryPrefix; // Home Assistant's, "homeassistant"
    QString topicPrefix; // the bridge's, "orva"
    QString controllerId; // the controller's topic level
    QString bridgeAvailability; // the bridge's availability topic
    QString clientId; // the bridge's, which names its device
    QString hostName; // where the bridge runs, its device's name
};

// One retained configuration message.
struct DiscoveryConfig
{
    QString topic;
    QByteArray payload; // compact JSON
};

// The node of the controller's discovery topics, which also identifies its
// device: the prefix and the ID, in the characters Home Assistant takes.
QString discoveryNode(const QString &topicPrefix, const QString &controllerId);

// The node of the bridge's own device. The prefix is set apart from the
// controllers' nodes, so that no controller ID can take it.
QString bridgeNode(const QString &topicPrefix, const QString &clientId);

// Where the diagnostics of a controller and of the bridge are published:
// retained JSON objects read by the diagnostic sensors.
QString controllerDiagnosticsTopic(const QString &topicPrefix, const QString &controllerId);
QString bridgeDiagnosticsTopic(const QString &topicPrefix, const QString &clientId);

// Every configuration of one controller, the light first.
QList<DiscoveryConfig> discoveryConfigs(const DiscoveryNames &names);

// The configurations of the bridge's own device: its connection and the
// number of controllers online. `controllerId` is not used.
QList<DiscoveryConfig> bridgeDiscoveryConfigs(const DiscoveryNames &names);

// The most configuration topics of one controller that a record read back
// from the broker may name: this version publishes nine.
constexpr int maxRecordedConfigs = 32;

// The configuration topics that the bridge's record on the broker lists
// for one controller, kept where its discovery (of this version or an
// earlier one) could have published them: one level each for Home
// Assistant's component and object, in the characters it takes, under the
// controller's node. What the record says is anyone's word; what is left
// out is counted, and the first problem told.
struct RecordedConfigs
{
    QStringList topics;
    int ignored = 0;
    QString problem;
};

RecordedConfigs recordedConfigs(const QJsonValue &recorded, const QString &discoveryPrefix,
                                const QString &topicPrefix, const QString &controllerId);

// The same for the configurations of the bridge's own device.
RecordedConfigs recordedBridgeConfigs(const QJsonValue &recorded, const QString &discoveryPrefix,
                                      const QString &topicPrefix, const QString &clientId);

} // namespace OrvaMqtt

#endif // DISCOVERY_H
