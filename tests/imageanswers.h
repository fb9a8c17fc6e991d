// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef IMAGEANSWERS_H
#define IMAGEANSWERS_H

#include <QStringList>

// What QImageReader answers about an image, one line per answer, so that two
// processes, one with the PNG plug-in and one without, can be compared line
// by line. Shared by tst_pngreader and its helper program imageanswers.

// The program's own images in the resources, sorted; the toolkit's are left out.
QStringList resourceImages();

// How the reader reaches the image: the three ways the toolkit picks a handler.
enum class ImageSource { FileName, NamedFormat, Buffer };
const QList<ImageSource> &imageSources();
QString imageSourceName(ImageSource source);

// Every answer of QImageReader for the image at path, read from source:
// queries before and after reading, the images read in turn, and the images
// read with scaling, clipping and the other reader settings.
QStringList imageAnswers(const QString &path, ImageSource source);

#endif // IMAGEANSWERS_H
