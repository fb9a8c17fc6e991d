// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef FUZZCHECK_H
#define FUZZCHECK_H

#include <QByteArray>

// fuzz/CMakeLists.txt undefines QT_NO_DEBUG so that Qt's Q_ASSERTs guard every
// index; make sure that took effect for the command line these files share.
#ifdef QT_NO_DEBUG
#error "QT_NO_DEBUG is defined: Qt's index checks would be off in the fuzz targets"
#endif

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// Shared by the fuzz targets: a failed check prints what failed and the input,
// then aborts, so that libFuzzer stops and keeps the input as a crash file.

[[noreturn]] inline void fuzzFail(const char *file, int line, const char *what,
                                  const QByteArray &input)
{
    std::fprintf(stderr, "%s:%d: check failed: %s\ninput (%d bytes): %s\n", file, line, what,
                 int(input.size()), input.toHex(' ').constData());
    std::abort();
}

#define FUZZ_CHECK(condition, input) \
    do { \
        if (!(condition)) \
            fuzzFail(__FILE__, __LINE__, #condition, (input)); \
    } while (false)

// Inputs longer than this are ignored: they find nothing that a shorter one
// does not, and QByteArray sizes are ints.
constexpr std::size_t fuzzMaxInput = 1 << 16;

// The input without a copy: the bytes end where libFuzzer's buffer ends, so
// AddressSanitizer reports a read past the end instead of finding a copy's
// terminating zero there.
inline QByteArray fuzzBytes(const std::uint8_t *data, std::size_t size)
{
    return QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
}

// The frame prefix written out here rather than taken from framePrefix(), so
// that a wrong prefix in the protocol core is noticed.
inline QByteArray wirePrefix()
{
    return QByteArray("\xA5\x5A\xFF", 3);
}

#endif // FUZZCHECK_H
