// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "pngreader.h"

#include <QColor>
#include <QImage>
#include <QImageReader>
#include <QScopedValueRollback>

namespace {

// True while a PngReader picks its decoder: the plug-in stands aside then, so
// the pick falls to the built-in one.
thread_local bool standingAside = false;

bool isPng(QIODevice *device)
{
    return device && device->isReadable() && device->peek(8) == QByteArray("\x89PNG\r\n\x1a\n", 8);
}

// The texts as the decoder gives them, "key: value" pairs, rebuilt from what
// the inner reader parsed; the outer reader parses them back to the same.
QString description(const QImageReader &reader)
{
    QStringList pairs;
    for (const QString &key : reader.textKeys())
        pairs << key + QLatin1String(": ") + reader.text(key);
    return pairs.join(QLatin1String("\n\n"));
}

// Hands every call to a reader of its own on the built-in decoder, so that it
// answers as that decoder would. That reader leaves alone what the decoder
// does not do itself (scaling, clipping, the image's transformation): the
// reader that asked this handler does it, once, as it would for the decoder.
class PngReader : public QImageIOHandler
{
public:
    explicit PngReader(QIODevice *device)
    {
        setDevice(device);
        m_builtIn.setDevice(device);
        m_builtIn.setFormat("png");
        m_builtIn.setAutoDetectImageFormat(false);
        m_builtIn.setAutoTransform(false);
    }

    bool canRead() const override
    {
        // The toolkit asks this while it still holds its plug-in lock, where
        // our reader cannot pick its decoder yet; a fresh decoder only looks
        // at the signature.
        if (!(m_decoderPicked ? m_builtIn.canRead() : isPng(device())))
            return false;
        setFormat("png");
        return true;
    }

    bool read(QImage *image) override { return builtIn().read(image); }

    bool supportsOption(ImageOption option) const override
    {
        return builtIn().supportsOption(option);
    }

    // What QImageReader asks, and the settings it passes on, read back. The
    // other options are for writing; Qt 6 readers no longer reach the gamma.
    QVariant option(ImageOption option) const override
    {
        switch (option) {
        case Size:
            return builtIn().size();
        case ImageFormat:
            return builtIn().imageFormat();
        case Description:
            return description(builtIn());
        case Animation:
            return builtIn().supportsAnimation();
        case ImageTransformation:
            return int(builtIn().transformation());
        case BackgroundColor:
            return builtIn().backgroundColor();
        case SubType:
            return builtIn().subType();
        case SupportedSubTypes:
            return QVariant::fromValue(builtIn().supportedSubTypes());
        case ScaledSize:
            return builtIn().scaledSize();
        case ClipRect:
            return builtIn().clipRect();
        case ScaledClipRect:
            return builtIn().scaledClipRect();
        case Quality:
            return builtIn().quality();
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
        case Gamma:
            QT_WARNING_PUSH
            QT_WARNING_DISABLE_DEPRECATED
            return builtIn().gamma();
            QT_WARNING_POP
#endif
        default:
            return QVariant();
        }
    }

    void setOption(ImageOption option, const QVariant &value) override
    {
        switch (option) {
        case ScaledSize:
            builtIn().setScaledSize(value.toSize());
            break;
        case ClipRect:
            builtIn().setClipRect(value.toRect());
            break;
        case ScaledClipRect:
            builtIn().setScaledClipRect(value.toRect());
            break;
        case Quality:
            builtIn().setQuality(value.toInt());
            break;
        case BackgroundColor:
            builtIn().setBackgroundColor(value.value<QColor>());
            break;
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
        case Gamma:
            QT_WARNING_PUSH
            QT_WARNING_DISABLE_DEPRECATED
            builtIn().setGamma(value.toFloat());
            QT_WARNING_POP
            break;
#endif
        default:
            break;
        }
    }

    int imageCount() const override
    {
        return builtIn().imageCount();
    }
    int loopCount() const override
    {
        return builtIn().loopCount();
    }
    int nextImageDelay() const override
    {
        return builtIn().nextImageDelay();
    }
    int currentImageNumber() const override
    {
        return builtIn().currentImageNumber();
    }
    QRect currentImageRect() const override
    {
        return builtIn().currentImageRect();
    }
    bool jumpToNextImage() override
    {
        return builtIn().jumpToNextImage();
    }
    bool jumpToImage(int imageNumber) override
    {
        return builtIn().jumpToImage(imageNumber);
    }

private:
    // The reader picks its decoder on its first question. That must come
    // while this plug-in stands aside, and not while the toolkit picks this
    // handler: it holds its plug-in lock then.
    QImageReader &builtIn() const
    {
        if (!m_decoderPicked) {
            const QScopedValueRollback<bool> standAside(standingAside, true);
            m_builtIn.supportsOption(Size);
            m_decoderPicked = true;
        }
        return m_builtIn;
    }

    mutable QImageReader m_builtIn;
    mutable bool m_decoderPicked = false;
};

} // namespace

QImageIOPlugin::Capabilities PngReaderPlugin::capabilities(QIODevice *device,
                                                           const QByteArray &format) const
{
    if (standingAside)
        return {};
    if (format == "png" || (format.isEmpty() && isPng(device)))
        return CanRead;
    return {};
}

QImageIOHandler *PngReaderPlugin::create(QIODevice *device, const QByteArray &format) const
{
    auto *handler = new PngReader(device);
    handler->setFormat(format);
    return handler;
}
