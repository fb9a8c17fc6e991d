// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include <QtTest>
#include <QtWidgets>
#include <QSerialPort>

#include "orva.h"
#include "testsupport.h"

// The window against the virtual device on a pseudo-terminal: connection,
// exchanges, configuration commands and the colour choice.
class tst_Device : public QObject, public WindowFixture
{
    Q_OBJECT

private slots:
    // Qt Test runs init before and cleanup after a test function, and repeats the pair for each
    // data row, so one row's device state and log do not carry over to the next.
    void init();
    void cleanup();

    // Qt Test pairs a test function with the slot of the same name plus _data; renaming one
    // without the other leaves the test without its rows.
    void connectReadsConfiguration_data();
    void connectReadsConfiguration();
    void replyApplied_data();
    void replyApplied();
    void chosenEntryReplacesUnknownValue();
    void replyTiming_data();
    void replyTiming();
    void lateChunkIsNotTakenForNextReply();
    void silentDeviceOnConnect();
    void commandButtons_data();
    void commandButtons();
    void commandByName_data();
    void commandByName();
    void failedOpen();
    void portHeldByAnotherProgram();
    void disconnectAndReconnect();
    void closeWhileConnected();
    void fixedColorDialog();
    void replyReadDuringEventPass();
    void endlessStreamIsBounded_data();
    void endlessStreamIsBounded();

private:
    // With no frames yet the index is -1, and QList::value() then returns an empty string instead
    // of failing an assertion.
    QString lastFrame() { return m_device->frames().value(m_device->frames().size() - 1); }
};

void tst_Device::init()
{
    setUp();
}

void tst_Device::cleanup()
{
    tearDown();
}

// Lists the controls in the order of the device's record: program, brightness, speed, order, LEDs.
// The record's three colour bytes have no control here, so tests see them only in the frame that
// Test sends.
static QList<int> controlValues(const QWidget *window)
{
    return { window->findChild<QComboBox *>("comboBox_program")->currentIndex(),
             window->findChild<QSpinBox *>("spinBox_brightness")->value(),
             window->findChild<QSpinBox *>("spinBox_speed")->value(),
             window->findChild<QComboBox *>("comboBox_color")->currentIndex(),
             window->findChild<QSpinBox *>("spinBox_led")->value() };
}

void tst_Device::connectReadsConfiguration_data()
{
    QTest::addColumn<int>("speedIndex");
    QTest::addColumn<QString>("rate");
    QTest::newRow("500000") << 1 << "500000";
    QTest::newRow("250000") << 0 << "250000";
}

void tst_Device::connectReadsConfiguration()
{
    QFETCH(int, speedIndex);
    QFETCH(QString, rate);
    startDevice({ "--config", "05102030800a023c" });
    // The rate has to be chosen before connecting, because the box is disabled while the port is
    // open.
    child<QComboBox>("comboBox_speed")->setCurrentIndex(speedIndex);
    connectWindow();

    // Entry 0 is in the log before the connection, so mid(1) starts at the connect message. The
    // reply has nine bytes: a leading 00, then the eight-byte record.
    QCOMPARE(logEntries(m_window).mid(1),
             QStringList({ "\nConnected to ORVA @ " + m_device->path() + " with " + rate + " baud.",
                           "\n> A5 5A FF C1", "< 00 05 10 20 30 80 0A 02 3C" }));
    QCOMPARE(m_device->frames(), QStringList("A5 5A FF C1"));
    // Traced from the record 05 10 20 30 80 0A 02 3C: program 5, colour 10 20 30, brightness 0x80
    // = 128, speed 0x0A = 10, order 2, LEDs 0x3C = 60.
    QCOMPARE(controlValues(m_window), QList<int>({ 5, 128, 10, 2, 60 }));
    QVERIFY(m_answerer->seen().isEmpty());

    QCOMPARE(child<QPushButton>("pushButton_connect")->text(), QString("Disconnect"));
    for (const char *name : { "comboBox_port", "comboBox_speed" })
        QVERIFY2(!child<QWidget>(name)->isEnabled(), name);
    for (const char *name :
         { "comboBox_program", "comboBox_color", "spinBox_brightness", "spinBox_speed",
           "spinBox_led", "pushButton_test", "pushButton_save", "pushButton_run" })
        QVERIFY2(child<QWidget>(name)->isEnabled(), name);

    // The colour came with the reply: Test sends the device's record back unchanged.
    child<QPushButton>("pushButton_test")->click();
    // Frame 1 is the GET_CFG sent on connecting, so the SET_CFG from Test is the second and last.
    QCOMPARE(m_device->waitForFrames(2).last(), QString("A5 5A FF C0 05 10 20 30 80 0A 02 3C"));
}

