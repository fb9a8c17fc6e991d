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
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QMap>
#include <QSaveFile>
#include <QStringList>

#include <cstdio>

namespace {

void complain(const QString &message)
{
    std::fprintf(stderr, "orva-iconsplit: %s\n", qPrintable(message));
}

// Every square picture in the file, by edge length; the first of a size wins.
bool readPictures(const QString &path, QMap<int, QImage> *pictures)
{
    if (!QImageReader::supportedImageFormats().contains("ico")) {
        complain(QStringLiteral("this Qt has no ICO image plugin"));
        return false;
    }
    QImageReader reader(path, "ico");
    const int count = reader.imageCount();
    if (count <= 0) {
        complain(QStringLiteral("%1: not readable as an .ico file (%2)")
                         .arg(path, reader.errorString()));
        return false;
    }
    for (int i = 0; i < count; ++i) {
        QImage picture;
        if (!reader.jumpToImage(i) || !reader.read(&picture)) {
            complain(QStringLiteral("%1: picture %2 of %3: %4")
                             .arg(path)
                             .arg(i + 1)
                             .arg(count)
                             .arg(reader.errorString()));
            return false;
        }
        if (picture.width() == picture.height() && !pictures->contains(picture.width()))
            pictures->insert(picture.width(), picture);
    }
    return true;
}

bool writePng(const QImage &picture, const QString &path)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        complain(QStringLiteral("cannot create the directory of %1").arg(path));
        return false;
    }
    // A failed run leaves no half-written file for the next build to take.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        complain(QStringLiteral("%1: %2").arg(path, file.errorString()));
        return false;
    }
    QImageWriter writer(&file, "png");
    if (!writer.write(picture)) {
        complain(QStringLiteral("%1: %2").arg(path, writer.errorString()));
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        complain(QStringLiteral("%1: %2").arg(path, file.errorString()));
        return false;
    }
    return true;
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

    QMap<int, QImage> pictures;
    if (!readPictures(icoPath, &pictures))
        return 1;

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
        ok = writePng(pictures.value(size), path) && ok;
    }
    return ok ? 0 : 1;
}
