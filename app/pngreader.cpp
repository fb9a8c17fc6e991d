// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "pngreader.h"

#include <QImage>
#include <QImageReader>
#include <QScopedValueRollback>

namespace {

// True while the built-in decoder is at work: the plug-in stands aside then.
thread_local bool decoding = false;

bool isPng(QIODevice *device)
{
    return device && device->isReadable() && device->peek(8) == QByteArray("\x89PNG\r\n\x1a\n", 8);
}

class PngReader : public QImageIOHandler
{
public:
    bool canRead() const override
    {
        if (!isPng(device()))
            return false;
        setFormat("png");
        return true;
    }

    bool read(QImage *image) override
    {
        // Named and not guessed, with this plug-in standing aside, the format
        // goes straight to the built-in decoder.
        const QScopedValueRollback<bool> standAside(decoding, true);
        QImageReader reader(device(), "png");
        reader.setAutoDetectImageFormat(false);
        return reader.read(image);
    }
};

} // namespace

QImageIOPlugin::Capabilities PngReaderPlugin::capabilities(QIODevice *device,
                                                           const QByteArray &format) const
{
    if (decoding)
        return {};
    if (format == "png" || (format.isEmpty() && isPng(device)))
        return CanRead;
    return {};
}

QImageIOHandler *PngReaderPlugin::create(QIODevice *device, const QByteArray &format) const
{
    auto *handler = new PngReader;
    handler->setDevice(device);
    handler->setFormat(format);
    return handler;
}
