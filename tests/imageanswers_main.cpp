// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

// imageanswers: prints what QImageReader answers about every image in the
// resources, in a process that has only the toolkit's own image handlers.
// tst_pngreader compares the answers with those of a process that has the
// program's PNG plug-in.

#include <QCoreApplication>
#include <QPluginLoader>

#include <cstdio>

#include "imageanswers.h"

int main(int argc, char *argv[])
{
    // As in a QTest program: images without a resolution of their own get 96 dpi.
    QCoreApplication::setAttribute(Qt::AA_Use96Dpi);
    QCoreApplication app(argc, argv);
    // Answers given through a compiled-in plug-in would compare it with itself.
    if (!QPluginLoader::staticInstances().isEmpty()) {
        std::fprintf(stderr, "imageanswers: a static plug-in is compiled in\n");
        return 1;
    }
    for (const QString &path : resourceImages()) {
        for (const ImageSource source : imageSources()) {
            std::printf("== %s %s\n", qPrintable(path), qPrintable(imageSourceName(source)));
            for (const QString &line : imageAnswers(path, source))
                std::printf("%s\n", line.toUtf8().constData());
        }
    }
    return 0;
}
