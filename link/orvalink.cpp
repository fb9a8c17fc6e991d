// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "orvalink.h"

#include <QElapsedTimer>
#include <QSerialPort>

namespace Orva {

bool setUpPort(QSerialPort &port, qint32 baudRate)
{
    port.clear(QSerialPort::AllDirections);
    bool ok = port.setBaudRate(baudRate, QSerialPort::AllDirections);
    ok = port.setDataBits(QSerialPort::Data8) && ok;
    ok = port.setParity(QSerialPort::NoParity) && ok;
    ok = port.setStopBits(QSerialPort::OneStop) && ok;
    ok = port.setFlowControl(QSerialPort::NoFlowControl) && ok;
    return ok;
}

ExchangeResult exchange(QSerialPort &port, const QByteArray &frame, QByteArray *reply,
                        const std::function<void()> &afterWrite)
{
    // A late chunk of an earlier reply must not be taken for this one.
    port.clear(QSerialPort::Input);
    port.write(frame);
    if (!port.waitForBytesWritten(writeTimeoutMs))
        return ExchangeResult::WriteTimeout;

    if (afterWrite)
        afterWrite();

    // An event pass may already have read the start of the reply.
    if (port.bytesAvailable() == 0 && !port.waitForReadyRead(replyTimeoutMs))
        return ExchangeResult::ReadTimeout;

    QByteArray collected = port.read(maxReplyBytes);
    QElapsedTimer collecting;
    collecting.start();
    while (collected.size() < maxReplyBytes && !collecting.hasExpired(maxReplyMs)
           && port.waitForReadyRead(quietMs))
        collected += port.read(maxReplyBytes - collected.size());
    *reply = collected;
    return ExchangeResult::Replied;
}

} // namespace Orva
