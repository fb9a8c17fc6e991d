// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "pngreader.h"

#include <QImage>
#include <QImageReader>

namespace {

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
        // Named and not guessed, the format goes straight to the built-in decoder.
        QImageReader reader(device(), "png");
        reader.setAutoDetectImageFormat(false);
        return reader.read(image);
    }
};

} // namespace

QImageIOPlugin::Capabilities PngReaderPlugin::capabilities(QIODevice *device,
                                                           const QByteArray &format) const
{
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
