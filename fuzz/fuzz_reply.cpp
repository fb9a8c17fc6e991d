// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

// Decoding a GET_CFG reply of any length and content, as the window does with
// whatever bytes arrived before the reply timer ran out.

#include "fuzzcheck.h"
#include "orvaprotocol.h"

#include <climits>

namespace {

// The fields in wire order, read one by one so that operator== is not what
// decides whether a check passes.
void fieldsOf(const Orva::Config &c, int out[Orva::recordSize])
{
    out[0] = c.program;
    out[1] = c.red;
    out[2] = c.green;
    out[3] = c.blue;
    out[4] = c.brightness;
    out[5] = c.speed;
    out[6] = c.colorOrder;
    out[7] = c.leds;
}

bool sameFields(const Orva::Config &a, const Orva::Config &b)
{
    int fa[Orva::recordSize];
    int fb[Orva::recordSize];
    fieldsOf(a, fa);
    fieldsOf(b, fb);
    for (int i = 0; i < Orva::recordSize; ++i) {
        if (fa[i] != fb[i])
            return false;
    }
    return true;
}

// Values no decoded byte can give, so any field the decoder writes shows.
Orva::Config untouchable()
{
    Orva::Config c;
    c.program = -1;
    c.red = 256;
    c.green = -256;
    c.blue = 1000;
    c.brightness = INT_MIN;
    c.speed = INT_MAX;
    c.colorOrder = -7;
    c.leds = 0x1FF;
    return c;
}

// The record that starts at `offset` in `bytes`, as decoded fields, checked
// byte by byte against the input.
void checkDecoded(const Orva::Config &config, const QByteArray &bytes, int offset,
                  const QByteArray &input)
{
    int fields[Orva::recordSize];
    fieldsOf(config, fields);
    for (int i = 0; i < Orva::recordSize; ++i) {
        FUZZ_CHECK(fields[i] >= 0 && fields[i] <= 255, input);
        FUZZ_CHECK(fields[i] == int(quint8(bytes.at(offset + i))), input);
    }
    const QByteArray record = Orva::encodeRecord(config);
    FUZZ_CHECK(record.size() == Orva::recordSize, input);
    FUZZ_CHECK(record == bytes.mid(offset, Orva::recordSize), input);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size > fuzzMaxInput)
        return 0;
    const QByteArray reply = fuzzBytes(data, size);

    Orva::Config config = untouchable();
    const bool decoded = Orva::decodeConfigReply(reply, &config);
    if (reply.size() < Orva::configReplySize) {
        FUZZ_CHECK(!decoded, reply);
        FUZZ_CHECK(sameFields(config, untouchable()), reply);
        FUZZ_CHECK(config == untouchable(), reply);
    } else {
        FUZZ_CHECK(decoded, reply);
        checkDecoded(config, reply, 1, reply);
        FUZZ_CHECK(config != untouchable(), reply);

        // The window sends back what it read: the SET_CFG frame of the decoded
        // configuration carries reply bytes 1 to 8.
        const QByteArray frame = Orva::buildSetConfigFrame(config);
        FUZZ_CHECK(frame.size() == Orva::prefixSize + 1 + Orva::recordSize, reply);
        FUZZ_CHECK(frame.mid(Orva::prefixSize + 1) == reply.mid(1, Orva::recordSize), reply);
    }

    // The bare record: the first eight bytes, whatever follows.
    Orva::Config record = untouchable();
    const bool recordDecoded = Orva::decodeRecord(reply, &record);
    if (reply.size() < Orva::recordSize) {
        FUZZ_CHECK(!recordDecoded, reply);
        FUZZ_CHECK(sameFields(record, untouchable()), reply);
    } else {
        FUZZ_CHECK(recordDecoded, reply);
        checkDecoded(record, reply, 0, reply);
    }
    return 0;
}