// Each row goes the whole way round: record to controls, then controls to the next SET_CFG. Where
// the window changes a value, the sent record differs from the one received.
void tst_Device::replyApplied_data()
{
    QTest::addColumn<QString>("record"); // what the device holds
    QTest::addColumn<QList<int>>("controls"); // program, brightness, speed, order, LEDs
    QTest::addColumn<QString>("sentBack"); // the record of the next SET_CFG

    // Read as signed bytes, the speed 0x90 would be -112 instead of 144 and the LED count 0xB0
    // would be -80 instead of 176.
    QTest::newRow("bytes from 0x80 unsigned")
            << "0c8090a0ff9005b0" << QList<int>{ 12, 255, 144, 5, 176 }
            << "0C 80 90 A0 FF 90 05 B0";
    // A speed of 0 is raised to 3 and an LED count of 0 to 1. The raised values are also what is
    // sent back, so the device's own zeros are not kept.
    QTest::newRow("speed and LEDs clamped")
            << "0000000000000000" << QList<int>{ 0, 0, 3, 0, 1 } << "00 00 00 00 00 03 00 01";
    QTest::newRow("speed 2 shows 3")
            << "0000000010020001" << QList<int>{ 0, 16, 3, 0, 1 } << "00 00 00 00 10 03 00 01";
    // Program 0x0D is 13, one past the entry 12 used in the first row, so the box shows no entry
    // (-1). Sending that index as a byte would give FF; the expected 0D requires the received
    // value to be remembered apart from the control.
    QTest::newRow("unknown program and order go back as they came")
            << "0d01020340050609" << QList<int>{ -1, 64, 5, -1, 9 } << "0D 01 02 03 40 05 06 09";
    // Checks the same memory at the top of the byte range, with FF as the program and an LED count
    // of 0x80 = 128.
    QTest::newRow("high unknown values")
            << "ff01020340050680" << QList<int>{ -1, 64, 5, -1, 128 } << "FF 01 02 03 40 05 06 80";
    // Program 1 opens the colour dialog when the user picks it; setting the box from a reply must
    // not.
    QTest::newRow("fixed color opens no dialog")
            << "01aabbcc40050203" << QList<int>{ 1, 64, 5, 2, 3 } << "01 AA BB CC 40 05 02 03";
}

void tst_Device::replyApplied()
{
    QFETCH(QString, record);
    QFETCH(QList<int>, controls);
    QFETCH(QString, sentBack);
    // The record is in place before the connection, since connecting is what reads it.
    startDevice({ "--config", record });
    connectWindow();
    QCOMPARE(controlValues(m_window), controls);
    QVERIFY(m_answerer->seen().isEmpty()); // no dialog, no box

    child<QPushButton>("pushButton_test")->click();
    QCOMPARE(m_device->waitForFrames(2).last(), "A5 5A FF C0 " + sentBack);
}

// The remembered unknown value must give way once an entry is chosen. Program 0D becomes 03 and
// order 06 becomes 04, while the other six bytes go back as they came.
void tst_Device::chosenEntryReplacesUnknownValue()
{
    startDevice({ "--config", "0d01020340050609" });
    connectWindow();
    // setCurrentIndex() does not emit activated(), so the new choice has to take effect through
    // the index alone.
    child<QComboBox>("comboBox_program")->setCurrentIndex(3);
    child<QComboBox>("comboBox_color")->setCurrentIndex(4);
    child<QPushButton>("pushButton_test")->click();
    QCOMPARE(m_device->waitForFrames(2).last(), QString("A5 5A FF C0 03 01 02 03 40 05 04 09"));
}

