// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef TERMINALTEXT_H
#define TERMINALTEXT_H

#include <QCoreApplication>
#include <QString>

// What the command-line programs print on standard error. Much of it
// carries text from outside (topics, keys, values, paths, file contents),
// which must neither end the line nor move the cursor on a terminal or in
// the journal.
namespace Orva {

// The translation context, "TerminalText", of the texts below.
class TerminalText
{
    Q_DECLARE_TR_FUNCTIONS(TerminalText)
};

// `line` with control characters escaped as \uXXXX and cut after 1000
// characters, so that it stays one line.
QString escapedLine(const QString &line);

// Prints escapedLine(line) on standard error: one call prints one line.
void printLine(const QString &line);

// `value` in double quotes for a message: escaped as printLine() does, a
// double quote and a backslash too, and cut after `maximum` characters.
QString quoted(const QString &value, int maximum = 64);

} // namespace Orva

#endif // TERMINALTEXT_H
