// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

// The log's hex text of any bytes: "A5 5A FF C1", and nothing else.

#include "fuzzcheck.h"
#include "orvaprotocol.h"

namespace {

bool isUpperHexDigit(QChar c)
{
    const ushort u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'F');
}

int digitValue(QChar c)
{
    const ushort u = c.unicode();
    return u <= '9' ? u - '0' : u - 'A' + 10;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size > fuzzMaxInput)
        return 0;
    const QByteArray bytes = fuzzBytes(data, size);
    const QString text = Orva::hexText(bytes);

    const int n = bytes.size();
    FUZZ_CHECK(text.size() == (n == 0 ? 0 : 3 * n - 1), bytes);

    // Two digits per byte, one space between pairs and none at either end.
    for (int i = 0; i < text.size(); ++i) {
        if (i % 3 == 2)
            FUZZ_CHECK(text.at(i) == QLatin1Char(' '), bytes);
        else
            FUZZ_CHECK(isUpperHexDigit(text.at(i)), bytes);
    }
    for (int i = 0; i < n && text.size() == 3 * n - 1; ++i) {
        const int value = digitValue(text.at(3 * i)) * 16 + digitValue(text.at(3 * i + 1));
        FUZZ_CHECK(value == int(quint8(bytes.at(i))), bytes);
    }

    FUZZ_CHECK(QByteArray::fromHex(text.toLatin1()) == bytes, bytes);
    return 0;
}
