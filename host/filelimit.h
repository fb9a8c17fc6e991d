// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef FILELIMIT_H
#define FILELIMIT_H

namespace Orva {

// Raises this process's soft limit of open files to its hard limit when it
// is lower. Every port takes two descriptors, the device and its lock file,
// so the soft limit of 1024 that programs are commonly started with ends a
// fleet at about 500 ports, while the hard limit allows far more. Nothing is
// changed when the two are equal, as orva-mqtt's service sets them.
void raiseOpenFileLimit();

// The soft limit of open files; -1 when there is none or it is not known.
long openFileLimit();

} // namespace Orva

#endif // FILELIMIT_H
