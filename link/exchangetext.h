// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef EXCHANGETEXT_H
#define EXCHANGETEXT_H

#include "orvalink.h"

#include <QString>

namespace Orva {

// What the log says of an exchange that failed: "Timeout writing data!" or
// "Timeout reading data!", in the user's language. Empty for a reply.
QString exchangeFailureText(ExchangeResult result);

// Why a port that isLineLost() failed. The toolkit's own text there is
// whatever system error came last, often "Unknown error".
QString lineLostText();

// What the log says of a GET_CFG reply of `received` bytes, too short to
// carry the record.
QString incompleteReplyText(int received);

} // namespace Orva

#endif // EXCHANGETEXT_H