// The rows fix two separate waits: a long one for the first byte of a reply and a short one for
// the silence that ends it.
void tst_Device::replyTiming_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("reply"); // the reply entry of the log
    QTest::addColumn<bool>("applied");

    const QString full = "< 00 05 10 20 30 80 0A 02 3C";
    QTest::newRow("two chunks 50 ms apart") << "chunks 2;gap 50" << full << true;
    // The two gaps add up to 160 ms, more than the 150 ms that ends a reply in the next row. The
    // short wait must therefore start again after each chunk rather than run from the first byte.
    QTest::newRow("three chunks 80 ms apart") << "chunks 3;gap 80" << full << true;
    // The nine bytes are split 5 + 4. The first five are logged and judged incomplete, and the
    // other four come too late to count.
    QTest::newRow("chunk 150 ms later is not part") << "chunks 2;gap 150"
                                                    << "< 00 05 10 20 30" << false;
    // Twelve bytes arrive: all are logged, but only the first nine are used as the configuration.
    QTest::newRow("extra bytes logged whole") << "extra 3" << full + " EE EE EE" << true;
    QTest::newRow("reply after 900 ms") << "delay 900" << full << true;
    // Covers the lengths 1 to 8, all below the nine bytes needed. An entry of n bytes is 2 + 3n -
    // 1 characters long, as the last byte has no space after it: "< 00" is 4 characters for n = 1.
    for (int size = 1; size < 9; ++size)
        QTest::addRow("short reply of %d bytes", size)
                << QString("short %1").arg(size) << full.left(2 + 3 * size - 1) << false;
}

void tst_Device::replyTiming()
{
    QFETCH(QString, fault);
    QFETCH(QString, reply);
    QFETCH(bool, applied);
    startDevice({ "--config", "05102030800a023c" });
    // The fault must be set before connecting, because the exchange under test is the GET_CFG sent
    // by the connection itself.
    setDevice(fault);
    connectWindow();

    const QStringList entries = logEntries(m_window);
    // Entries 0 to 3 are the opening entry, the connect message, the sent frame and the reply.
    QCOMPARE(entries.at(3), reply);
    // Turns the entry's length back into a byte count: 5 bytes give 16 characters, and (16 - 1) /
    // 3 = 5.
    const int bytes = (reply.size() - 1) / 3;
    if (applied) {
        QCOMPARE(entries.size(), 4);
        QCOMPARE(controlValues(m_window), QList<int>({ 5, 128, 10, 2, 60 }));
    } else {
        QCOMPARE(entries.mid(4),
                 QStringList(QString("Configuration reply incomplete: %1 of 9 bytes received.")
                                     .arg(bytes)));
        // These are the window's values from before the connection. A short reply is dropped
        // whole: the 5-byte one holds program 05, yet the program stays at 0.
        QCOMPARE(controlValues(m_window), QList<int>({ 0, 255, 3, 0, 1 }));
    }
    QVERIFY(m_answerer->seen().isEmpty()); // any reply counts as success
}

// Bytes left over from one exchange must be discarded before the next. Otherwise 80 0A 02 3C, the
// second half of the split reply, would be logged in front of Run's 00.
void tst_Device::lateChunkIsNotTakenForNextReply()
{
    startDevice({ "--config", "05102030800a023c" });
    setDevice("chunks 2;gap 150");
    connectWindow();
    QCOMPARE(logEntries(m_window).last(),
             QString("Configuration reply incomplete: 5 of 9 bytes received."));
    // Ends the splitting for later replies but keeps the configured record, as the last comparison
    // of this test shows.
    setDevice("reset");
    QTest::qWait(200); // the late chunk arrives between two exchanges

    child<QPushButton>("pushButton_run")->click();
    QCOMPARE(logEntries(m_window).last(), QString("< 00"));
    // The first click disconnects and connectWindow() connects again, so the full nine-byte reply
    // is also checked on a newly opened port.
    child<QPushButton>("pushButton_connect")->click();
    connectWindow();
    QCOMPARE(logEntries(m_window).last(), QString("< 00 05 10 20 30 80 0A 02 3C"));
}

