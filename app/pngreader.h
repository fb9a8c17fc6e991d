// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef PNGREADER_H
#define PNGREADER_H

#include <QImageIOPlugin>

// Reads PNG images with the toolkit's built-in decoder and answers every
// question (size, texts, options, ...) as that decoder does. Without a
// plug-in that claims "png", the toolkit loads every image-format plug-in
// installed (TIFF, WebP, MNG, ...) to ask each whether it reads PNG, before it
// falls back to its own decoder; the window's five pictures would pull them
// all in at start-up. Compiled in as a static plug-in.
class PngReaderPlugin : public QImageIOPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "pngreader.json")

public:
    Capabilities capabilities(QIODevice *device, const QByteArray &format) const override;
    QImageIOHandler *create(QIODevice *device, const QByteArray &format) const override;
};

#endif // PNGREADER_H
