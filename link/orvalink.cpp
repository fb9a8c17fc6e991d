// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "orvalink.h"

#include <QElapsedTimer>
#include <QSerialPort>

namespace Orva {

bool setUpPort(QSerialPort &port, qint32 baudRate)
{
    port.clear(QSerialPort::AllDirections);
    // Between exchanges nobody reads, and the next exchange drops what came
    // meanwhile: a device that talks unasked must not fill memory. A full
    // buffer only pauses reading; the exchange's blocking waits still read.
    port.setReadBufferSize(maxReplyBytes);
    bool ok = port.setBaudRate(baudRate, QSerialPort::AllDirections);
    ok = port.setDataBits(QSerialPort::Data8) && ok;
    ok = port.setParity(QSerialPort::NoParity) && ok;
    ok = port.setStopBits(QSerialPort::OneStop) && ok;
    ok = port.setFlowControl(QSerialPort::NoFlowControl) && ok;
    return ok;
}

bool isLineLost(int portError)
{
    return portError == QSerialPort::ResourceError || portError == QSerialPort::ReadError;
}

ExchangeResult exchange(QSerialPort &port, const QByteArray &frame, QByteArray *reply,
                        const std::function<void()> &afterWrite)
{
    // A port closed under its user (a hang-up) fails like a write that never
    // completes, without the toolkit's warnings about a closed device.
    if (!port.isOpen())
        return ExchangeResult::WriteTimeout;
    // A late chunk of an earlier reply must not be taken for this one.
    port.clear(QSerialPort::Input);
    if (port.write(frame) != frame.size() || !port.waitForBytesWritten(writeTimeoutMs)) {
        // What did not go out would otherwise lead the next frame, and the
        // device would take the two for one.
        port.clear(QSerialPort::AllDirections);
        return ExchangeResult::WriteTimeout;
    }

    if (afterWrite)
        afterWrite();
    // The event pass may have closed the port: no reply can come any more.
    if (!port.isOpen())
        return ExchangeResult::ReadTimeout;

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