// A device that does not answer makes the command fail, not the connection: the user gets one box,
// and the port and controls stay usable for another try.
void tst_Device::silentDeviceOnConnect()
{
    startDevice({ "--silent" });
    connectWindow();
    QCOMPARE(logEntries(m_window).mid(2),
             QStringList({ "\n> A5 5A FF C1", "Timeout reading data!" }));
    // The box is modal and is answered while connectWindow() is still running, so it can only be
    // examined afterwards from what the answerer recorded.
    QCOMPARE(m_answerer->seen().size(), 1);
    const ModalAnswerer::Seen box = m_answerer->seen().first();
    QCOMPARE(box.title, QString("ORVA-Setup"));
    QCOMPARE(box.text, QString("ORVA-Command \"GET_CFG\" failed!"));
    QCOMPARE(box.buttonCount, 1);
    // Still connected.
    QVERIFY(child<QPushButton>("pushButton_connect")->isChecked());
    QCOMPARE(child<QPushButton>("pushButton_connect")->text(), QString("Disconnect"));
    QVERIFY(child<QPushButton>("pushButton_test")->isEnabled());
    QVERIFY(m_window->findChild<QSerialPort *>()->isOpen());
}

void tst_Device::commandButtons_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("frame");
    QTest::addColumn<QString>("failure");
    // The eight bytes after C0 are the record that commandButtons() configures. Its values are all
    // within the controls' ranges, so they come back unchanged; the Save and Run frames carry no
    // data.
    QTest::newRow("Test") << "pushButton_test"
                          << "A5 5A FF C0 02 00 00 00 FF 03 00 01"
                          << "ORVA-Command \"SET_CFG\" failed!";
    QTest::newRow("Save") << "pushButton_save"
                          << "A5 5A FF C2"
                          << "ORVA-Command \"SET_EPM\" failed!";
    QTest::newRow("Run") << "pushButton_run"
                         << "A5 5A FF C3"
                         << "ORVA-Command \"GET_EPM\" failed!";
}

void tst_Device::commandButtons()
{
    QFETCH(QString, button);
    QFETCH(QString, frame);
    QFETCH(QString, failure);
    startDevice({ "--config", "02000000ff030001" });
    connectWindow();
    // Taken after connecting, so that the comparison at the end shows the failed command left the
    // controls alone.
    const QList<int> before = controlValues(m_window);

    auto *pushButton = m_window->findChild<QPushButton *>(button);
    pushButton->click();
    QCOMPARE(m_device->waitForFrames(2).last(), frame);
    // Connecting filled entries 0 to 3, so this click adds 4 and 5 and the silent one below adds 6
    // and 7. The log can be read at once because click() returns only when the exchange is over.
    QCOMPARE(logEntries(m_window).mid(4), QStringList({ "\n> " + frame, "< 00" }));
    QVERIFY(m_answerer->seen().isEmpty());

    // Silenced only now, so that the connection and the first click still get their replies.
    setDevice("silent");
    pushButton->click();
    QCOMPARE(logEntries(m_window).mid(6), QStringList({ "\n> " + frame, "Timeout reading data!" }));
    QCOMPARE(m_answerer->texts(), QStringList(failure));
    QCOMPARE(m_answerer->seen().first().title, QString("ORVA-Setup"));
    QCOMPARE(controlValues(m_window), before);
    QVERIFY(child<QPushButton>("pushButton_connect")->isChecked());
}

