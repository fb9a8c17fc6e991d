// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include <QtTest>
#include <QtWidgets>
#include <QSerialPort>

#include "orva.h"
#include "testsupport.h"

// A misbehaving device, a pulled cable, odd ports and impatient users: the
// window never crashes, never hangs past its time-outs, tells the user what
// happened in the log, and stays usable.
class tst_Faults : public QObject, public WindowFixture
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void exchangeFaults_data();
    void exchangeFaults();
    void lineClosedDuringExchange();
    void portVanishesWhileConnected();
    void notASerialDevice_data();
    void notASerialDevice();
    void clicksQueuedDuringExchange();
    void windowClosedDuringExchange();

private:
    QString m_link; // the device's path as the window knows it
};

void tst_Faults::init()
{
    m_link = QDir::tempPath()
            + QString("/ttyORVA-faults-%1").arg(QCoreApplication::applicationPid());
    setUp();
}

void tst_Faults::cleanup()
{
    tearDown();
}

void tst_Faults::exchangeFaults_data()
{
    QTest::addColumn<QString>("fault"); // set on the device before Save is clicked
    QTest::addColumn<QStringList>("log"); // what the exchange logs
    QTest::addColumn<QStringList>("boxes"); // what the user is told in boxes

    const QStringList failed{ "ORVA-Command \"SET_EPM\" failed!" };
    QTest::newRow("silent") << "silent" << QStringList{ "\n> A5 5A FF C2", "Timeout reading data!" }
                            << failed;
    QTest::newRow("reply of 0 bytes")
            << "short 0" << QStringList{ "\n> A5 5A FF C2", "Timeout reading data!" } << failed;
    QTest::newRow("reply after 900 ms")
            << "delay 900" << QStringList{ "\n> A5 5A FF C2", "< 00" } << QStringList();
    QTest::newRow("reply after 1100 ms")
            << "delay 1100" << QStringList{ "\n> A5 5A FF C2", "Timeout reading data!" } << failed;
    QTest::newRow("reply in chunks")
            << "extra 8;chunks 3;gap 60"
            << QStringList{ "\n> A5 5A FF C2", "< 00 EE EE EE EE EE EE EE EE" } << QStringList();
}

void tst_Faults::exchangeFaults()
{
    QFETCH(QString, fault);
    QFETCH(QStringList, log);
    QFETCH(QStringList, boxes);

    startDevice();
    connectWindow();
    const int before = logEntries(m_window).size();
    setDevice(fault);

    button("pushButton_save")->click();
    QCOMPARE(logEntries(m_window).mid(before), log);
    QCOMPARE(m_answerer->texts(), boxes);

    // Still connected and usable: a late reply is not taken for the next one.
    QVERIFY(m_device->command("reset"));
    QTest::qWait(300);
    button("pushButton_run")->click();
    QCOMPARE(logEntries(m_window).mid(before + log.size()),
             QStringList({ "\n> A5 5A FF C3", "< 00" }));
}

void tst_Faults::lineClosedDuringExchange()
{
    startDevice({ "--close-after", "2" });
    connectWindow();
    button("pushButton_test")->click(); // the device hangs up on this frame
    QCOMPARE(m_device->waitForLine("closed"), QString("closed"));

    const QStringList entries = logEntries(m_window);
    QCOMPARE(entries.mid(4, 2),
             QStringList({ "\n> A5 5A FF C0 00 00 00 00 FF 03 00 01", "Timeout reading data!" }));
    QCOMPARE(m_answerer->texts(), QStringList("ORVA-Command \"SET_CFG\" failed!"));
    // The hung-up port is closed, so it cannot keep the window busy with errors.
    QCOMPARE(entries.size(), 7);
    QVERIFY2(
            entries.last().startsWith("\nLost the connection to ORVA @ " + m_device->path() + ": "),
            qPrintable(entries.last()));
    QVERIFY(!isPortOpen());
    QVERIFY(button("pushButton_connect")->isChecked()); // the user disconnects

    button("pushButton_save")->click(); // further commands fail the same way
    QCOMPARE(m_answerer->texts().size(), 2);
    button("pushButton_connect")->click();
    QCOMPARE(logEntries(m_window).last(), QString("\nDisconnected from ORVA."));
    QVERIFY(!isPortOpen());
}

