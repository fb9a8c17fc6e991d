// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

// FrameReader on a byte stream that arrives in pieces, as from a serial port.
//
// Input: a first byte whose low four bits give the number of piece lengths
// that follow (one byte each) and whose next two bits choose how often the
// reader is asked for frames; the rest is the stream. The last piece is what
// the lengths leave over.
//
// The frames, the skipped bytes and what the reader still holds must be what
// one pass over the whole stream gives, and together make up the stream.

#include "fuzzcheck.h"
#include "orvaprotocol.h"

#include <QVector>

namespace {

enum class Drain {
    AfterEachPiece, // next() until it says no, after every append
    OncePerPiece, // a single next() after every append
    AtEnd, // no next() until all pieces are in
};

int frameLength(quint8 command)
{
    return command == Orva::SET_CFG ? 12 : 4;
}

// One pass over the whole stream, written apart from FrameReader.
struct Parse
{
    QVector<QByteArray> frames;
    QByteArray skipped;
    QByteArray held; // an incomplete frame, or the start of a prefix
};

Parse parseWhole(const QByteArray &stream)
{
    const QByteArray prefix = wirePrefix();
    Parse parse;
    int pos = 0;
    for (;;) {
        const int start = stream.indexOf(prefix, pos);
        if (start < 0) {
            const int left = stream.size() - pos;
            int tail = 0;
            if (left >= 2 && stream.endsWith(prefix.left(2)))
                tail = 2;
            else if (left >= 1 && stream.endsWith(prefix.left(1)))
                tail = 1;
            parse.skipped += stream.mid(pos, left - tail);
            parse.held = stream.right(tail);
            return parse;
        }
        parse.skipped += stream.mid(pos, start - pos);
        if (stream.size() - start < Orva::prefixSize + 1
            || stream.size() - start < frameLength(quint8(stream.at(start + 3)))) {
            parse.held = stream.mid(start);
            return parse;
        }
        const int length = frameLength(quint8(stream.at(start + 3)));
        parse.frames.append(stream.mid(start, length));
        pos = start + length;
    }
}

void checkFrame(const Orva::Frame &frame, const QByteArray &input)
{
    FUZZ_CHECK(frame.bytes.startsWith(wirePrefix()), input);
    FUZZ_CHECK(frame.bytes.size() >= Orva::prefixSize + 1, input);
    FUZZ_CHECK(frame.command == quint8(frame.bytes.at(Orva::prefixSize)), input);
    FUZZ_CHECK(frame.bytes.size() == frameLength(frame.command), input);
    if (frame.command == Orva::SET_CFG)
        FUZZ_CHECK(frame.record == frame.bytes.mid(Orva::prefixSize + 1), input);
    else
        FUZZ_CHECK(frame.record.isEmpty(), input);
}

struct Reading
{
    Orva::FrameReader reader;
    QVector<QByteArray> frames;
    QByteArray skipped;
    QByteArray inOrder; // skipped bytes and frames as they came out
    const QByteArray &input;

    explicit Reading(const QByteArray &in)
        : input(in)
    {
    }

    bool next()
    {
        Orva::Frame frame;
        const bool got = reader.next(&frame);
        const QByteArray skippedNow = reader.takeSkipped();
        skipped += skippedNow;
        inOrder += skippedNow;
        if (got) {
            checkFrame(frame, input);
            frames.append(frame.bytes);
            inOrder += frame.bytes;
        }
        return got;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0 || size > fuzzMaxInput)
        return 0;
    const QByteArray input = fuzzBytes(data, size);

    const int pieceLengths = data[0] & 0x0F;
    const int mode = (data[0] >> 4) & 0x03;
    const Drain drain = mode == 1 ? Drain::OncePerPiece
            : mode == 2           ? Drain::AtEnd
                                  : Drain::AfterEachPiece;
    const int header = qMin(1 + pieceLengths, input.size());
    const QByteArray stream = input.mid(header);

    Reading reading(input);
    int pos = 0;
    for (int i = 1; i <= pieceLengths + 1; ++i) {
        int length = stream.size() - pos;
        if (i <= pieceLengths && i < header)
            length = qMin(length, int(quint8(input.at(i))));
        reading.reader.append(stream.mid(pos, length));
        pos += length;
        if (drain == Drain::AfterEachPiece) {
            while (reading.next()) { }
        } else if (drain == Drain::OncePerPiece) {
            reading.next();
        }
    }
    FUZZ_CHECK(pos == stream.size(), input);
    while (reading.next()) { }

    const Parse expected = parseWhole(stream);
    FUZZ_CHECK(reading.frames == expected.frames, input);
    FUZZ_CHECK(reading.skipped == expected.skipped, input);
    FUZZ_CHECK(reading.inOrder + expected.held == stream, input);

    // What the reader holds is exactly `held`: complete it and see it come out
    // whole, with nothing skipped in front.
    const QByteArray prefix = wirePrefix();
    QByteArray completion;
    QByteArray completed;
    if (expected.held.startsWith(prefix)) {
        completion = QByteArray(Orva::recordSize + 1, '\0');
        completed = expected.held + completion;
        completed.truncate(frameLength(quint8(completed.at(Orva::prefixSize))));
    } else {
        FUZZ_CHECK(expected.held.size() < Orva::prefixSize, input);
        FUZZ_CHECK(prefix.startsWith(expected.held), input);
        completion = prefix.mid(expected.held.size()) + char(Orva::GET_CFG);
        completed = prefix + char(Orva::GET_CFG);
    }
    reading.reader.append(completion);
    Orva::Frame last;
    FUZZ_CHECK(reading.reader.next(&last), input);
    FUZZ_CHECK(reading.reader.takeSkipped().isEmpty(), input);
    FUZZ_CHECK(last.bytes == completed, input);
    checkFrame(last, input);
    return 0;
}
