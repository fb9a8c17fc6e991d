// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

// Building frames from any control values and any command number, and reading
// them back with FrameReader: whole, byte by byte, after garbage.
//
// Input: command, then the eight fields in wire order, each a 32-bit value low
// byte first (missing bytes count as zero); whatever follows is the garbage
// sent before the frame.

#include "fuzzcheck.h"
#include "orvaprotocol.h"

#include <cstring>

namespace {

int takeInt(const std::uint8_t *&data, std::size_t &size)
{
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        std::uint32_t byte = 0;
        if (size > 0) {
            byte = *data++;
            --size;
        }
        value |= byte << (8 * i);
    }
    std::int32_t result;
    std::memcpy(&result, &value, sizeof result);
    return result;
}

int lowByte(int value)
{
    return int(std::uint32_t(value) & 0xFFu);
}

// Garbage that holds a prefix would carry frames of its own; break each
// prefix at its last byte, keeping the A5 5A that may precede the real one.
QByteArray withoutPrefix(QByteArray garbage)
{
    const QByteArray prefix = wirePrefix();
    for (int at = garbage.indexOf(prefix); at >= 0; at = garbage.indexOf(prefix, at))
        garbage[at + 2] = '\0';
    return garbage;
}

void checkFrameRead(const Orva::Frame &read, const QByteArray &frame, const QByteArray &input)
{
    FUZZ_CHECK(read.bytes == frame, input);
    FUZZ_CHECK(read.command == quint8(frame.at(Orva::prefixSize)), input);
    if (read.command == Orva::SET_CFG)
        FUZZ_CHECK(read.record == frame.mid(Orva::prefixSize + 1), input);
    else
        FUZZ_CHECK(read.record.isEmpty(), input);
}

// `garbage` (free of prefixes) then `frame`, in one piece or a byte at a time:
// the reader gives back exactly the frame, and the garbage as skipped.
void checkRoundTrip(const QByteArray &frame, const QByteArray &garbage, bool byteByByte,
                    const QByteArray &input)
{
    const QByteArray stream = garbage + frame;
    Orva::FrameReader reader;
    Orva::Frame read;
    QByteArray skipped;
    if (byteByByte) {
        for (int i = 0; i < stream.size(); ++i) {
            reader.append(stream.mid(i, 1));
            const bool complete = reader.next(&read);
            skipped += reader.takeSkipped();
            FUZZ_CHECK(complete == (i == stream.size() - 1), input);
        }
    } else {
        reader.append(stream);
        FUZZ_CHECK(reader.next(&read), input);
        skipped += reader.takeSkipped();
    }
    checkFrameRead(read, frame, input);
    FUZZ_CHECK(skipped == garbage, input);

    Orva::Frame more;
    FUZZ_CHECK(!reader.next(&more), input);
    FUZZ_CHECK(reader.takeSkipped().isEmpty(), input);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size > fuzzMaxInput)
        return 0;
    const QByteArray input = fuzzBytes(data, size);

    const int cmd = takeInt(data, size);
    Orva::Config config;
    config.program = takeInt(data, size);
    config.red = takeInt(data, size);
    config.green = takeInt(data, size);
    config.blue = takeInt(data, size);
    config.brightness = takeInt(data, size);
    config.speed = takeInt(data, size);
    config.colorOrder = takeInt(data, size);
    config.leds = takeInt(data, size);
    const QByteArray garbage = withoutPrefix(fuzzBytes(data, size));

    const int fields[Orva::recordSize]
            = { config.program,    config.red,   config.green,      config.blue,
                config.brightness, config.speed, config.colorOrder, config.leds };
    const QByteArray record = Orva::encodeRecord(config);
    FUZZ_CHECK(record.size() == Orva::recordSize, input);
    for (int i = 0; i < Orva::recordSize; ++i)
        FUZZ_CHECK(int(quint8(record.at(i))) == lowByte(fields[i]), input);

    Orva::Config back;
    FUZZ_CHECK(Orva::decodeRecord(record, &back), input);
    const int backFields[Orva::recordSize]
            = { back.program,    back.red,   back.green,      back.blue,
                back.brightness, back.speed, back.colorOrder, back.leds };
    for (int i = 0; i < Orva::recordSize; ++i)
        FUZZ_CHECK(backFields[i] == lowByte(fields[i]), input);

    const int command = lowByte(cmd);
    const bool setConfig = command == Orva::SET_CFG;
    const QByteArray frame = Orva::buildFrame(cmd, record);
    FUZZ_CHECK(frame.size() == (setConfig ? 12 : 4), input);
    FUZZ_CHECK(frame.startsWith(wirePrefix()), input);
    FUZZ_CHECK(int(quint8(frame.at(3))) == command, input);
    if (setConfig)
        FUZZ_CHECK(frame.mid(4) == record, input);

    const bool known = command >= Orva::SET_CFG && command <= Orva::GET_EPM;
    FUZZ_CHECK((std::strlen(Orva::commandName(command)) > 0) == known, input);

    const QByteArray setFrame = Orva::buildSetConfigFrame(config);
    FUZZ_CHECK(setFrame.size() == 12, input);
    FUZZ_CHECK(setFrame.startsWith(wirePrefix()), input);
    FUZZ_CHECK(quint8(setFrame.at(3)) == Orva::SET_CFG, input);
    FUZZ_CHECK(setFrame.mid(4) == record, input);

    for (const QByteArray &built : { frame, setFrame }) {
        checkRoundTrip(built, QByteArray(), false, input);
        checkRoundTrip(built, QByteArray(), true, input);
        checkRoundTrip(built, garbage, false, input);
        checkRoundTrip(built, garbage, true, input);
    }

    // Two frames back to back come out as two, in order.
    Orva::FrameReader reader;
    reader.append(garbage + frame + setFrame);
    Orva::Frame first;
    Orva::Frame second;
    FUZZ_CHECK(reader.next(&first), input);
    FUZZ_CHECK(reader.next(&second), input);
    checkFrameRead(first, frame, input);
    checkFrameRead(second, setFrame, input);
    FUZZ_CHECK(reader.takeSkipped() == garbage, input);
    return 0;
}
