// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef ASYNCEXCHANGE_H
#define ASYNCEXCHANGE_H

#include "orvalink.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QSerialPort>
#include <QTimer>

namespace Orva {

// The exchange of `exchange()` driven by the event loop instead of blocking
// waits, for a program that serves many ports from one thread: the same
// time-outs, the same end of a reply, the same clean-up after a write that
// does not complete. One exchange at a time; `finished` always comes from
// the event loop, never from within start().
class AsyncExchange : public QObject
{
    Q_OBJECT

public:
    explicit AsyncExchange(QSerialPort *port, QObject *parent = nullptr);

    void start(const QByteArray &frame);

signals:
    // `reply` is empty unless the device replied.
    void finished(Orva::ExchangeResult result, const QByteArray &reply);

private:
    enum class Stage { Idle, Writing, Waiting, Collecting };

    void written(qint64 bytes);
    void readReply();
    void timedOut();
    void portError(QSerialPort::SerialPortError error);
    void finish(ExchangeResult result);

    QSerialPort *m_port;
    Stage m_stage = Stage::Idle;
    qint64 m_unwritten = 0;
    QByteArray m_reply;
    QTimer m_timer; // the current stage's time-out
    QElapsedTimer m_collecting;
};

} // namespace Orva

Q_DECLARE_METATYPE(Orva::ExchangeResult)

#endif // ASYNCEXCHANGE_H
