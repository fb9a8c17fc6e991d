// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "messages.h"

#include <cstdio>

namespace OrvaMqtt {

void printMessage(const QString &text)
{
    printLine(QLatin1String("orva-mqtt: ") + text);
}

void printLine(const QString &line)
{
    fprintf(stderr, "%s\n", qPrintable(line));
}

} // namespace OrvaMqtt
