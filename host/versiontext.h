// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef VERSIONTEXT_H
#define VERSIONTEXT_H

#include <QCoreApplication>
#include <QString>

namespace Orva {

// What the command-line programs print for --version: the program's name and
// version, then the copyright and the licence in the words of the GNU tools.
inline QString versionText()
{
    return QCoreApplication::applicationName() + QLatin1Char(' ')
            + QCoreApplication::applicationVersion()
            + QLatin1String("\nCopyright (C) 2026 The ORVA-Setup contributors\n"
                            "License GPL-3.0-or-later: GNU GPL version 3 or later"
                            " <https://gnu.org/licenses/gpl.html>.\n"
                            "This is free software: you are free to change and redistribute it.\n"
                            "There is NO WARRANTY, to the extent permitted by law.");
}

} // namespace Orva

#endif // VERSIONTEXT_H
