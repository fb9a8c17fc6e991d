// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef ICONFILE_H
#define ICONFILE_H

#include <QList>
#include <QString>

class QImage;

// The icon files the build tools read and write: Windows .ico files with
// uncompressed 32-bit pictures, and RGBA PNG files. On failure each function
// returns false and sets `error` to a message that names the file.
namespace IconFile {

// Every picture of an .ico file, in file order. Reading needs Qt's ICO image
// plugin, which comes with the Qt GUI library; no display is needed.
bool readIco(const QString &path, QList<QImage> *pictures, QString *error);

// An .ico file holding `pictures` in the given order, each as a 32-bit
// bitmap with alpha and its AND mask.
QByteArray encodeIco(const QList<QImage> &pictures);
bool writeIco(const QList<QImage> &pictures, const QString &path, QString *error);

// `picture` as an 8-bit RGBA PNG. The file appears whole or not at all, so a
// failed run leaves nothing half-written for the next build to take.
bool writePng(const QImage &picture, const QString &path, QString *error);

} // namespace IconFile

#endif // ICONFILE_H