void tst_Faults::portVanishesWhileConnected()
{
    m_device = new SimulatorProcess({ "--link", m_link });
    startWindow(m_link);
    connectWindow();
    delete m_device; // the adapter is pulled: the pseudo-terminal goes away
    m_device = nullptr;

    button("pushButton_test")->click();
    const QStringList entries = logEntries(m_window);
    QCOMPARE(entries.size(), 7);
    QVERIFY2(entries.at(5).startsWith("Timeout "), qPrintable(entries.at(5)));
    QVERIFY2(entries.at(6).startsWith("\nLost the connection to ORVA @ " + m_link + ": "),
             qPrintable(entries.at(6)));
    QCOMPARE(m_answerer->texts(), QStringList("ORVA-Command \"SET_CFG\" failed!"));
    QVERIFY(!isPortOpen());
    button("pushButton_connect")->click();
    QCOMPARE(logEntries(m_window).last(), QString("\nDisconnected from ORVA."));

    // Plugged in again, under the same name.
    m_device = new SimulatorProcess({ "--link", m_link, "--config", "05102030800a023c" });
    QVERIFY(m_device->isRunning());
    connectWindow();
    QCOMPARE(logEntries(m_window).last(), QString("< 00 05 10 20 30 80 0A 02 3C"));
    QCOMPARE(m_answerer->texts().size(), 1);
}

void tst_Faults::notASerialDevice_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("null device") << "/dev/null";
    QTest::newRow("directory") << QDir::tempPath();
    QTest::newRow("regular file") << QCoreApplication::applicationFilePath();
}

void tst_Faults::notASerialDevice()
{
    QFETCH(QString, path);
    QSerialPort probe(path);
    QVERIFY(!probe.open(QIODevice::ReadWrite));

    startWindow(path);
    button("pushButton_connect")->click();
    const QStringList entries = logEntries(m_window);
    QCOMPARE(entries.at(1),
             "\nCould not connect to ORVA @ " + path + ": " + probe.errorString() + "!");
    QVERIFY(!button("pushButton_connect")->isChecked());
    QCOMPARE(button("pushButton_connect")->text(), QString("Connect"));
    QVERIFY(child<QWidget>("comboBox_port")->isEnabled());
    QVERIFY(m_answerer->seen().isEmpty());
}

void tst_Faults::clicksQueuedDuringExchange()
{
    startDevice({ "--delay", "30" });
    connectWindow();

    // Clicks that pile up while an exchange blocks run in its event pass.
    for (const char *name :
         { "pushButton_test", "pushButton_save", "pushButton_run", "pushButton_connect" })
        QMetaObject::invokeMethod(button(name), "click", Qt::QueuedConnection);
    button("pushButton_save")->click();
    QTRY_VERIFY(!button("pushButton_connect")->isChecked());

    QVERIFY(!isPortOpen());
    const QStringList entries = logEntries(m_window);
    QVERIFY(entries.contains("\nDisconnected from ORVA."));
    QVERIFY(entries.contains("\n> A5 5A FF C2"));
    QVERIFY(m_device->waitForFrames(2).size() >= 2);

    connectWindow(); // the window is still usable
    QCOMPARE(logEntries(m_window).last(), QString("< 00 00 00 00 00 FF 03 00 01"));
}

void tst_Faults::windowClosedDuringExchange()
{
    startDevice({ "--delay", "30" });
    connectWindow();
    QMetaObject::invokeMethod(m_window, "close", Qt::QueuedConnection);
    button("pushButton_test")->click();

    QVERIFY(!m_window->isVisible());
    QVERIFY(!isPortOpen());
    QCOMPARE(logEntries(m_window).mid(4),
             QStringList({ "\n> A5 5A FF C0 00 00 00 00 FF 03 00 01", "\nDisconnected from ORVA.",
                           "Timeout reading data!" }));
    QCOMPARE(m_answerer->texts(), QStringList("ORVA-Command \"SET_CFG\" failed!"));
}

QTEST_MAIN(tst_Faults)
#include "tst_faults.moc"
