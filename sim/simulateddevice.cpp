// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "simulateddevice.h"

#include "pseudoterminal.h"

#include <QRegularExpression>

#include <climits>

namespace {

// A real controller answers every known command with the status 0x00 (the
// fault "status" changes it); 0xEE for an unknown one is this simulator's
// choice and doubles as filler, so a test can tell padding from record bytes
// in the logs.
constexpr char statusUnknown = char(0xEE);
constexpr char filler = char(0xEE);

constexpr int streamBlock = 4096;
// A 1 MiB reply would make a 3 MiB log line; longer pieces are abbreviated.
constexpr int fullHexLimit = 64;
constexpr int maxReplySize = 256 * 1024 * 1024;

QString hexForLog(const QByteArray &bytes)
{
    if (bytes.size() <= fullHexLimit)
        return Orva::hexText(bytes);
    return QStringLiteral("%1 ... (%2 bytes)").arg(Orva::hexText(bytes.left(16))).arg(bytes.size());
}

bool parseCount(const QString &name, const QString &value, int minimum, int maximum, int *result,
                QString *error)
{
    bool ok = false;
    const int number = value.toInt(&ok);
    if (!ok || number < minimum || number > maximum) {
        *error = QStringLiteral("%1 takes a number from %2 to %3 or off, got \"%4\"")
                         .arg(name)
                         .arg(minimum)
                         .arg(maximum)
                         .arg(value);
        return false;
    }
    *result = number;
    return true;
}

} // namespace

bool setFault(Faults *faults, const QString &name, const QString &value, QString *error)
{
    const bool off = value == QLatin1String("off");
    const auto onOff = [&](bool *flag) {
        if (value.isEmpty() || value == QLatin1String("on") || off) {
            *flag = !off;
            return true;
        }
        *error = QStringLiteral("%1 takes on or off, got \"%2\"").arg(name, value);
        return false;
    };
    const auto count = [&](int *field, int offValue, int minimum, int maximum) {
        if (off) {
            *field = offValue;
            return true;
        }
        if (value.isEmpty()) {
            *error = QStringLiteral("%1 needs a value").arg(name);
            return false;
        }
        return parseCount(name, value, minimum, maximum, field, error);
    };
    constexpr int maxMs = 24 * 3600 * 1000;
    if (name == QLatin1String("silent"))
        return onOff(&faults->silent);
    if (name == QLatin1String("stream"))
        return onOff(&faults->stream);
    if (name == QLatin1String("stall"))
        return onOff(&faults->stall);
    if (name == QLatin1String("delay"))
        return count(&faults->delay, 0, 0, maxMs);
    if (name == QLatin1String("chunks"))
        return count(&faults->chunks, 1, 1, maxReplySize);
    if (name == QLatin1String("gap"))
        return count(&faults->gap, 0, 0, maxMs);
    if (name == QLatin1String("short"))
        return count(&faults->shortLength, -1, 0, maxReplySize);
    if (name == QLatin1String("extra"))
        return count(&faults->extra, 0, 0, maxReplySize);
    if (name == QLatin1String("reply-size"))
        return count(&faults->replySize, 0, 0, maxReplySize);
    if (name == QLatin1String("close-after"))
        return count(&faults->closeAfter, 0, 0, INT_MAX);
    if (name == QLatin1String("status"))
        return count(&faults->status, 0, 0, 255);
    *error = QStringLiteral("unknown command \"%1\"").arg(name);
    return false;
}

bool parseConfig(const QString &hex, Orva::Config *config)
{
    QString digits = hex;
    digits.remove(QLatin1Char(' '));
    static const QRegularExpression pattern(QStringLiteral("^[0-9A-Fa-f]{16}$"));
    if (!pattern.match(digits).hasMatch())
        return false;
    return Orva::decodeRecord(QByteArray::fromHex(digits.toLatin1()), config);
}

SimulatedDevice::SimulatedDevice(PseudoTerminal *line, const Orva::Config &config,
                                 const Faults &faults, QObject *parent)
    : QObject(parent)
    , m_line(line)
    , m_live(config)
    , m_stored(config)
    , m_faults(faults)
{
    m_clock.start();
    m_timer.setSingleShot(true);
    // Delays and gaps are what the tests measure; the default coarse timer
    // may fire 5 % late.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &SimulatedDevice::sendDue);
    connect(m_line, &PseudoTerminal::received, this, &SimulatedDevice::receive);
    connect(m_line, &PseudoTerminal::drained, this, &SimulatedDevice::refill);
    m_line->setStalled(m_faults.stall);
}

