// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef JSONKEYS_H
#define JSONKEYS_H

#include <QByteArray>
#include <QString>

namespace Orva {

// Whether an object in the JSON text `json` names a key twice, at any depth;
// sets `key` to the first such key, unescaped as QJsonDocument reads it.
// QJsonDocument keeps the last of the two silently, so a backup or a command
// that says two things of one field would be half taken. Meant for text that
// QJsonDocument accepted; any other text takes time and memory linear in its
// size too, with no answer to rely on.
bool findRepeatedKey(const QByteArray &json, QString *key);

} // namespace Orva

#endif // JSONKEYS_H
