// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "filelimit.h"

#include <QtGlobal>

#include <climits>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

namespace Orva {

void raiseOpenFileLimit()
{
#ifdef Q_OS_UNIX
    struct rlimit limit = {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max)
        return;
    limit.rlim_cur = limit.rlim_max;
    // Refused (a hard limit the kernel caps lower), the soft limit stays,
    // and a port beyond it says so when it does not open.
    ::setrlimit(RLIMIT_NOFILE, &limit);
#endif
}

long openFileLimit()
{
#ifdef Q_OS_UNIX
    struct rlimit limit = {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        return long(qMin<rlim_t>(limit.rlim_cur, rlim_t(LONG_MAX)));
#endif
    return -1;
}

} // namespace Orva