// sendCMD is a slot of the window's declared interface: callers reach it by
// name with a plain int, which it must take and check.
void tst_Device::commandByName_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("connect");
    QTest::addColumn<QString>("device"); // control lines before the call
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("frame"); // empty: nothing may be sent
    QTest::addColumn<QString>("reply"); // the log's line after the frame
    QTest::addColumn<QList<int>>("controls");
    // What the controls show for the record 02 00 00 00 FF 03 00 01 that the test connects with.
    const QList<int> unchanged{ 2, 255, 3, 0, 1 };
    QTest::newRow("SET_CFG") << 0xC0 << true << "" << true << "A5 5A FF C0 02 00 00 00 FF 03 00 01"
                             << "< 00" << unchanged;
    // The device's record is changed after the connection, so the new control values can only come
    // from this second GET_CFG.
    QTest::newRow("GET_CFG applies the reply")
            << 0xC1 << true << "config 05102030800a023c" << true << "A5 5A FF C1"
            << "< 00 05 10 20 30 80 0A 02 3C" << QList<int>{ 5, 128, 10, 2, 60 };
    QTest::newRow("GET_EPM") << 0xC3 << true << "" << true << "A5 5A FF C3"
                             << "< 00" << unchanged;
    QTest::newRow("silent device") << 0xC2 << true << "silent" << false << "A5 5A FF C2"
                                   << "Timeout reading data!" << unchanged;
    // The rejected codes must leave no trace in the log or on the line; 0xC4 is just past the
    // highest accepted code.
    QTest::newRow("0x00") << 0x00 << true << "" << false << ""
                          << "" << unchanged;
    QTest::newRow("0xC4") << 0xC4 << true << "" << false << ""
                          << "" << unchanged;
    // The low byte of 0x1C1 is 0xC1. Cutting the int down to a byte before checking it would let
    // this pass as GET_CFG.
    QTest::newRow("GET_CFG above 8 bits") << 0x1C1 << true << "" << false << ""
                                          << "" << unchanged;
    QTest::newRow("-1") << -1 << true << "" << false << ""
                        << "" << unchanged;
    QTest::newRow("before connecting") << 0xC1 << false << "" << false << ""
                                       << "" << unchanged;
}

void tst_Device::commandByName()
{
    QFETCH(int, code);
    QFETCH(bool, connect);
    QFETCH(QString, device);
    QFETCH(bool, ok);
    QFETCH(QString, frame);
    QFETCH(QString, reply);
    QFETCH(QList<int>, controls);
    startDevice({ "--config", "02000000ff030001" });
    if (connect)
        connectWindow();
    // Applied after the connection so that only the call under test is affected, not the GET_CFG
    // sent on connecting.
    if (!device.isEmpty())
        setDevice(device);
    const QStringList before = logEntries(m_window);

    // Starts as the opposite of the expected result, so a call that does not write its return
    // value fails the comparison.
    bool replied = !ok;
    // invokeMethod() returns false when no method matches the name and argument types, so changing
    // sendCMD's signature fails here at run time, not when compiling. The direct connection is
    // needed because a queued call cannot hand back a return value.
    QVERIFY(QMetaObject::invokeMethod(m_window, "sendCMD", Qt::DirectConnection,
                                      Q_RETURN_ARG(bool, replied), Q_ARG(int, code)));
    QCOMPARE(replied, ok);
    QVERIFY(m_answerer->seen().isEmpty()); // the buttons warn, the slot does not
    // Without a connection there is no exchange to inspect, so an unchanged log is the whole
    // expectation.
    if (!connect) {
        QCOMPARE(logEntries(m_window), before);
        return;
    }
    QCOMPARE(controlValues(m_window), controls);
    if (!frame.isEmpty()) {
        QCOMPARE(logEntries(m_window), before + QStringList({ "\n> " + frame, reply }));
        QCOMPARE(m_device->waitForFrames(2), QStringList({ "A5 5A FF C1", frame }));
        return;
    }
    QCOMPARE(logEntries(m_window), before);
    // The device answers in order: once Run's frame is there, nothing came before it.
    child<QPushButton>("pushButton_run")->click();
    QCOMPARE(m_device->waitForFrames(2), QStringList({ "A5 5A FF C1", "A5 5A FF C3" }));
}

void tst_Device::failedOpen()
{
    // The process id keeps the name distinct between test runs going on at the same time.
    const QString path = QDir::tempPath()
            + QString("/orva-no-such-port-%1").arg(QCoreApplication::applicationPid());
    // The probe fails on the same path first and supplies the system's own error text, so the
    // expected message does not depend on platform or language.
    QSerialPort probe(path);
    QVERIFY(!probe.open(QIODevice::ReadWrite));

    startWindow(path);
    child<QPushButton>("pushButton_connect")->click();
    QCOMPARE(logEntries(m_window).mid(1),
             QStringList("\nCould not connect to ORVA @ " + path + ": " + probe.errorString()
                         + "!"));
    auto *connect = child<QPushButton>("pushButton_connect");
    // The click itself checks the button, so a failed open has to uncheck it again and restore its
    // text.
    QVERIFY(!connect->isChecked());
    QCOMPARE(connect->text(), QString("Connect"));
    QVERIFY(child<QWidget>("comboBox_port")->isEnabled());
    QVERIFY(!child<QWidget>("pushButton_test")->isEnabled());
    QVERIFY(m_answerer->seen().isEmpty());
}

