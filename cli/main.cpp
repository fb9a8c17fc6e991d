// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

// orva-cli: reads and changes the configuration of an ORVA LED controller from
// the command line, with the same exchange on the port as the ORVA-Setup window.

#include "cli.h"
#include "translation.h"

#include <QCoreApplication>
#include <QTranslator>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orva-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ORVA_VERSION));
    QTranslator translator;
    installTranslation(translator);
    Cli cli;
    return cli.exec(QCoreApplication::arguments());
}
