// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include <QImageReader>
#include <QtTest>

#include "imageanswers.h"
#include "pngreader.h"

// The window imports the PNG plug-in in orva.cpp, which this test does not
// link; it imports it the same way.
Q_IMPORT_PLUGIN(PngReaderPlugin)

Q_DECLARE_METATYPE(ImageSource)

// The compiled-in PNG plug-in must be invisible but for the plug-ins it keeps
// from loading: every image in the resources, asked and read every way, gives
// the answers it gives in the helper program imageanswers, which has no such
// plug-in.
class tst_PngReader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void answersAsTheBuiltInDecoder_data();
    void answersAsTheBuiltInDecoder();

private:
    QMap<QString, QStringList> m_builtIn;
};

static QString rowName(const QString &path, ImageSource source)
{
    return path + QLatin1Char(' ') + imageSourceName(source);
}

static QStringList loadedImagePlugins()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly | QIODevice::Text))
        return { QStringLiteral("(no /proc/self/maps)") };
    QStringList plugins;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const int at = line.indexOf("/imageformats/");
        if (at >= 0 && !plugins.contains(QString::fromLocal8Bit(line.mid(at))))
            plugins << QString::fromLocal8Bit(line.mid(at));
    }
    return plugins;
}

void tst_PngReader::initTestCase()
{
    bool registered = false;
    for (QObject *plugin : QPluginLoader::staticInstances())
        registered = registered || qobject_cast<PngReaderPlugin *>(plugin);
    QVERIFY(registered);

    // Without the plug-in, naming a .png file loads every image-format
    // plug-in; that none is loaded shows the answers here come through it.
    for (const QString &path : resourceImages()) {
        if (path.endsWith(QLatin1String(".png")))
            QVERIFY2(!QImageReader(path).read().isNull(), qPrintable(path));
    }
    QCOMPARE(loadedImagePlugins(), QStringList());

    QProcess helper;
    helper.start(QStringLiteral(IMAGEANSWERS_PATH), QStringList());
    QVERIFY(helper.waitForFinished(60000));
    QVERIFY2(helper.exitStatus() == QProcess::NormalExit && helper.exitCode() == 0,
             helper.readAllStandardError().constData());
    QString row;
    for (const QByteArray &line : helper.readAllStandardOutput().split('\n')) {
        if (line.startsWith("== "))
            row = QString::fromUtf8(line.mid(3));
        else if (!line.isEmpty())
            m_builtIn[row] << QString::fromUtf8(line);
    }

    QStringList rows;
    for (const QString &path : resourceImages()) {
        for (const ImageSource source : imageSources())
            rows << rowName(path, source);
    }
    rows.sort();
    QCOMPARE(m_builtIn.keys(), rows);
}

void tst_PngReader::answersAsTheBuiltInDecoder_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<ImageSource>("source");
    for (const QString &path : resourceImages()) {
        for (const ImageSource source : imageSources())
            QTest::newRow(qPrintable(rowName(path, source))) << path << source;
    }
}

void tst_PngReader::answersAsTheBuiltInDecoder()
{
    QFETCH(QString, path);
    QFETCH(ImageSource, source);
    const QStringList answers = imageAnswers(path, source);
    const QStringList expected = m_builtIn.value(rowName(path, source));
    // Line by line, so a failure names the first answer that differs.
    for (int i = 0; i < qMin(answers.size(), expected.size()); ++i)
        QCOMPARE(answers.at(i), expected.at(i));
    QCOMPARE(answers.size(), expected.size());
}

QTEST_GUILESS_MAIN(tst_PngReader)
#include "tst_pngreader.moc"
