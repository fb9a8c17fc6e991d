// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "translation.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>

namespace Orva {

// Looks up a translation file by locale name and hands the translator to the application only
// after a successful load, so false means the source texts stay.
bool loadTranslation(QTranslator &translator, const QString &localeName, const QString &directory)
{
    if (localeName.startsWith(QLatin1String("en_")))
        return false;
    // Null delimiters and suffix select Qt's defaults: "de_AT" tries orva-de_AT.qm before
    // orva-de.qm.
    return translator.load(QLatin1String("orva-") + localeName, directory, QString(), QString());
}

bool installTranslation(QTranslator &translator)
{
    if (!loadTranslation(translator, QLocale::system().name(),
                         QCoreApplication::applicationDirPath() + QLatin1String("/lng")))
        return false;
    // Qt keeps only the pointer, so the caller's translator must live as long as its texts are
    // needed.
    QCoreApplication::installTranslator(&translator);
    return true;
}

} // namespace Orva
