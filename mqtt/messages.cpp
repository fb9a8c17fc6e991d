// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "messages.h"

namespace OrvaMqtt {

void printMessage(const QString &text)
{
    printLine(QLatin1String("orva-mqtt: ") + text);
}

} // namespace OrvaMqtt
