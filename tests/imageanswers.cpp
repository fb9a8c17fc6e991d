// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "imageanswers.h"

#include <QBuffer>
#include <QColor>
#include <QColorSpace>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

#include <functional>

namespace {

// Turns what QImageReader says and gives for an image into "key: value" lines of plain text.
// imageAnswers() first takes one reader through queries, reads and jumps, where each step starts
// from the state the earlier ones left, then does a single read on a fresh reader for each entry
// of settings. Reading sets up the reader for the wanted source, and Answers gathers the lines in
// call order, so the order of calls is part of the result. Values become text through str() and
// quoted(), or a hash where they are bulky.
const struct
{
    QImageIOHandler::ImageOption option;
    const char *name;
} imageOptions[] = {
    { QImageIOHandler::Size, "Size" },
    { QImageIOHandler::ClipRect, "ClipRect" },
    { QImageIOHandler::Description, "Description" },
    { QImageIOHandler::ScaledClipRect, "ScaledClipRect" },
    { QImageIOHandler::ScaledSize, "ScaledSize" },
    { QImageIOHandler::CompressionRatio, "CompressionRatio" },
    { QImageIOHandler::Gamma, "Gamma" },
    { QImageIOHandler::Quality, "Quality" },
    { QImageIOHandler::Name, "Name" },
    { QImageIOHandler::SubType, "SubType" },
    { QImageIOHandler::IncrementalReading, "IncrementalReading" },
    { QImageIOHandler::Endianness, "Endianness" },
    { QImageIOHandler::Animation, "Animation" },
    { QImageIOHandler::BackgroundColor, "BackgroundColor" },
    { QImageIOHandler::ImageFormat, "ImageFormat" },
    { QImageIOHandler::SupportedSubTypes, "SupportedSubTypes" },
    { QImageIOHandler::OptimizedWrite, "OptimizedWrite" },
    { QImageIOHandler::ProgressiveScanWrite, "ProgressiveScanWrite" },
    { QImageIOHandler::ImageTransformation, "ImageTransformation" },
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    { QImageIOHandler::TransformedByDefault, "TransformedByDefault" },
#endif
};

// Texts may hold anything; one answer stays on one line.
QString quoted(const QString &text)
{
    // A line feed becomes \x0a and a quote \". The backslash is escaped as well, or a text holding
    // the four characters \x0a would look the same as a real line feed.
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('"'))
            out += QLatin1Char('\\') + c;
        else if (c.unicode() < 0x20)
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out + QLatin1Char('"');
}