QStringList SimulatedDevice::execute(const QString &command)
{
    const QStringList words = command.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return {};
    const QString &name = words.first();
    const QString value = words.mid(1).join(QLatin1Char(' '));
    const QString ok = QStringLiteral("ok");

    if (name == QLatin1String("reset") && value.isEmpty()) {
        // A well-behaved device again, and a quiet one: what was still to be
        // sent of a long or delayed reply goes too.
        m_faults = Faults();
        m_line->setStalled(false);
        m_frames = 0;
        m_queue.clear();
        m_timer.stop();
        if (m_streaming)
            stopStream();
        else
            m_line->discardOutput();
        return { ok };
    }
    if (name == QLatin1String("config")) {
        if (value.isEmpty()) {
            return { QLatin1String("live ") + Orva::hexText(Orva::encodeRecord(m_live)),
                     QLatin1String("stored ") + Orva::hexText(Orva::encodeRecord(m_stored)), ok };
        }
        Orva::Config config;
        if (!parseConfig(value, &config))
            return { QStringLiteral("error config takes 16 hex digits, got \"%1\"").arg(value) };
        m_live = m_stored = config;
        return { ok };
    }

    QString error;
    if (!setFault(&m_faults, name, value, &error))
        return { QLatin1String("error ") + error };
    if (name == QLatin1String("close-after"))
        m_frames = 0;
    if (!m_faults.stream && m_streaming)
        stopStream();
    m_line->setStalled(m_faults.stall);
    return { ok };
}

void SimulatedDevice::receive(const QByteArray &bytes)
{
    m_reader.append(bytes);
    Orva::Frame frame;
    while (m_line->isOpen() && m_reader.next(&frame)) {
        reportSkipped();
        handleFrame(frame);
    }
    reportSkipped();
}

void SimulatedDevice::reportSkipped()
{
    const QByteArray skipped = m_reader.takeSkipped();
    if (!skipped.isEmpty())
        emit report(QLatin1String("? ") + hexForLog(skipped));
}

void SimulatedDevice::handleFrame(const Orva::Frame &frame)
{
    emit report(QLatin1String("> ") + hexForLog(frame.bytes));

    // The hang-up comes before the frame takes effect, so a client sees the
    // line die in the middle of an exchange.
    if (m_faults.closeAfter > 0 && ++m_frames >= m_faults.closeAfter) {
        closeLine();
        return;
    }

    // The command takes effect even when the reply is lost or mangled.
    const QByteArray reply = shaped(answer(frame));
    if (m_faults.silent || m_streaming)
        return;

    const qint64 due = m_clock.elapsed() + m_faults.delay;
    if (m_faults.stream) {
        m_queue.enqueue({ due, reply, true });
    } else if (!reply.isEmpty()) {
        const int chunks = qMin(m_faults.chunks, reply.size());
        int start = 0;
        for (int i = 0; i < chunks; ++i) {
            // The first size % chunks pieces carry one byte more.
            const int length = reply.size() / chunks + (i < reply.size() % chunks ? 1 : 0);
            m_queue.enqueue({ due + qint64(i) * m_faults.gap, reply.mid(start, length), false });
            start += length;
        }
    }
    sendDue();
}

QByteArray SimulatedDevice::answer(const Orva::Frame &frame)
{
    QByteArray status(1, char(m_faults.status));
    switch (frame.command) {
    case Orva::GET_CFG:
        return status + Orva::encodeRecord(m_live);
    case Orva::SET_CFG:
        Orva::decodeRecord(frame.record, &m_live);
        return status;
    case Orva::SET_EPM:
        m_stored = m_live;
        return status;
    case Orva::GET_EPM:
        m_live = m_stored;
        return status;
    }
    return QByteArray(1, statusUnknown);
}

QByteArray SimulatedDevice::shaped(QByteArray reply) const
{
    if (m_faults.shortLength >= 0)
        reply.truncate(m_faults.shortLength);
    reply.append(m_faults.extra, filler);
    if (m_faults.replySize > 0) {
        const int missing = m_faults.replySize - reply.size();
        if (missing > 0)
            reply.append(missing, filler);
        else
            reply.truncate(m_faults.replySize);
    }
    return reply;
}

void SimulatedDevice::sendDue()
{
    const qint64 now = m_clock.elapsed();
    while (!m_queue.isEmpty() && m_queue.head().due <= now) {
        const Piece piece = m_queue.dequeue();
        if (!piece.bytes.isEmpty()) {
            emit report(QLatin1String("< ") + hexForLog(piece.bytes));
            m_line->write(piece.bytes);
        }
        // "stream off" may have come while the reply was still waiting.
        if (piece.startsStream && m_faults.stream && !m_streaming) {
            m_streaming = true;
            emit report(QStringLiteral("stream started"));
            refill();
        }
    }
    if (!m_queue.isEmpty())
        m_timer.start(int(m_queue.head().due - now));
}

void SimulatedDevice::refill()
{
    // Called again each time the terminal has taken everything, so the stream
    // runs exactly as fast as the client reads and idles when it does not.
    if (m_streaming)
        m_line->write(QByteArray(streamBlock, filler));
}

void SimulatedDevice::stopStream()
{
    m_streaming = false;
    m_line->discardOutput();
    emit report(QStringLiteral("stream stopped"));
}

void SimulatedDevice::closeLine()
{
    m_queue.clear();
    m_timer.stop();
    m_streaming = false;
    m_line->close();
    emit report(QStringLiteral("closed"));
}
