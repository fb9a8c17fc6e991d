// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "output.h"

#include "cli.h"
#include "assignments.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

using namespace Orva;

namespace OrvaCli {

namespace {

// Lays out the text for a configuration and for the list of serial ports. configText() and
// portsText() each build rows of cells and hand them to columns(), which measures all rows before
// it pads any. configText() puts this translated word beside a program or colour order number that
// has no name.
QString unknownText()
{
    return Cli::tr("unknown");
}

// Rows of cells, each column as wide as its widest cell; no trailing blanks.
QString columns(const QList<QStringList> &rows, const QString &separator)
{
    QList<int> widths;
    for (const QStringList &row : rows) {
        for (int i = 0; i < row.size(); ++i) {
            // The list of widths grows with the longest row so far, so rows may differ in their
            // number of cells.
            if (i == widths.size())
                widths.append(0);
            widths[i] = qMax(widths[i], row[i].size());
        }
    }
    QString text;
    for (const QStringList &row : rows) {
        QString line;
        for (int i = 0; i < row.size(); ++i)
            line += (i > 0 ? separator : QString()) + row[i].leftJustified(widths[i]);
        // Runs on the finished line, so it removes the padding of the last cell and, if that cell
        // is empty, the separator before it too.
        while (line.endsWith(QLatin1Char(' ')))
            line.chop(1);
        text += line + QLatin1Char('\n');
    }
    return text;
}

} // namespace

QString configText(const Orva::Config &config, int status)
{
    // The colon is added outside the translated text, so translations hold the bare label.
    const auto label = [](const QString &text) { return text + QLatin1Char(':'); };
    const char *program = programName(config.program);
    const char *order = colorOrderName(config.colorOrder);
    // A program shows its number and its name, but a colour order with a name shows the name
    // alone; its number appears only when no name stands for it.
    const QList<QStringList> rows = {
        { label(Cli::tr("standalone program")),
          QStringLiteral("%1 (%2)")
                  .arg(config.program)
                  .arg(program ? translatedProgramName(program) : unknownText()) },
        { label(Cli::tr("fixed color")), colorText(config) },
        { label(Cli::tr("led color order")),
          order ? QString::fromLatin1(order)
                : QStringLiteral("%1 (%2)").arg(config.colorOrder).arg(unknownText()) },
        { label(Cli::tr("brightness")), QString::number(config.brightness) },
        { label(Cli::tr("effect speed")), QString::number(config.speed) },
        { label(Cli::tr("leds per channel")), QString::number(config.leds) },
        { label(Cli::tr("reply status")), Orva::hexText(QByteArray(1, char(status))) },
    };
    return columns(rows, QStringLiteral(" "));
}

QString portsText(const SerialPortList &ports)
{
    QList<QStringList> rows;
    // Remembers whether any row got a "*", so the footnote appears only when there is a mark to
    // explain. An empty list gives an empty string.
    bool marked = false;
    for (const Orva::SerialPortEntry &port : ports) {
        const bool preferred = isPreferredPort(port);
        marked = marked || preferred;
        // The mark is a column of its own, which keeps the names aligned whether or not a port is
        // marked.
        rows.append({ preferred ? QStringLiteral("*") : QStringLiteral(" "), port.name,
                      port.systemLocation, port.manufacturer });
    }
    QString text = columns(rows, QStringLiteral("  "));
    if (marked) {
        text += QLatin1Char('\n') + Cli::tr("* FTDI adapter (ORVA-Setup preselects such a port)")
                + QLatin1Char('\n');
    }
    return text;
}

} // namespace OrvaCli