QString str(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString str(const QSize &size)
{
    // The default QSize prints as -1x-1, so an unknown size still gives a line and differs from
    // the 0x0 of a null image.
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

QString str(const QRect &rect)
{
    // QRect(2, 3, 9, 5) becomes "2,3 9x5": the corner, then width and height instead of the second
    // corner.
    return QStringLiteral("%1,%2 %3").arg(rect.x()).arg(rect.y()).arg(str(rect.size()));
}

QString str(const QByteArray &bytes)
{
    // A null and an empty array both print as "".
    return quoted(QString::fromLatin1(bytes));
}

QString md5(const QByteArray &bytes)
{
    // Shortens bytes of any length to 32 hex digits; no bytes at all still give a hash, not an
    // empty text.
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// Pixels compared as ARGB32, so a palette or a format of its own cannot hide
// a difference; the format itself is an answer of its own.
QString pixelHash(const QImage &image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    QCryptographicHash hash(QCryptographicHash::Md5);
    // An ARGB32 pixel takes 4 bytes, so width * 4 covers the row. fromRawData() does not copy,
    // which is fine because argb outlives the call. The dimensions are not hashed: 2x3 and 3x2
    // images with the same bytes give the same result, and only the size line of describe() tells
    // them apart.
    for (int y = 0; y < argb.height(); ++y)
        hash.addData(QByteArray::fromRawData(reinterpret_cast<const char *>(argb.constScanLine(y)),
                                             argb.width() * 4));
    return QString::fromLatin1(hash.result().toHex());
}

#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
// Qt 5 still lets the reader reach the decoder's gamma (Qt 6 has colour spaces).
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
QString gamma(const QImageReader &reader)
{
    // QString::number() keeps six significant digits, so 1.7f prints as 1.7 and not with the tail
    // it gets when widened to double.
    return QString::number(double(reader.gamma()));
}

void setGamma(QImageReader &reader, float gamma)
{
    reader.setGamma(gamma);
}
// Deprecation warnings are off only around the two wrappers, so code below must call gamma() and
// setGamma() instead of the reader's own functions.
QT_WARNING_POP
#endif

class Answers
{
public:
    // Nothing is escaped here: text that may hold a line break has to go through quoted() before
    // it is passed in, or one answer would spread over two lines.
    void add(const QString &key, const QString &value)
    {
        m_lines << key + QStringLiteral(": ") + value;
    }

    // Runs twice on the same reader, before and after the reads; the prefix keeps the two sets of
    // keys apart. Two lists match line by line only if the queries come in the same order, so a
    // new one has to be added for both sides.
    void queries(const QString &prefix, QImageReader &reader)
    {
        add(prefix + "canRead", str(reader.canRead()));
        add(prefix + "format", str(reader.format()));
        add(prefix + "size", str(reader.size()));
        add(prefix + "imageFormat", QString::number(reader.imageFormat()));
        // An image without texts gives just the line textKeys: "" and no text lines.
        const QStringList keys = reader.textKeys();
        add(prefix + "textKeys", quoted(keys.join(QLatin1Char(','))));
        for (const QString &key : keys)
            add(prefix + "text " + quoted(key), quoted(reader.text(key)));
        for (const auto &option : imageOptions)
            add(prefix + "supportsOption " + option.name,
                str(reader.supportsOption(option.option)));
        add(prefix + "imageCount", QString::number(reader.imageCount()));
        add(prefix + "loopCount", QString::number(reader.loopCount()));
        add(prefix + "nextImageDelay", QString::number(reader.nextImageDelay()));
        add(prefix + "currentImageNumber", QString::number(reader.currentImageNumber()));
        add(prefix + "currentImageRect", str(reader.currentImageRect()));
        add(prefix + "quality", QString::number(reader.quality()));
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
        // This line exists only in Qt 5 builds, so lists from different major versions of Qt do
        // not line up.
        add(prefix + "gamma", gamma(reader));
#endif
        add(prefix + "transformation", QString::number(int(reader.transformation())));
        add(prefix + "autoTransform", str(reader.autoTransform()));
        add(prefix + "supportsAnimation", str(reader.supportsAnimation()));
        // HexArgb puts alpha first: QColor(10, 200, 30) gives #ff0ac81e.
        add(prefix + "backgroundColor", reader.backgroundColor().name(QColor::HexArgb));
        add(prefix + "subType", str(reader.subType()));
        // The names keep the order in which the reader lists them, so a different order counts as
        // a different answer.
        QStringList subTypes;
        for (const QByteArray &subType : reader.supportedSubTypes())
            subTypes << QString::fromLatin1(subType);
        add(prefix + "supportedSubTypes", quoted(subTypes.join(QLatin1Char(','))));
    }

    void read(const QString &prefix, QImageReader &reader)
    {
        // Starts out null for each read, so pixels of an earlier image cannot show up in the
        // answers of a later one.
        QImage image;
        const bool ok = reader.read(&image);
        add(prefix + "read", str(ok));
        // The error lines are written only on failure, when the reader's error belongs to this
        // read.
        if (!ok) {
            add(prefix + "error", QString::number(reader.error()));
            add(prefix + "errorString", quoted(reader.errorString()));
        }
        describe(prefix + "image ", image);
    }

    void describe(const QString &prefix, const QImage &image)
    {
        add(prefix + "format", QString::number(image.format()));
        add(prefix + "size", str(image.size()));
        // A null image ends here with two lines, format 0 and size 0x0; it has no pixels or texts
        // to describe.
        if (image.isNull())
            return;
        add(prefix + "devicePixelRatio", QString::number(image.devicePixelRatio()));
        add(prefix + "dotsPerMeter",
            QStringLiteral("%1 %2").arg(image.dotsPerMeterX()).arg(image.dotsPerMeterY()));
        add(prefix + "offset",
            QStringLiteral("%1,%2").arg(image.offset().x()).arg(image.offset().y()));
        for (const QString &key : image.textKeys())
            add(prefix + "text " + quoted(key), quoted(image.text(key)));
        // The profile is binary and can be long, so its hash stands in for it. An image without a
        // colour space gives the hash of no bytes.
        add(prefix + "colorSpace", md5(image.colorSpace().iccProfile()));
        add(prefix + "pixels", pixelHash(image));
    }

    const QStringList &lines() const
    {
        return m_lines;
    }

private:
    QStringList m_lines;
};

// A reader on the image as source says, with the device it may need.
struct Reading
{
    Reading(const QString &path, ImageSource source)
    {
        // With FileName the reader picks the handler itself, NamedFormat also tells it the format,
        // and Buffer leaves it only the bytes, without a name.
        switch (source) {
        case ImageSource::FileName:
            reader.setFileName(path);
            break;
        case ImageSource::NamedFormat:
            reader.setFileName(path);
            // The text after the last dot is the format: ":/icons/a.png" gives "png".
            reader.setFormat(QFileInfo(path).suffix().toLatin1());
            break;
        case ImageSource::Buffer:
            // This case has to stay last: a label after it would jump past the initialisation of
            // file, which C++ does not allow. A file that does not open leaves the buffer empty,
            // and the reader's failure then becomes the answer.
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                buffer.setData(file.readAll());
            // The data is set first because QBuffer takes no new data while open, and the reader
            // opens a closed device itself. The reader does not own the buffer.
            reader.setDevice(&buffer);
            break;
        }
    }

    // Declared before the reader so that it is destroyed after it; the reader holds a pointer to
    // it.
    QBuffer buffer;
    QImageReader reader;
};

// Reader settings that change what read() gives, each tried on a fresh reader.
const struct
{
    // Becomes the prefix of the answer lines, so two entries need different names.
    const char *name;
    // Called once, before the only read() of that reader.
    std::function<void(QImageReader &)> apply;
} settings[] = {
    { "scaled", [](QImageReader &r) { r.setScaledSize(QSize(10, 7)); } },
    { "clipped", [](QImageReader &r) { r.setClipRect(QRect(2, 3, 9, 5)); } },
    { "clipped and scaled",
      [](QImageReader &r) {
          // A 12x10 clip scaled to 6x5 is exactly half in both directions.
          r.setClipRect(QRect(1, 1, 12, 10));
          r.setScaledSize(QSize(6, 5));
      } },
    { "scaled and scaled clip",
      [](QImageReader &r) {
          // The scaled clip counts in pixels of the scaled image: columns 2 to 19 and rows 2 to 11
          // lie inside 24x20.
          r.setScaledSize(QSize(24, 20));
          r.setScaledClipRect(QRect(2, 2, 18, 10));
      } },
    { "clipped, scaled and scaled clip",
      [](QImageReader &r) {
          // The 14x12 clip is halved to 7x6, and of that columns 1 to 5 and rows 1 to 4 are kept.
          r.setClipRect(QRect(0, 2, 14, 12));
          r.setScaledSize(QSize(7, 6));
          r.setScaledClipRect(QRect(1, 1, 5, 4));
      } },
    { "transformed", [](QImageReader &r) { r.setAutoTransform(true); } },
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    { "gamma", [](QImageReader &r) { setGamma(r, 1.7f); } },
#endif
    { "quality", [](QImageReader &r) { r.setQuality(10); } },
    { "background", [](QImageReader &r) { r.setBackgroundColor(QColor(10, 200, 30)); } },
    { "image 1", [](QImageReader &r) { r.jumpToImage(1); } },
};

} // namespace

QStringList resourceImages()
{
    // Takes the files of the whole resource tree without looking at their type; only the toolkit's
    // folder is skipped.
    QStringList images;
    QDirIterator it(QStringLiteral(":/"), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!path.startsWith(QLatin1String(":/qt-project.org/")))
            images << path;
    }
    // The order of a directory iterator is not specified, and two processes have to list the
    // images in the same order to be compared.
    images.sort();
    return images;
}

const QList<ImageSource> &imageSources()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. A new ImageSource has to be added here too, or loops over this list pass it by.
    static const QList<ImageSource> sources
            = { ImageSource::FileName, ImageSource::NamedFormat, ImageSource::Buffer };
    return sources;
}

