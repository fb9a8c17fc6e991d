// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "sessionmark.h"

#include <QRandomGenerator>

namespace OrvaMqtt {

namespace {

// These names are both written by stamp() and looked up by takenBy(), so changing one stops a
// bridge from recognising the marks of processes that use the old name.
constexpr char instanceProperty[] = "orva-mqtt-instance";
constexpr char publishedProperty[] = "orva-mqtt-published";

} // namespace

SessionMark::SessionMark(const QByteArray &instance)
    : m_instance(instance)
{
}

QByteArray SessionMark::randomInstance()
{
    return QByteArray::number(QRandomGenerator::system()->generate64(), 16);
}

QList<UserProperty> SessionMark::stamp(qint64 nowMs) const
{
    return { { instanceProperty, m_instance }, { publishedProperty, QByteArray::number(nowMs) } };
}

void SessionMark::connected(qint64 nowMs)
{
    // Later connections keep the first time, so that what another process published during an
    // absence still counts as newer.
    if (m_firstConnected < 0)
        m_firstConnected = nowMs;
}

bool SessionMark::takenBy(const QList<UserProperty> &properties) const
{
    QByteArray instance;
    // Stays below any connection time when the message carries no time, which makes the last test
    // fail.
    qint64 published = -1;
    for (const UserProperty &property : properties) {
        if (property.first == instanceProperty)
            instance = property.second;
        else if (property.first == publishedProperty)
            published = property.second.toLongLong();
    }
    // With a first connection at 5000, another instance's message from 4000 is an old one and
    // gives false, while one from 6000 gives true. Before the first connection the answer is
    // false.
    return m_firstConnected >= 0 && !instance.isEmpty() && instance != m_instance
            && published >= m_firstConnected;
}

} // namespace OrvaMqtt
