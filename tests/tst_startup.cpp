// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include <QtTest>
#include <QtWidgets>

#include "orva.h"
#include "testsupport.h"

// Checks how the main window starts and how it answers its first key presses, with made-up port
// lists in place of real hardware. The tests pass a list to the window's constructor, then read
// the result back from the port box, the window position, the log and any message box. A
// ModalAnswerer has to exist before the step that opens a modal box, because the box would
// otherwise hold up the test. This declaration lets QtTest carry a port list as a column type,
// which portChoice_data needs.
Q_DECLARE_METATYPE(Orva::SerialPortList)

// Start-up: port discovery, the refusal without ports, centring and the keys.
class tst_Startup : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs these slots in the order declared. A slot ending in _data fills a table first,
    // and its partner then runs once per row, building a new window where it needs one.
    void portChoice_data();
    void portChoice();
    void noPorts();
    void centring_data();
    void centring();
    void escapeCloses_data();
    void escapeCloses();
    void f1ShowsVersionBox_data();
    void f1ShowsVersionBox();
    void otherKeysOpenNothing();
};

void tst_Startup::portChoice_data()
{
    QTest::addColumn<Orva::SerialPortList>("ports"); // in the order the system enumerates them
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QString>("current");

    // COM3 is enumerated first but sorts to index 1, so the current entry has to follow the port
    // and not the index.
    QTest::newRow("FTDI preselected, list sorted")
            << Orva::SerialPortList{ { "COM3", "\\\\.\\COM3", "FTDI" },
                                     { "COM1", "\\\\.\\COM1", "Prolific" } }
            << QStringList{ "COM1", "COM3" } << "COM3";
    // The last FTDI port in enumeration order is ttyUSB0. In the sorted list it would be ttyUSB1,
    // so this row tells the two orders apart.
    QTest::newRow("last FTDI wins")
            << Orva::SerialPortList{ { "ttyUSB1", "/dev/ttyUSB1", "FTDI" },
                                     { "ttyUSB0", "/dev/ttyUSB0", "FTDI" },
                                     { "ttyACM0", "/dev/ttyACM0", "Arduino" } }
            << QStringList{ "ttyACM0", "ttyUSB0", "ttyUSB1" } << "ttyUSB0";
    QTest::newRow("no FTDI: first enumerated stays current")
            << Orva::SerialPortList{ { "COM4", "\\\\.\\COM4", "" }, { "COM1", "\\\\.\\COM1", "" } }
            << QStringList{ "COM1", "COM4" } << "COM4";
    // Neither "FTDI Ltd" nor "ftdi" equals "FTDI", so the choice falls back to COM7, the first one
    // enumerated.
    QTest::newRow("only the exact manufacturer counts")
            << Orva::SerialPortList{ { "COM7", "\\\\.\\COM7", "" },
                                     { "COM5", "\\\\.\\COM5", "FTDI Ltd" },
                                     { "COM6", "\\\\.\\COM6", "ftdi" } }
            << QStringList{ "COM5", "COM6", "COM7" } << "COM7";
    // The fourth characters decide: '1' comes before '2', so COM10 is listed ahead of COM2.
    QTest::newRow("character order, not numeric")
            << Orva::SerialPortList{ { "COM2", "\\\\.\\COM2", "" },
                                     { "COM10", "\\\\.\\COM10", "" } }
            << QStringList{ "COM10", "COM2" } << "COM2";
    QTest::newRow("case-sensitive order")
            << Orva::SerialPortList{ { "ttyb", "/dev/ttyb", "" }, { "ttyA", "/dev/ttyA", "" } }
            << QStringList{ "ttyA", "ttyb" } << "ttyb";
}

void tst_Startup::portChoice()
{
    QFETCH(Orva::SerialPortList, ports);
    QFETCH(QStringList, listed);
    QFETCH(QString, current);

    orva window(ports);
    QCOMPARE(window.portCount, ports.size());
    // Children are found by object name, so renaming a control in the window means changing these
    // strings as well.
    auto *box = window.findChild<QComboBox *>("comboBox_port");
    QStringList names;
    for (int i = 0; i < box->count(); ++i) {
        names.append(box->itemText(i));
        // The location stays with its name through the sort.
        const auto port
                = std::find_if(ports.cbegin(), ports.cend(), [&](const Orva::SerialPortEntry &p) {
                      // Names are unique within each row, so the first match is the entry the item
                      // was made from.
                      return p.name == box->itemText(i);
                  });
        QCOMPARE(box->itemData(i, Qt::UserRole).toString(), port->systemLocation);
    }
    QCOMPARE(names, listed);
    QCOMPARE(box->currentText(), current);
}

