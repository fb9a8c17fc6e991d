// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "asyncexchange.h"

namespace Orva {

AsyncExchange::AsyncExchange(QSerialPort *port, QObject *parent)
    : QObject(parent)
    , m_port(port)
{
    qRegisterMetaType<Orva::ExchangeResult>();
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &AsyncExchange::timedOut);
    connect(m_port, &QSerialPort::bytesWritten, this, &AsyncExchange::written);
    connect(m_port, &QSerialPort::readyRead, this, &AsyncExchange::readReply);
    connect(m_port, &QSerialPort::errorOccurred, this, &AsyncExchange::portError);
}

void AsyncExchange::start(const QByteArray &frame)
{
    m_stage = Stage::Writing;
    m_reply.clear();
    // A port closed under us (a hang-up) or a frame the port did not take
    // fails as a write time-out, from the event loop like every ending.
    if (!m_port->isOpen()) {
        m_timer.start(0);
        return;
    }
    // A late chunk of an earlier reply must not be taken for this one.
    m_port->clear(QSerialPort::Input);
    // A port whose bounded buffer filled up while nobody read has stopped
    // watching the line; setting the bound again makes it read once more.
    m_port->setReadBufferSize(m_port->readBufferSize());
    if (m_port->write(frame) != frame.size()) {
        m_timer.start(0);
        return;
    }
    m_unwritten = frame.size();
    m_timer.start(writeTimeoutMs);
    // Out now rather than at the next pass of the event loop; what the line
    // does not take yet follows when it can.
    m_port->flush();
}

void AsyncExchange::written(qint64 bytes)
{
    if (m_stage != Stage::Writing)
        return;
    m_unwritten -= bytes;
    if (m_unwritten > 0)
        return;
    m_stage = Stage::Waiting;
    m_timer.start(replyTimeoutMs);
    // What came while the frame was going out may be the reply's start.
    if (m_port->bytesAvailable() > 0)
        readReply();
}

// Input between exchanges, or before the frame is out, stays in the port's
// bounded buffer: the next exchange clears it, or this one takes it once
// the frame is written.
void AsyncExchange::readReply()
{
    if (m_stage == Stage::Waiting) {
        m_stage = Stage::Collecting;
        m_collecting.start();
    } else if (m_stage != Stage::Collecting) {
        return;
    }
    m_reply += m_port->read(maxReplyBytes - m_reply.size());
    if (m_reply.size() >= maxReplyBytes || m_collecting.hasExpired(maxReplyMs))
        finish(ExchangeResult::Replied);
    else
        m_timer.start(quietMs);
}

void AsyncExchange::timedOut()
{
    switch (m_stage) {
    case Stage::Writing:
        finish(ExchangeResult::WriteTimeout);
        break;
    case Stage::Waiting:
        finish(ExchangeResult::ReadTimeout);
        break;
    case Stage::Collecting:
        finish(ExchangeResult::Replied);
        break;
    case Stage::Idle:
        break;
    }
}

// A port that failed (unplugged, hung up) sends and brings nothing more:
// the stage ends as its time-out would, as the blocking waits do, but from
// the event loop, since the error may come from within start().
void AsyncExchange::portError(QSerialPort::SerialPortError error)
{
    if (m_stage != Stage::Idle && (isLineLost(error) || error == QSerialPort::WriteError))
        m_timer.start(0);
}

void AsyncExchange::finish(ExchangeResult result)
{
    m_timer.stop();
    m_stage = Stage::Idle;
    // What did not go out would otherwise lead the next frame, and the
    // device would take the two for one.
    if (result == ExchangeResult::WriteTimeout && m_port->isOpen())
        m_port->clear(QSerialPort::AllDirections);
    QByteArray reply;
    if (result == ExchangeResult::Replied)
        reply.swap(m_reply);
    m_reply.clear();
    emit finished(result, reply);
}

} // namespace Orva
