// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include <QtTest>
#include <QtWidgets>
#include <QSerialPort>

#include "orva.h"
#include "residentmemory.h"
#include "testsupport.h"

// Many connections and exchanges against the virtual device must leave the
// process with the memory and open files it had. ORVA_SOAK_CYCLES and
// ORVA_SOAK_EXCHANGES set how many; every exchange lasts at least the 100 ms
// quiet rule, so the defaults are small and the long run is a separate test.
class tst_Soak : public QObject
{
    Q_OBJECT

private slots:
    void connectCyclesAndExchanges();
};

static int setting(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok ? value : fallback;
}

static int openFiles()
{
    return QDir("/proc/self/fd")
            .entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System)
            .size();
}

void tst_Soak::connectCyclesAndExchanges()
{
    const int cycles = setting("ORVA_SOAK_CYCLES", 50);
    const int exchanges = setting("ORVA_SOAK_EXCHANGES", 200);

    SimulatorProcess device;
    QVERIFY(device.isRunning());
    ModalAnswerer answerer;
    orva window(Orva::SerialPortList{ { device.path(), device.path(), QString() } });
    window.show();
    auto *connect = window.findChild<QPushButton *>("pushButton_connect");
    auto *save = window.findChild<QPushButton *>("pushButton_save");

    // Warm up, so that lazily made toolkit state doesn't count as growth.
    for (int i = 0; i < 3; ++i) {
        connect->click();
        connect->click();
    }
    const qint64 rssBefore = residentKiB();
    const int filesBefore = openFiles();

    for (int i = 0; i < cycles; ++i) {
        connect->click(); // connects and reads the configuration
        QVERIFY(connect->isChecked());
        connect->click();
    }
    const qint64 rssAfterCycles = residentKiB();
    const int filesAfterCycles = openFiles();

    connect->click();
    for (int i = 0; i < exchanges; ++i)
        save->click();
    connect->click();
    const qint64 rssAfter = residentKiB();
    const int filesAfter = openFiles();

    const int logEntries = window.findChild<QListWidget *>("listWidget")->count();
    qInfo("%d connect/GET_CFG/disconnect cycles: RSS %lld -> %lld KiB, open files %d -> %d", cycles,
          rssBefore, rssAfterCycles, filesBefore, filesAfterCycles);
    qInfo("%d exchanges: RSS %lld -> %lld KiB (log now %d entries), open files %d -> %d", exchanges,
          rssAfterCycles, rssAfter, logEntries, filesAfterCycles, filesAfter);

    QVERIFY(answerer.seen().isEmpty()); // no exchange failed
    QCOMPARE(filesAfterCycles, filesBefore);
    QCOMPARE(filesAfter, filesBefore);
    QCOMPARE(window.findChildren<QSerialPort *>().size(), 1);
    const int frames = 3 + cycles + 1 + exchanges; // one GET_CFG a connection, one SET_EPM a click
    QCOMPARE(device.waitForFrames(frames).size(), frames);
}

QTEST_MAIN(tst_Soak)
#include "tst_soak.moc"
