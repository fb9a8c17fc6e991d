// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "jsonkeys.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <vector>

namespace Orva {

namespace {

// The index after the closing quote of the string whose opening quote is at
// `start`; -1 when it is not closed.
int stringEnd(const QByteArray &json, int start)
{
    for (int i = start + 1; i < json.size(); ++i) {
        if (json.at(i) == '\\')
            ++i;
        else if (json.at(i) == '"')
            return i + 1;
    }
    return -1;
}

// A string token as QJsonDocument reads it, escapes and all.
QString stringValue(const QByteArray &token)
{
    return QJsonDocument::fromJson(QByteArray("[") + token + ']').array().at(0).toString();
}

// An object or array that is open at the scan's position.
struct Level
{
    bool object = false;
    bool keyNext = false; // the next string is a key
    QSet<QString> keys;
};

} // namespace

bool findRepeatedKey(const QByteArray &json, QString *key)
{
    std::vector<Level> levels;
    for (int i = 0; i < json.size(); ++i) {
        switch (json.at(i)) {
        case '{':
            levels.push_back({ true, true, {} });
            break;
        case '[':
            levels.push_back({ false, false, {} });
            break;
        case '}':
        case ']':
            if (!levels.empty())
                levels.pop_back();
            break;
        case ',':
            if (!levels.empty())
                levels.back().keyNext = levels.back().object;
            break;
        case '"': {
            const int end = stringEnd(json, i);
            if (end < 0)
                return false;
            if (!levels.empty() && levels.back().keyNext) {
                Level &level = levels.back();
                level.keyNext = false;
                const QString name = stringValue(json.mid(i, end - i));
                if (level.keys.contains(name)) {
                    *key = name;
                    return true;
                }
                level.keys.insert(name);
            }
            i = end - 1;
            break;
        }
        default:
            break;
        }
    }
    return false;
}

} // namespace Orva