void tst_Device::portHeldByAnotherProgram()
{
    startDevice();
    // QSerialPort opens a port exclusively, so a second object is refused even within one process.
    // That lets holder stand in for the other program, while probe supplies the error text to
    // expect.
    QSerialPort holder(m_device->path());
    QVERIFY(holder.open(QIODevice::ReadWrite));
    QSerialPort probe(m_device->path());
    QVERIFY(!probe.open(QIODevice::ReadWrite));

    child<QPushButton>("pushButton_connect")->click();
    const QString path = m_device->path();
    QCOMPARE(logEntries(m_window).mid(1),
             QStringList(
                     { "\nCould not connect to ORVA @ " + path + ": " + probe.errorString() + "!",
                       path + " is in use by another program: close it, then connect again." }));
    QVERIFY(!child<QPushButton>("pushButton_connect")->isChecked());
    // A refused connection must not have written anything to the port that the holder is using.
    QVERIFY(m_device->frames().isEmpty());

    holder.close(); // once the other program lets go, connecting works
    connectWindow();
    // The record of a device started without --config. It matches the values the window shows
    // before connecting: 0, 255, 3, 0 and 1.
    QCOMPARE(logEntries(m_window).last(), QString("< 00 00 00 00 00 FF 03 00 01"));
}

// Counts this process's open descriptors through Linux's /proc. QDir::System is needed to include
// those that lead to sockets, pipes or devices. The descriptor opened for the listing is counted
// too, which cancels out when two counts are compared.
static int openFileCount()
{
    return QDir("/proc/self/fd")
            .entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System)
            .size();
}

void tst_Device::disconnectAndReconnect()
{
    startDevice();
    connectWindow();
    auto *connect = child<QPushButton>("pushButton_connect");
    connect->click();
    QCOMPARE(logEntries(m_window).last(), QString("\nDisconnected from ORVA."));
    QCOMPARE(connect->text(), QString("Connect"));
    QVERIFY(child<QWidget>("comboBox_port")->isEnabled());
    QVERIFY(child<QWidget>("comboBox_speed")->isEnabled());
    for (const char *name :
         { "comboBox_program", "comboBox_color", "spinBox_brightness", "spinBox_speed",
           "spinBox_led", "pushButton_test", "pushButton_save", "pushButton_run" })
        QVERIFY2(!child<QWidget>(name)->isEnabled(), name);
    // The port object is still there after disconnecting, only closed.
    QVERIFY(!m_window->findChild<QSerialPort *>()->isOpen());

    connectWindow();
    // Entry 4 is the disconnect message, so the second connection fills entries 5 to 7.
    QCOMPARE(logEntries(m_window).mid(5, 3),
             QStringList({ "\nConnected to ORVA @ " + m_device->path() + " with 500000 baud.",
                           "\n> A5 5A FF C1", "< 00 00 00 00 00 FF 03 00 01" }));
    QCOMPARE(m_device->waitForFrames(2).size(), 2);

    // Earlier port objects are released, not piled up.
    const int files = openFileCount();
    for (int cycle = 0; cycle < 20; ++cycle) {
        connect->click();
        connectWindow();
    }
    QCOMPARE(m_window->findChildren<QSerialPort *>().size(), 1);
    QCOMPARE(openFileCount(), files);
}

void tst_Device::closeWhileConnected()
{
    startDevice();
    connectWindow();
    // Closing only hides the window here; the object lives on, so its log and port can still be
    // read.
    m_window->close();
    QVERIFY(!m_window->isVisible());
    QCOMPARE(logEntries(m_window).last(), QString("\nDisconnected from ORVA."));
    QVERIFY(!m_window->findChild<QSerialPort *>()->isOpen());
}

