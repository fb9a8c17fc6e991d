// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef UNIXSIGNALS_H
#define UNIXSIGNALS_H

#include <initializer_list>

class QCoreApplication;

namespace Orva {

// Makes each of `caught` end `app`'s event loop with exit code 0, so the
// program cleans up on its way out instead of dying where it stands. The
// handler only writes a byte to a socket pair that the event loop watches,
// as the toolkit's documentation recommends for signals. Also ignores
// SIGPIPE: a reader gone away is an error to report, not a reason to die.
// False when the socket pair cannot be made.
bool exitOnSignals(QCoreApplication *app, std::initializer_list<int> caught);

} // namespace Orva

#endif // UNIXSIGNALS_H
