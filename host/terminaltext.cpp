// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "terminaltext.h"

#include <cstdio>

namespace Orva {

namespace {

constexpr int maxLineLength = 1000;

// Anything that could end a line, move the cursor or reorder text on a
// terminal or in the journal.
bool isControl(QChar c)
{
    switch (c.category()) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

void appendEscaped(QString *text, QChar c)
{
    if (isControl(c))
        *text += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    else
        *text += c;
}

} // namespace

QString escapedLine(const QString &line)
{
    QString text;
    for (const QChar c : line.left(maxLineLength))
        appendEscaped(&text, c);
    if (line.size() > maxLineLength)
        text += QStringLiteral("...");
    return text;
}

void printLine(const QString &line)
{
    fprintf(stderr, "%s\n", qPrintable(escapedLine(line)));
}

QString quoted(const QString &value, int maximum)
{
    QString text = QStringLiteral("\"");
    for (const QChar c : value.left(maximum)) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            text += QLatin1Char('\\');
        appendEscaped(&text, c);
    }
    text += QLatin1Char('"');
    if (value.size() > maximum)
        text += TerminalText::tr("... (%n characters)", nullptr, int(value.size()));
    return text;
}

} // namespace Orva