void tst_Device::fixedColorDialog()
{
    startDevice({ "--config", "0010203080030001" });
    connectWindow();
    auto *program = child<QComboBox>("comboBox_program");
    // Acts like a user's pick: setCurrentIndex() alone emits no activated(), which is the signal
    // that also comes when the current entry is picked again.
    auto choose = [program](int index) {
        program->setCurrentIndex(index);
        emit program->activated(index);
    };
    // Skips A5 5A FF C0 and the program byte, five bytes of three characters each, and takes the
    // eight characters of the colour, such as "12 34 56".
    auto sentColor = [this]() {
        child<QPushButton>("pushButton_test")->click();
        return lastFrame().mid(15, 8);
    };

    // The answer must be set before choosing, since the modal dialog is answered inside choose().
    m_answerer->setColorAnswer(QColor(0x12, 0x34, 0x56));
    choose(1);
    QCOMPARE(m_answerer->seen().size(), 1);
    QCOMPARE(m_answerer->seen().last().className, QString("QColorDialog"));
    QCOMPARE(m_answerer->seen().last().initialColor, QColor(0x10, 0x20, 0x30)); // from the device
    // The one frame is the GET_CFG from connecting; the new colour goes out only with the next
    // Test.
    QCOMPARE(m_device->frames().size(), 1); // choosing sends nothing
    QCOMPARE(sentColor(), QString("12 34 56"));

    // Cancel keeps the colour the user had.
    m_answerer->setColorAnswer(QColor());
    choose(1); // already current: opens again
    QCOMPARE(m_answerer->seen().size(), 2);
    QCOMPARE(m_answerer->seen().last().initialColor, QColor(0x12, 0x34, 0x56));
    QCOMPARE(sentColor(), QString("12 34 56"));

    // Any other program opens nothing.
    for (int index : { 0, 2, 12 })
        choose(index);
    QCOMPARE(m_answerer->seen().size(), 2);
    // The chosen colour is kept and sent with other programs too, here with program 12.
    QCOMPARE(sentColor(), QString("12 34 56"));
}

void tst_Device::replyReadDuringEventPass()
{
    startDevice();
    connectWindow();
    // Work in the event pass lets the instant reply arrive and be read into
    // the port's buffer before the exchange waits for it.
    for (int round = 0; round < 10; ++round) {
        // Being queued, the pause does not run here but when events are next processed, after the
        // click has begun. An exchange that only waited for new data would then miss the bytes
        // already buffered and report a timeout.
        QMetaObject::invokeMethod(
                qApp, [] { QThread::msleep(5); }, Qt::QueuedConnection);
        child<QPushButton>("pushButton_save")->click();
        QCOMPARE(logEntries(m_window).last(), QString("< 00"));
    }
    QVERIFY(m_answerer->seen().isEmpty());
}

// Both rows keep data coming without the silence that normally ends a reply, so only a limit on
// the exchange itself can stop it. 1 MiB is 16 times the 64 KiB the test accepts.
void tst_Device::endlessStreamIsBounded_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("endless stream") << "stream on";
    QTest::newRow("1 MiB reply") << "reply-size 1048576";
}

void tst_Device::endlessStreamIsBounded()
{
    QFETCH(QString, fault);
    startDevice();
    connectWindow();
    setDevice(fault);
    child<QPushButton>("pushButton_run")->click();

    const QString reply = logEntries(m_window).last();
    QVERIFY(reply.startsWith("< "));
    const int bytes = (reply.size() - 1) / 3;
    // The lower bound shows that reading went on past a normal nine-byte reply, the upper one that
    // it stopped. The exact count depends on timing.
    QVERIFY2(bytes > 9 && bytes <= 64 * 1024, qPrintable(QString::number(bytes)));
    QVERIFY(m_answerer->seen().isEmpty());

    // Once the device is quiet again, the next exchange gets a clean reply.
    setDevice("reset");
    // Leaves time for bytes already on their way to arrive. They must then be discarded before
    // Save's exchange, or they would appear in front of its 00.
    QTest::qWait(300);
    child<QPushButton>("pushButton_save")->click();
    QCOMPARE(logEntries(m_window).last(), QString("< 00"));
}

// Supplies main() with a QApplication, which the widgets need. The .moc include after it is
// required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tst_Device)
#include "tst_device.moc"