void tst_Startup::noPorts()
{
    // The refusal box opens inside the constructor, so the answerer must come before the window.
    ModalAnswerer answerer;
    orva window{ Orva::SerialPortList() };
    QCOMPARE(window.portCount, 0);
    QCOMPARE(answerer.seen().size(), 1);
    const ModalAnswerer::Seen box = answerer.seen().first();
    QCOMPARE(box.className, QString("QMessageBox"));
    QCOMPARE(box.title, QString("ORVA-Setup"));
    QCOMPARE(box.text,
             QString("No serial port detected!\n\nPlease check connection and try again..."));
    QCOMPARE(box.buttonCount, 1);
    QVERIFY(!window.isVisible());
    QCOMPARE(window.findChild<QComboBox *>("comboBox_port")->count(), 0);
    // Without ports the window is neither shown nor moved to the centre.
    QVERIFY(window.pos()
            != centredPosition(QGuiApplication::primaryScreen()->size(), window.size()));
}

void tst_Startup::centring_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QPoint>("position");
    // Half the difference on each axis: (1024 - 512) / 2 = 256 and (768 - 478) / 2 = 145.
    QTest::newRow("1024x768") << QSize(1024, 768) << QSize(512, 478) << QPoint(256, 145);
    QTest::newRow("1920x1080") << QSize(1920, 1080) << QSize(512, 478) << QPoint(704, 301);
    QTest::newRow("odd sizes truncate") << QSize(801, 601) << QSize(511, 477) << QPoint(145, 62);
    // A negative result is kept, not raised to 0: (320 - 512) / 2 = -96 and (240 - 478) / 2 =
    // -119.
    QTest::newRow("screen smaller than window")
            << QSize(320, 240) << QSize(512, 478) << QPoint(-96, -119);
}

void tst_Startup::centring()
{
    QFETCH(QSize, screen);
    QFETCH(QSize, window);
    QFETCH(QPoint, position);
    QCOMPARE(centredPosition(screen, window), position);
}

void tst_Startup::escapeCloses_data()
{
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Escape") << int(Qt::NoModifier);
    QTest::newRow("Shift+Escape") << int(Qt::ShiftModifier);
}

void tst_Startup::escapeCloses()
{
    QFETCH(int, modifiers);
    orva window(Orva::SerialPortList{ { "COM1", "\\\\.\\COM1", "" } });
    // The position is read before show(), while it is still the one the constructor set and no
    // window manager has had a say.
    QCOMPARE(window.pos(),
             centredPosition(QGuiApplication::primaryScreen()->size(), QSize(512, 478)));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::keyClick(&window, Qt::Key_Escape, Qt::KeyboardModifiers(modifiers));
    QVERIFY(!window.isVisible());
    QCOMPARE(logEntries(&window).size(), 1); // not connected: nothing logged
}

void tst_Startup::f1ShowsVersionBox_data()
{
    QTest::addColumn<int>("modifiers");
    QTest::newRow("F1") << int(Qt::NoModifier);
    QTest::newRow("Shift+F1") << int(Qt::ShiftModifier);
    QTest::newRow("Ctrl+F1") << int(Qt::ControlModifier);
}

void tst_Startup::f1ShowsVersionBox()
{
    QFETCH(int, modifiers);
    orva window(Orva::SerialPortList{ { "COM1", "\\\\.\\COM1", "" } });
    window.show();
    ModalAnswerer answerer;
    QTest::keyClick(&window, Qt::Key_F1, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(answerer.seen().size(), 1);
    const ModalAnswerer::Seen box = answerer.seen().first();
    QCOMPARE(box.title, QString("ORVA-Setup"));
    QCOMPARE(box.buttonCount, 1);
    // The locale name replaces %1, for example de_DE. The contact itself is not compared, only
    // that an '@' follows this prefix.
    const QString expected = QString("Version\t: " ORVA_VERSION "\nLanguage\t: %1\nContact\t: ")
                                     .arg(QLocale::system().name());
    QVERIFY2(box.text.startsWith(expected), qPrintable(box.text));
    QVERIFY2(box.text.mid(expected.size()).contains('@'), qPrintable(box.text));
    QVERIFY(window.isVisible());
}

void tst_Startup::otherKeysOpenNothing()
{
    orva window(Orva::SerialPortList{ { "COM1", "\\\\.\\COM1", "" } });
    window.show();
    ModalAnswerer answerer;
    for (Qt::Key key : { Qt::Key_F2, Qt::Key_A, Qt::Key_Return, Qt::Key_Space })
        QTest::keyClick(&window, key);
    // Runs the event loop briefly, so that a box opened with a delay would also be seen.
    QTest::qWait(50);
    QVERIFY(answerer.seen().isEmpty());
    QVERIFY(window.isVisible());
    QCOMPARE(logEntries(&window).size(), 1);
}

QTEST_MAIN(tst_Startup)
#include "tst_startup.moc"
