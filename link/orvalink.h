// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef ORVALINK_H
#define ORVALINK_H

#include <QByteArray>
#include <QtGlobal>

#include <functional>

class QSerialPort;

namespace Orva {

constexpr int writeTimeoutMs = 1000;
constexpr int replyTimeoutMs = 1000;
// A reply ends when the line stays quiet this long.
constexpr int quietMs = 100;
// A device that never falls quiet must not hold its caller for ever.
constexpr int maxReplyMs = 1000;
constexpr int maxReplyBytes = 64 * 1024;

// Readies a freshly opened port for ORVA: pending input and output dropped,
// input held between exchanges bounded to `maxReplyBytes`, `baudRate` both
// ways, 8 data bits, no parity, one stop bit, no flow control. Every setting
// is tried; false when the port refused one (its errorString() tells why).
bool setUpPort(QSerialPort &port, qint32 baudRate);

enum class ExchangeResult { Replied, WriteTimeout, ReadTimeout };

// Whether a port's error (QSerialPort::SerialPortError) means the line went
// away: an unplugged adapter, or the other end closed. Every read fails after
// it, and the toolkit reports that again at each pass of the event loop
// until the port is closed.
bool isLineLost(int portError);

// One blocking request and reply on an open port: discards stale input,
// writes `frame` in one write, waits for it to go out, calls `afterWrite`
// (the window runs its event pass there), waits for the first reply bytes
// and collects until the line is quiet. `reply` receives the reply; it is
// left alone unless the device replied. A write that does not complete
// leaves nothing behind in either direction; a closed port is a
// WriteTimeout at once.
ExchangeResult exchange(QSerialPort &port, const QByteArray &frame, QByteArray *reply,
                        const std::function<void()> &afterWrite = {});

} // namespace Orva

#endif // ORVALINK_H