QString imageSourceName(ImageSource source)
{
    switch (source) {
    case ImageSource::FileName:
        return QStringLiteral("file name");
    case ImageSource::NamedFormat:
        return QStringLiteral("named format");
    case ImageSource::Buffer:
        return QStringLiteral("buffer");
    }
    // Reached only with a value outside the enumerators. Without a default label the compiler can
    // warn when a new one is not handled above.
    return QString();
}

QStringList imageAnswers(const QString &path, ImageSource source)
{
    Answers answers;
    {
        // The inner block ends this reader before the settings are tried on readers of their own.
        Reading reading(path, source);
        QImageReader &reader = reading.reader;
        answers.queries(QString(), reader);
        // Every image in turn, then once more past the last.
        const int count = qBound(1, reader.imageCount(), 16);
        // With 3 images this reads 0 to 3, four times. An imageCount() of 0 or less counts as 1
        // and gives two reads; 40 is cut to 16 and gives 17.
        for (int i = 0; i <= count; ++i) {
            const QString prefix = QStringLiteral("read %1: ").arg(i);
            answers.read(prefix, reader);
            // Recorded after each read, also a failed one, to show where the reader then stands.
            answers.add(prefix + "currentImageNumber",
                        QString::number(reader.currentImageNumber()));
            answers.add(prefix + "currentImageRect", str(reader.currentImageRect()));
            answers.add(prefix + "nextImageDelay", QString::number(reader.nextImageDelay()));
        }
        answers.queries(QStringLiteral("after reading: "), reader);
        // The read after each jump takes place whatever the jump returned, so a refused jump also
        // shows what the reader gives next.
        answers.add(QStringLiteral("jumpToImage 0"), str(reader.jumpToImage(0)));
        answers.read(QStringLiteral("after jumpToImage 0: "), reader);
        answers.add(QStringLiteral("jumpToNextImage"), str(reader.jumpToNextImage()));
        answers.read(QStringLiteral("after jumpToNextImage: "), reader);
    }
    for (const auto &setting : settings) {
        // A new reader for each setting, so that neither an earlier setting nor an earlier read
        // affects the answers.
        Reading reading(path, source);
        setting.apply(reading.reader);
        answers.read(QString::fromLatin1(setting.name) + QStringLiteral(": "), reading.reader);
    }
    // lines() refers to a member of the local object; returning by value copies the list before
    // that object goes away.
    return answers.lines();
}
