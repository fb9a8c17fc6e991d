// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include <QtTest>
#include <QtWidgets>

#include "orva.h"
#include "testsupport.h"

// The window's port between and around exchanges: what a device sends while
// nobody asked, a frame that cannot go out, a port that has gone away.
class tst_Link : public QObject, public WindowFixture
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void idleStreamKeepsMemoryBounded();
    void stalledWriteLeavesNothingBehind();
    void closedPortFailsAtOnceAndQuietly();
};

void tst_Link::init()
{
    setUp();
}

void tst_Link::cleanup()
{
    tearDown();
}

// Resident memory of this process, from the kernel's own account.
static qint64 residentKiB()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// The toolkit's complaints about using a port that is not open.
static QStringList portWarnings;

static void collectPortWarnings(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtWarningMsg && (message.contains("QSerialPort") || message.contains("QIODevice")))
        portWarnings.append(message);
}

void tst_Link::idleStreamKeepsMemoryBounded()
{
    startDevice();
    connectWindow();
    setDevice("stream on");
    button("pushButton_run")->click(); // the stream starts after this reply
    QVERIFY(logEntries(m_window).last().startsWith("< 00 EE"));

    // Connected and idle while the device keeps talking at full speed.
    QTest::qWait(300);
    const qint64 before = residentKiB();
    QVERIFY(before > 0);
    QTest::qWait(3000);
    const qint64 growth = residentKiB() - before;
    // Unbounded, it grows by tens to hundreds of megabytes here.
    QVERIFY2(growth < qint64(16) * 1024, qPrintable(QString("grew by %1 KiB").arg(growth)));

    // Nothing that came while idle reaches the next exchange.
    setDevice("stream off");
    const int entries = logEntries(m_window).size();
    button("pushButton_save")->click();
    QCOMPARE(logEntries(m_window).mid(entries), QStringList({ "\n> A5 5A FF C2", "< 00" }));
    QVERIFY(m_answerer->seen().isEmpty());
}

void tst_Link::stalledWriteLeavesNothingBehind()
{
    startDevice();
    connectWindow();
    const int entries = logEntries(m_window).size();
    setDevice("stall on");
    button("pushButton_test")->click();
    QCOMPARE(logEntries(m_window).mid(entries),
             QStringList({ "\n> A5 5A FF C0 00 00 00 00 FF 03 00 01", "Timeout writing data!" }));
    QCOMPARE(m_answerer->texts(), QStringList("ORVA-Command \"SET_CFG\" failed!"));

    // The frame that did not go out must not lead the next one.
    setDevice("stall off");
    button("pushButton_save")->click();
    QCOMPARE(m_device->waitForFrames(2), QStringList({ "A5 5A FF C1", "A5 5A FF C2" }));
    QCOMPARE(logEntries(m_window).mid(entries + 2), QStringList({ "\n> A5 5A FF C2", "< 00" }));
    QVERIFY(isPortOpen());
}

void tst_Link::closedPortFailsAtOnceAndQuietly()
{
    startDevice({ "--close-after", "2" });
    connectWindow();
    button("pushButton_test")->click(); // the device hangs up on this frame
    QCOMPARE(m_device->waitForLine("closed"), QString("closed"));
    QTRY_VERIFY(!isPortOpen()); // the window closes the hung-up port
    m_answerer->clear();

    portWarnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collectPortWarnings);
    const int entries = logEntries(m_window).size();
    button("pushButton_save")->click();
    qInstallMessageHandler(previous);

    QCOMPARE(logEntries(m_window).mid(entries),
             QStringList({ "\n> A5 5A FF C2", "Timeout writing data!" }));
    QCOMPARE(m_answerer->texts(), QStringList("ORVA-Command \"SET_EPM\" failed!"));
    QCOMPARE(portWarnings, QStringList());
}

QTEST_MAIN(tst_Link)
#include "tst_link.moc"
