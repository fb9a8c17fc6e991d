// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "orvaprotocol.h"

namespace Orva {

// The literal is static data, so a call allocates nothing for the bytes.
QByteArray framePrefix()
{
    return QByteArrayLiteral("\xA5\x5A\xFF");
}

const char *commandName(int cmd)
{
    // The whole int is compared, unlike in buildFrame, which masks to 8 bits: 0x1C0 is sent as
    // SET_CFG but has no name here.
    switch (cmd) {
    case SET_CFG:
        return "SET_CFG";
    case GET_CFG:
        return "GET_CFG";
    case SET_EPM:
        return "SET_EPM";
    case GET_EPM:
        return "GET_EPM";
    }
    return "";
}

// An entry's position is its wire number, so inserting one in the middle renames every program
// after it.
const char *const programNames[programCount] = {
    QT_TRANSLATE_NOOP("orva", "none"),         QT_TRANSLATE_NOOP("orva", "fixed color"),
    QT_TRANSLATE_NOOP("orva", "testpic"),      QT_TRANSLATE_NOOP("orva", "rainbow fader"),
    QT_TRANSLATE_NOOP("orva", "diy fader"),    QT_TRANSLATE_NOOP("orva", "red wave"),
    QT_TRANSLATE_NOOP("orva", "color wave"),   QT_TRANSLATE_NOOP("orva", "blob"),
    QT_TRANSLATE_NOOP("orva", "blob pastell"), QT_TRANSLATE_NOOP("orva", "glitter white"),
    QT_TRANSLATE_NOOP("orva", "glitter dark"), QT_TRANSLATE_NOOP("orva", "fire"),
    QT_TRANSLATE_NOOP("orva", "spark"),
};

const char *const colorOrderNames[colorOrderCount] = { "RGB", "GRB", "RBG", "BGR", "BRG", "GBR" };

const char *programName(int number)
{
    return number >= 0 && number < programCount ? programNames[number] : nullptr;
}

const char *colorOrderName(int number)
{
    return number >= 0 && number < colorOrderCount ? colorOrderNames[number] : nullptr;
}

bool Config::operator==(const Config &o) const
{
    // Full ints are compared, not wire bytes: red 256 and red 0 differ here although both encode
    // to 00.
    return program == o.program && red == o.red && green == o.green && blue == o.blue
            && brightness == o.brightness && speed == o.speed && colorOrder == o.colorOrder
            && leds == o.leds;
}

QByteArray encodeRecord(const Config &c)
{
    // This order must match the indices in decodeRecord, or a round trip would swap fields.
    const int fields[recordSize]
            = { c.program, c.red, c.green, c.blue, c.brightness, c.speed, c.colorOrder, c.leds };
    QByteArray record(recordSize, Qt::Uninitialized);
    for (int i = 0; i < recordSize; ++i)
        record[i] = char(fields[i] & 0xFF);
    return record;
}

bool decodeRecord(const QByteArray &bytes, Config *config)
{
    if (bytes.size() < recordSize)
        return false;
    // Without the unsigned cast, byte FF would read as -1 where char is signed, not 255.
    const auto byte = [&bytes](int i) { return int(quint8(bytes.at(i))); };
    config->program = byte(0);
    config->red = byte(1);
    config->green = byte(2);
    config->blue = byte(3);
    config->brightness = byte(4);
    config->speed = byte(5);
    config->colorOrder = byte(6);
    config->leds = byte(7);
    return true;
}

bool decodeConfigReply(const QByteArray &reply, Config *config)
{
    if (reply.size() < configReplySize)
        return false;
    // The status byte at index 0 is dropped unexamined, so a true result says nothing about its
    // value.
    return decodeRecord(reply.mid(1, recordSize), config);
}

QByteArray buildFrame(int cmd, const QByteArray &record)
{
    QByteArray frame = framePrefix();
    frame.append(char(cmd & 0xFF));
    // The record is appended at any length, but FrameReader::next takes exactly recordSize bytes
    // here; a shorter one would swallow the start of the following frame.
    if ((cmd & 0xFF) == SET_CFG)
        frame.append(record);
    return frame;
}

QByteArray buildSetConfigFrame(const Config &config)
{
    return buildFrame(SET_CFG, encodeRecord(config));
}

QString hexText(const QByteArray &bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    QString text;
    text.reserve(bytes.size() * 3);
    for (const char b : bytes) {
        text += QLatin1Char(digits[quint8(b) >> 4]);
        text += QLatin1Char(digits[quint8(b) & 0x0F]);
        text += QLatin1Char(' ');
    }
    // Each byte added three characters, so one trailing space goes; on empty text this does
    // nothing.
    text.chop(1);
    return text;
}

bool FrameReader::next(Frame *frame)
{
    const QByteArray prefix = framePrefix();
    const int start = m_buffer.indexOf(prefix);
    if (start < 0) {
        // Keep a tail that may be the beginning of a prefix split across reads.
        const int keep = qMin(m_buffer.size(), prefixSize - 1);
        // Tries the longest tail first: 12 A5 5A keeps A5 5A and skips 12, while 5A A5 keeps only
        // A5.
        int tail = keep;
        while (tail > 0 && !prefix.startsWith(m_buffer.right(tail)))
            --tail;
        m_skipped += m_buffer.left(m_buffer.size() - tail);
        m_buffer.remove(0, m_buffer.size() - tail);
        return false;
    }
    m_skipped += m_buffer.left(start);
    m_buffer.remove(0, start);
    // The prefix now sits at index 0 and stays buffered, so a later call resumes here once more
    // bytes are appended.
    if (m_buffer.size() < prefixSize + 1)
        return false;
    const quint8 command = quint8(m_buffer.at(prefixSize));
    // 12 bytes for SET_CFG, 4 for any other command, including unknown codes.
    const int length = prefixSize + 1 + (command == SET_CFG ? recordSize : 0);
    if (m_buffer.size() < length)
        return false;
    frame->command = command;
    frame->bytes = m_buffer.left(length);
    frame->record = frame->bytes.mid(prefixSize + 1);
    m_buffer.remove(0, length);
    return true;
}

QByteArray FrameReader::takeSkipped()
{
    QByteArray skipped;
    // The swap leaves m_skipped empty, so each skipped byte is handed out once.
    skipped.swap(m_skipped);
    return skipped;
}

} // namespace Orva
