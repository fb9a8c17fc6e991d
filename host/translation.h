// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef TRANSLATION_H
#define TRANSLATION_H

class QString;
class QTranslator;

namespace Orva {

// Loads the translation for `localeName` ("orva-" + the name, with the
// toolkit's suffix and fallback) from `directory`, unless the locale is an
// English one ("en_" prefix). True when a translation was loaded.
bool loadTranslation(QTranslator &translator, const QString &localeName, const QString &directory);

// Loads the translation for the system locale from lng/ beside the program
// and installs it into the application when there is one.
bool installTranslation(QTranslator &translator);

} // namespace Orva

#endif // TRANSLATION_H
