// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "exchangetext.h"

#include "orvaprotocol.h"

#include <QCoreApplication>

namespace Orva {

// The window's texts, in the window's context, so that every program that
// talks to a controller says the same in every language.
QString exchangeFailureText(ExchangeResult result)
{
    switch (result) {
    case ExchangeResult::WriteTimeout:
        return QCoreApplication::translate("orva", "Timeout writing data!");
    case ExchangeResult::ReadTimeout:
        return QCoreApplication::translate("orva", "Timeout reading data!");
    case ExchangeResult::Replied:
        break;
    }
    return QString();
}

QString lineLostText()
{
    return QCoreApplication::translate("orva", "the device was unplugged or the line was closed");
}

QString incompleteReplyText(int received)
{
    return QCoreApplication::translate("orva",
                                       "Configuration reply incomplete: %1 of %2 bytes received.")
            .arg(received)
            .arg(configReplySize);
}

} // namespace Orva
