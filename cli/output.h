// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef ORVACLI_OUTPUT_H
#define ORVACLI_OUTPUT_H

#include "orvaprotocol.h"
#include "serialports.h"

#include <QByteArray>
#include <QString>

// What orva-cli prints on standard output.
namespace OrvaCli {

// One "label: value" line per field and one for the reply's status byte,
// labels and program names in the user's language.
QString configText(const Orva::Config &config, int status);

// One line per port: name, system location, manufacturer, aligned in
// columns; FTDI adapters are marked with "*" and explained below the list.
QString portsText(const Orva::SerialPortList &ports);

} // namespace OrvaCli

#endif // ORVACLI_OUTPUT_H
