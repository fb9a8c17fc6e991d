// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include <QtTest>

#include "childprocess.h"
#include "serialports.h"

// The program itself, started on a display: without any serial port it shows
// one error box, never its window, and ends with exit code 0 after OK. With a
// port it shows its window, having loaded no image-format plugin but the one
// for its icon.
class tst_Entry : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void noPortsShowsOneBoxAndExitsWithZero();
    void windowLoadsOnlyTheIconImagePlugin();

private:
    QStringList visibleWindows(const QString &name);
    QProcessEnvironment displayEnvironment() const;

    QString m_program;
    QStringList m_arguments;
    QProcess m_display;
    QString m_displayName;
};

static QString tool(const char *name)
{
    return QStandardPaths::findExecutable(QLatin1String(name));
}

void tst_Entry::initTestCase()
{
    if (tool("Xvfb").isEmpty() || tool("xdotool").isEmpty())
        QSKIP("needs Xvfb and xdotool");
    qunsetenv("ORVA_EXTRA_PORTS");
    m_program = QCoreApplication::applicationDirPath() + "/orva-setup";
    if (!Orva::availableSerialPorts().isEmpty()) {
        // Hide the machine's ports from the program: an empty tty class in a
        // mount namespace of its own (needs root, as in CI).
        if (tool("unshare").isEmpty() || QProcess::execute(tool("unshare"), { "-m", "true" }) != 0)
            QSKIP("this machine has serial ports and they cannot be hidden from the program");
        m_arguments = QStringList{ "-m", "sh", "-c",
                                   "mount -t tmpfs none /sys/class/tty && exec \"$0\"", m_program };
        m_program = tool("unshare");
    }

    // A display of our own; -displayfd tells which number it took. Without
    // -noreset the server resets whenever its last client leaves, and a
    // program that connects meanwhile is refused and aborts.
    m_display.start(
            tool("Xvfb"),
            { "-displayfd", "1", "-noreset", "-nolisten", "tcp", "-screen", "0", "1024x768x24" });
    QVERIFY(m_display.waitForStarted());
    QVERIFY(m_display.waitForReadyRead(10000));
    m_displayName = ":" + QString::fromLatin1(m_display.readLine()).trimmed();
    QVERIFY(m_displayName.size() > 1);
}

void tst_Entry::cleanupTestCase()
{
    stopChild(m_display);
}

QProcessEnvironment tst_Entry::displayEnvironment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", m_displayName);
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.remove("ORVA_EXTRA_PORTS");
    return env;
}

QStringList tst_Entry::visibleWindows(const QString &name)
{
    QProcess xdotool;
    xdotool.setProcessEnvironment(displayEnvironment());
    xdotool.start(tool("xdotool"), { "search", "--onlyvisible", "--name", "^" + name + "$" });
    xdotool.waitForFinished();
    return QString::fromLatin1(xdotool.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

void tst_Entry::noPortsShowsOneBoxAndExitsWithZero()
{
    QProcess app;
    const QProcessEnvironment env = displayEnvironment();
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::MergedChannels);
    app.start(m_program, m_arguments);
    QVERIFY(app.waitForStarted());

    QStringList windows;
    QTRY_VERIFY2_WITH_TIMEOUT(!(windows = visibleWindows("ORVA-Setup")).isEmpty(),
                              app.readAll().constData(), 30000);
    QTest::qWait(300); // a main window shown by mistake would be up by now
    windows = visibleWindows("ORVA-Setup");
    QCOMPARE(windows.size(), 1); // the box, titled like the program

    // OK the box; a key that comes before the box is ready is lost, so press again.
    for (int attempt = 0; attempt < 30 && app.state() != QProcess::NotRunning; ++attempt) {
        QProcess key;
        key.setProcessEnvironment(env);
        key.start(tool("xdotool"), { "key", "--window", windows.first(), "Return" });
        QVERIFY(key.waitForFinished());
        app.waitForFinished(1000);
    }
    QCOMPARE(app.state(), QProcess::NotRunning);
    QCOMPARE(app.exitStatus(), QProcess::NormalExit);
    QCOMPARE(app.exitCode(), 0);
}

void tst_Entry::windowLoadsOnlyTheIconImagePlugin()
{
    QProcess app;
    QProcessEnvironment env = displayEnvironment();
    env.insert("ORVA_EXTRA_PORTS", "/dev/null"); // listed, not opened
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::MergedChannels);
    app.start(m_program, m_arguments);
    QVERIFY(app.waitForStarted());

    QTRY_VERIFY2_WITH_TIMEOUT(!visibleWindows("ORVA-Setup").isEmpty(), app.readAll().constData(),
                              30000);
    QTest::qWait(300); // the first paint, which draws the style's own images

    // The ICO plugin reads the window icon; the button images are PNG, which
    // QtGui reads itself. Any other plugin (TIFF, WebP, MNG, JPEG, ...) would
    // be loaded for nothing.
    QFile maps(QString("/proc/%1/maps").arg(app.processId()));
    QVERIFY(maps.open(QIODevice::ReadOnly | QIODevice::Text));
    QStringList plugins;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const int at = line.indexOf("/imageformats/");
        const QString plugin = QFileInfo(QString::fromLocal8Bit(line.mid(at))).fileName();
        if (at >= 0 && !plugins.contains(plugin))
            plugins.append(plugin);
    }
    QVERIFY2(plugins == QStringList{ "libqico.so" }, qPrintable(plugins.join(' ')));

    QVERIFY(signalChild(app, SIGTERM));
    QVERIFY(app.waitForFinished());
}

QTEST_GUILESS_MAIN(tst_Entry)
#include "tst_entry.moc"
