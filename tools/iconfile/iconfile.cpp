// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "iconfile.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>

namespace IconFile {

namespace {

void put16(QByteArray &b, quint16 v)
{
    b.append(char(v & 0xff));
    b.append(char((v >> 8) & 0xff));
}

void put32(QByteArray &b, quint32 v)
{
    put16(b, quint16(v & 0xffff));
    put16(b, quint16(v >> 16));
}

// One icon picture as stored in an .ico file: a BITMAPINFOHEADER whose
// height counts the colour rows and the mask rows, the 32-bit BGRA rows from
// the bottom up, then the 1-bit AND mask, also bottom up, each row padded to
// four bytes. A mask bit is set where the picture is fully transparent.
QByteArray icoBitmap(const QImage &picture)
{
    const QImage img = picture.convertToFormat(QImage::Format_ARGB32);
    const int w = img.width();
    const int h = img.height();
    const int maskStride = ((w + 31) / 32) * 4;
    const quint32 colourBytes = quint32(w) * quint32(h) * 4u;
    const quint32 maskBytes = quint32(maskStride) * quint32(h);

    QByteArray b;
    b.reserve(int(40 + colourBytes + maskBytes));
    put32(b, 40); // biSize
    put32(b, quint32(w)); // biWidth
    put32(b, quint32(h * 2)); // biHeight: colour rows + mask rows
    put16(b, 1); // biPlanes
    put16(b, 32); // biBitCount
    put32(b, 0); // biCompression = BI_RGB
    put32(b, colourBytes + maskBytes); // biSizeImage
    put32(b, 0); // biXPelsPerMeter
    put32(b, 0); // biYPelsPerMeter
    put32(b, 0); // biClrUsed
    put32(b, 0); // biClrImportant

    for (int y = h - 1; y >= 0; --y) {
        const auto *row = reinterpret_cast<const QRgb *>(img.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            b.append(char(qBlue(row[x])));
            b.append(char(qGreen(row[x])));
            b.append(char(qRed(row[x])));
            b.append(char(qAlpha(row[x])));
        }
    }
    for (int y = h - 1; y >= 0; --y) {
        const auto *row = reinterpret_cast<const QRgb *>(img.constScanLine(y));
        QByteArray bits(maskStride, '\0');
        for (int x = 0; x < w; ++x) {
            if (qAlpha(row[x]) == 0)
                bits[x / 8] = char(bits[x / 8] | (0x80 >> (x % 8)));
        }
        b.append(bits);
    }
    return b;
}

bool commit(QSaveFile &file, QString *error)
{
    if (file.commit())
        return true;
    *error = QStringLiteral("%1: %2").arg(file.fileName(), file.errorString());
    return false;
}

bool openForWriting(QSaveFile &file, QString *error)
{
    if (!QDir().mkpath(QFileInfo(file.fileName()).absolutePath())) {
        *error = QStringLiteral("cannot create the directory of %1").arg(file.fileName());
        return false;
    }
    if (file.open(QIODevice::WriteOnly))
        return true;
    *error = QStringLiteral("%1: %2").arg(file.fileName(), file.errorString());
    return false;
}

} // namespace

bool readIco(const QString &path, QList<QImage> *pictures, QString *error)
{
    if (!QImageReader::supportedImageFormats().contains("ico")) {
        *error = QStringLiteral("this Qt has no ICO image plugin");
        return false;
    }
    QImageReader reader(path, "ico");
    const int count = reader.imageCount();
    if (count <= 0) {
        *error = QStringLiteral("%1: not readable as an .ico file (%2)")
                         .arg(path, reader.errorString());
        return false;
    }
    for (int i = 0; i < count; ++i) {
        QImage picture;
        if (!reader.jumpToImage(i) || !reader.read(&picture)) {
            *error = QStringLiteral("%1: picture %2 of %3: %4")
                             .arg(path)
                             .arg(i + 1)
                             .arg(count)
                             .arg(reader.errorString());
            return false;
        }
        pictures->append(picture);
    }
    return true;
}

QByteArray encodeIco(const QList<QImage> &pictures)
{
    QList<QByteArray> bitmaps;
    for (const QImage &picture : pictures)
        bitmaps.append(icoBitmap(picture));

    const auto count = quint16(pictures.size());
    QByteArray ico;
    put16(ico, 0); // reserved
    put16(ico, 1); // type: icon
    put16(ico, count); // number of pictures

    quint32 offset = 6u + 16u * count;
    for (int i = 0; i < pictures.size(); ++i) {
        const int w = pictures.at(i).width();
        const int h = pictures.at(i).height();
        ico.append(char(w >= 256 ? 0 : w)); // width, 0 meaning 256
        ico.append(char(h >= 256 ? 0 : h)); // height
        ico.append(char(0)); // no palette
        ico.append(char(0)); // reserved
        put16(ico, 1); // colour planes
        put16(ico, 32); // bits per pixel
        put32(ico, quint32(bitmaps.at(i).size()));
        put32(ico, offset);
        offset += quint32(bitmaps.at(i).size());
    }
    for (const QByteArray &bitmap : qAsConst(bitmaps))
        ico.append(bitmap);
    return ico;
}

bool writeIco(const QList<QImage> &pictures, const QString &path, QString *error)
{
    QSaveFile file(path);
    if (!openForWriting(file, error))
        return false;
    file.write(encodeIco(pictures));
    return commit(file, error);
}

bool writePng(const QImage &picture, const QString &path, QString *error)
{
    QSaveFile file(path);
    if (!openForWriting(file, error))
        return false;
    // Straight (not premultiplied) 8-bit ARGB is stored as an RGBA PNG.
    QImageWriter writer(&file, "png");
    if (!writer.write(picture.convertToFormat(QImage::Format_ARGB32))) {
        *error = QStringLiteral("%1: %2").arg(path, writer.errorString());
        file.cancelWriting();
        return false;
    }
    return commit(file, error);
}

} // namespace IconFile
