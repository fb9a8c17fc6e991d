// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

// orva-iconsplit: writes the pictures of an .ico file as separate PNG files,
// laid out the way an icon theme wants them.
//
// Usage: orva-iconsplit ICO-FILE OUTPUT-DIRECTORY NAME SIZE...
//
// For each SIZE writes OUTPUT-DIRECTORY/<SIZE>x<SIZE>/apps/NAME.png from the
// square picture of that size in ICO-FILE. Fails when the file cannot be read
// or lacks one of the sizes, so a change to the artwork cannot silently drop
// an icon from the package. Reading .ico files needs Qt's ICO image plugin,
// which comes with the Qt GUI library; no display is needed.

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QMap>
#include <QStringList>

#include <cstdio>

#include "iconfile.h"

namespace {

void complain(const QString &message)
{
    std::fprintf(stderr, "orva-iconsplit: %s\n", qPrintable(message));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 5) {
        std::fprintf(stderr, "usage: orva-iconsplit ICO-FILE OUTPUT-DIRECTORY NAME SIZE...\n");
        return 2;
    }
    const QString &icoPath = args.at(1);
    const QDir outDir(args.at(2));
    const QString &name = args.at(3);

    QList<int> sizes;
    for (int i = 4; i < args.size(); ++i) {
        bool ok = false;
        const int size = args.at(i).toInt(&ok);
        if (!ok || size <= 0) {
            complain(QStringLiteral("not a size: \"%1\"").arg(args.at(i)));
            return 2;
        }
        sizes.append(size);
    }

    QList<QImage> all;
    QString error;
    if (!IconFile::readIco(icoPath, &all, &error)) {
        complain(error);
        return 1;
    }
    // Every square picture by edge length; the first of a size wins.
    QMap<int, QImage> pictures;
    for (const QImage &picture : qAsConst(all)) {
        if (picture.width() == picture.height() && !pictures.contains(picture.width()))
            pictures.insert(picture.width(), picture);
    }

    bool ok = true;
    for (const int size : sizes) {
        if (!pictures.contains(size)) {
            QStringList present;
            for (const int have : pictures.keys())
                present.append(QString::number(have));
            complain(QStringLiteral("%1 has no %2 x %2 picture (it has %3)")
                             .arg(icoPath)
                             .arg(size)
                             .arg(present.join(QLatin1String(", "))));
            ok = false;
            continue;
        }
        const QString path
                = outDir.filePath(QStringLiteral("%1x%1/apps/%2.png").arg(size).arg(name));
        if (!IconFile::writePng(pictures.value(size), path, &error)) {
            complain(error);
            ok = false;
        }
    }
    return ok ? 0 : 1;
}
