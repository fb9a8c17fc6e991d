// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include <QtTest>
#include <QtWidgets>
#include <QSerialPort>

#include <chrono>
#include <thread>
#include <vector>

#include "orva.h"
#include "orvalink.h"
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
    void actionsDuringExchange_data();
    void actionsDuringExchange();
    void helpAfterExchange_data();
    void helpAfterExchange();

private:
    QPushButton *actionButton(const QString &action) const;
    void postAction(const QString &action);
    static void postKey(QObject *receiver, Qt::Key key);
    QStringList boxesSeen(int entriesBefore) const;
    static QString boxAt(const QString &box, int entries);

    QString m_link; // the device's path as the window knows it
    QStringList m_loggedHidden; // log entries written while the window was gone
    std::vector<std::thread> m_posters; // post input while the test waits
};

void tst_Faults::init()
{
    m_link = QDir::tempPath()
            + QString("/ttyORVA-faults-%1").arg(QCoreApplication::applicationPid());
    setUp();
}

void tst_Faults::cleanup()
{
    for (std::thread &poster : m_posters)
        poster.join();
    m_posters.clear();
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
    QCOMPARE(entries.last(),
             "\nLost the connection to ORVA @ " + m_device->path()
                     + ": the device was unplugged or the line was closed!");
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

// What the user does while an exchange blocks the window reaches it in the
// exchange's event pass; it must wait for the exchange to end, then take
// effect in the order given.
void tst_Faults::actionsDuringExchange_data()
{
    QTest::addColumn<QString>("fault"); // set on the device before the first action
    QTest::addColumn<QString>("first"); // the action whose exchange is under way
    QTest::addColumn<QStringList>("meanwhile"); // what arrives in its event pass
    QTest::addColumn<QStringList>("log"); // the log from the first action on
    QTest::addColumn<QStringList>("frames"); // what the device receives from then on
    QTest::addColumn<QStringList>("boxes"); // each with the log entries before it
    QTest::addColumn<bool>("connected");
    QTest::addColumn<bool>("open"); // the window, at the end

    const QString record = "05 10 20 30 80 0A 02 3C";
    const QString getCfg = "A5 5A FF C1", setCfg = "A5 5A FF C0 " + record, setEpm = "A5 5A FF C2",
                  getEpm = "A5 5A FF C3";
    const QStringList connected{ "\nConnected to ORVA @ %1 with 500000 baud.", "\n> " + getCfg,
                                 "< 00 " + record };
    const QString disconnected = "\nDisconnected from ORVA.";
    auto exchange = [](const QString &frame) { return QStringList{ "\n> " + frame, "< 00" }; };
    auto failed = [](const QString &command) {
        return QString("ORVA-Command \"%1\" failed!").arg(command);
    };
    const QStringList test = exchange(setCfg), save = exchange(setEpm), run = exchange(getEpm);
    const struct
    {
        const char *name;
        QStringList log;
        QString frame;
        QString command; // as the failure box names it
    } commands[] = { { "Connect", connected, getCfg, "GET_CFG" },
                     { "Test", test, setCfg, "SET_CFG" },
                     { "Save", save, setEpm, "SET_EPM" },
                     { "Run", run, getEpm, "GET_EPM" } };

    for (const auto &command : commands) {
        if (QString(command.name) == "Connect")
            continue;
        QTest::addRow("%s clicked thrice", command.name)
                << "" << command.name << QStringList{ command.name, command.name }
                << command.log + command.log + command.log
                << QStringList{ command.frame, command.frame, command.frame } << QStringList()
                << true << true;
    }
    QTest::newRow("Test, Save and Run in one pass")
            << ""
            << "Test" << QStringList{ "Save", "Run" } << test + save + run
            << QStringList{ setCfg, setEpm, getEpm } << QStringList() << true << true;
    // The configuration sent is the device's, read by GET_CFG, not the start-up values.
    QTest::newRow("Test while connecting")
            << ""
            << "Connect" << QStringList{ "Test" } << connected + test
            << QStringList{ getCfg, setCfg } << QStringList() << true << true;
    QTest::newRow("Save and Run while connecting")
            << ""
            << "Connect" << QStringList{ "Save", "Run" } << connected + save + run
            << QStringList{ getCfg, setEpm, getEpm } << QStringList() << true << true;
    QTest::newRow("disconnect while connecting")
            << ""
            << "Connect" << QStringList{ "Connect" } << connected + QStringList(disconnected)
            << QStringList{ getCfg } << QStringList() << false << true;
    QTest::newRow("disconnect during Run")
            << ""
            << "Run" << QStringList{ "Connect" } << run + QStringList(disconnected)
            << QStringList{ getEpm } << QStringList() << false << true;
    QTest::newRow("disconnect and connect again during Run")
            << ""
            << "Run" << QStringList{ "Connect", "Connect" }
            << run + QStringList(disconnected) + connected << QStringList{ getEpm, getCfg }
            << QStringList() << true << true;
    // Test was clicked while it could still be clicked; once disconnected it cannot.
    QTest::newRow("Test after a disconnect in the same pass")
            << ""
            << "Save" << QStringList{ "Connect", "Test" } << save + QStringList(disconnected)
            << QStringList{ setEpm } << QStringList() << false << true;
    QTest::newRow("fixed color chosen during Test, then Test")
            << ""
            << "Test" << QStringList{ "fixed color", "Test" }
            << test + exchange("A5 5A FF C0 01 12 34 56 80 0A 02 3C")
            << QStringList{ setCfg, "A5 5A FF C0 01 12 34 56 80 0A 02 3C" }
            << QStringList(boxAt("colour dialog", 2)) << true << true;
    // Input other than clicks keeps its place among them: the brightness
    // goes up after the first Test of the pass has run.
    const QString brighter = "A5 5A FF C0 05 10 20 30 81 0A 02 3C";
    QTest::newRow("Test, brightness up, Test during Test")
            << ""
            << "Test" << QStringList{ "Test", "brightness up", "Test" }
            << test + test + exchange(brighter) << QStringList{ setCfg, setCfg, brighter }
            << QStringList() << true << true;
    for (const char *closing : { "Escape", "Close" }) {
        for (const auto &command : commands)
            QTest::addRow("%s during %s", closing, command.name)
                    << "" << command.name << QStringList(closing)
                    << command.log + QStringList(disconnected) << QStringList(command.frame)
                    << QStringList() << false << false;
    }

    // A failure box belongs to the command whose reply did not come.
    const QString timeout = "Timeout reading data!";
    QTest::newRow("Test clicked twice, device silent")
            << "silent"
            << "Test" << QStringList{ "Test" }
            << QStringList{ "\n> " + setCfg, timeout, "\n> " + setCfg, timeout }
            << QStringList{ setCfg, setCfg }
            << QStringList{ boxAt(failed("SET_CFG"), 2), boxAt(failed("SET_CFG"), 4) } << true
            << true;
    QTest::newRow("close while connecting, device silent")
            << "silent"
            << "Connect" << QStringList{ "Close" }
            << QStringList{ connected.first(), "\n> " + getCfg, timeout, disconnected }
            << QStringList{ getCfg } << QStringList(boxAt(failed("GET_CFG"), 3)) << false << false;

    // Actions that arrive as calls, not as input, wait their turn as well:
    // a queued click() (as scripts do) and an accessibility tool's press,
    // which the toolkit answers with a click 100 ms later, inside whatever
    // exchange runs then.
    for (const auto &command : commands) {
        QTest::addRow("click() during %s", command.name)
                << "" << command.name
                << QStringList{ "click() Test", "click() Save", "click() Run" }
                << command.log + test + save + run
                << QStringList{ command.frame, setCfg, setEpm, getEpm } << QStringList() << true
                << true;
    }
    QTest::newRow("accessibility press during Test, then during Save")
            << ""
            << "Test" << QStringList{ "press Save", "press Run" } << test + save + run
            << QStringList{ setCfg, setEpm, getEpm } << QStringList() << true << true;
    // Input made while the exchange waits for the reply, here posted by
    // another thread, takes effect after the exchange and its box.
    QTest::newRow("Escape from a thread into a silent reply")
            << "silent"
            << "Test" << QStringList{ "Escape from a thread" }
            << QStringList{ "\n> " + setCfg, timeout, disconnected } << QStringList{ setCfg }
            << QStringList(boxAt(failed("SET_CFG"), 2)) << false << false;
    QTest::newRow("Escape from a thread into a slow reply")
            << "delay 600"
            << "Test" << QStringList{ "Escape from a thread" } << test + QStringList(disconnected)
            << QStringList{ setCfg } << QStringList() << false << false;
    QTest::newRow("F1 from a thread into a silent reply")
            << "silent"
            << "Save" << QStringList{ "F1 from a thread" }
            << QStringList{ "\n> " + setEpm, timeout } << QStringList{ setEpm }
            << QStringList{ boxAt(failed("SET_EPM"), 2), boxAt("version box", 2) } << true << true;

    // The version box opens once the reply (or its failure box) is through.
    for (const auto &command : commands) {
        QTest::addRow("F1 during %s", command.name)
                << "" << command.name << QStringList("F1") << command.log
                << QStringList(command.frame)
                << QStringList(boxAt("version box", command.log.size())) << true << true;
        const QStringList log = command.log.mid(0, command.log.size() - 1) << timeout;
        QTest::addRow("F1 during %s, device silent", command.name)
                << "silent" << command.name << QStringList("F1") << log
                << QStringList(command.frame)
                << QStringList{ boxAt(failed(command.command), log.size()),
                                boxAt("version box", log.size()) }
                << true << true;
    }
}

void tst_Faults::actionsDuringExchange()
{
    QFETCH(QString, fault);
    QFETCH(QString, first);
    QFETCH(QStringList, meanwhile);
    QFETCH(QStringList, log);
    QFETCH(QStringList, frames);
    QFETCH(QStringList, boxes);
    QFETCH(bool, connected);
    QFETCH(bool, open);

    startDevice({ "--config", "05102030800a023c" });
    if (first != "Connect")
        connectWindow();
    if (!fault.isEmpty())
        setDevice(fault);
    m_answerer->setColorAnswer(QColor(0x12, 0x34, 0x56));
    const int entriesBefore = logEntries(m_window).size();
    // A close waits for the exchange: the window is still there when the
    // close handling logs the disconnect, and so for every entry before.
    m_loggedHidden.clear();
    const QAbstractItemModel *model = child<QListWidget>("listWidget")->model();
    connect(model, &QAbstractItemModel::rowsInserted, m_window,
            [this, model](const QModelIndex &, int row) {
                if (!m_window->isVisible())
                    m_loggedHidden.append(model->index(row, 0).data().toString());
            });
    const int framesBefore = m_device->frames().size();

    // Queued now, delivered in the event pass of the first action's exchange.
    for (const QString &action : meanwhile)
        postAction(action);
    QElapsedTimer timer;
    timer.start();
    actionButton(first)->click();
    const qint64 elapsed = timer.elapsed();
    // A press clicks later, from a timer.
    if (!meanwhile.filter("press ").isEmpty()) {
        QTRY_VERIFY_WITH_TIMEOUT(logEntries(m_window).size() >= entriesBefore + log.size(), 5000);
        QTest::qWait(300);
    }

    for (QString &entry : log)
        entry.replace("%1", m_device->path());
    QCOMPARE(logEntries(m_window).mid(entriesBefore), log);
    QCOMPARE(m_device->waitForFrames(framesBefore + frames.size()).mid(framesBefore), frames);
    QCOMPARE(boxesSeen(entriesBefore), boxes);
    QCOMPARE(isPortOpen(), connected);
    QCOMPARE(m_window->isVisible(), open);
    QCOMPARE(m_loggedHidden, QStringList());
    if (open) {
        QCOMPARE(button("pushButton_connect")->isChecked(), connected);
        QCOMPARE(button("pushButton_connect")->text(), connected ? "Disconnect" : "Connect");
    }

    // Every exchange lasts its reply wait and quiet time; a wait on a closed
    // port would add a second.
    const qint64 bound = frames.size() * (Orva::quietMs + 50)
            + log.count("Timeout reading data!") * Orva::replyTimeoutMs + 900;
    QVERIFY2(elapsed < bound, qPrintable(QString("%1 ms").arg(elapsed)));
}

// Input is held only during an exchange's event pass: F1 after an exchange,
// also after a failed one, shows the version box at once.
void tst_Faults::helpAfterExchange_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("after a reply") << "";
    QTest::newRow("after a failure box") << "silent";
}

void tst_Faults::helpAfterExchange()
{
    QFETCH(QString, fault);
    startDevice();
    connectWindow();
    if (!fault.isEmpty())
        setDevice(fault);
    button("pushButton_test")->click();
    m_answerer->clear();

    QTest::keyClick(m_window, Qt::Key_F1);
    const int entries = logEntries(m_window).size();
    QCOMPARE(boxesSeen(0), QStringList(boxAt("version box", entries)));
}

QPushButton *tst_Faults::actionButton(const QString &action) const
{
    const QString name = "pushButton_" + action.toLower();
    return m_window->findChild<QPushButton *>(name);
}

// Delivers what the user does as input events, posted now and taken in the
// next event pass (or, "from a thread", 300 ms from now, while the exchange
// waits for its reply); a call to the button's click() or its accessibility
// press action, queued the same way; a key or a close to the window, which passes a key on to
// the widget with the focus; a click or a wheel turn to its widget (Qt 6
// places a mouse event posted to the window by the pointer's latest state,
// which for events made ahead of time is the last one's); "fixed color" as
// the keys Home, then Down on the program box.
void tst_Faults::postAction(const QString &action)
{
    QWindow *window = m_window->windowHandle();
    if (action.startsWith("click() ")) {
        QMetaObject::invokeMethod(actionButton(action.mid(8)), "click", Qt::QueuedConnection);
    } else if (action.startsWith("press ")) {
        QPushButton *target = actionButton(action.mid(6));
        QMetaObject::invokeMethod(
                target,
                [target] {
                    QAccessibleInterface *button = QAccessible::queryAccessibleInterface(target);
                    button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
                },
                Qt::QueuedConnection);
    } else if (action.endsWith(" from a thread")) {
        const Qt::Key key = action.startsWith("Escape") ? Qt::Key_Escape : Qt::Key_F1;
        m_posters.emplace_back([window, key] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            postKey(window, key);
        });
    } else if (action == "Close") {
        QCoreApplication::postEvent(window, new QCloseEvent);
    } else if (action == "Escape" || action == "F1") {
        postKey(window, action == "Escape" ? Qt::Key_Escape : Qt::Key_F1);
    } else if (action == "brightness up") {
        auto *brightness = child<QSpinBox>("spinBox_brightness");
        const QPointF centre = QRectF(brightness->rect()).center();
        QCoreApplication::postEvent(brightness,
                                    new QWheelEvent(centre,
                                                    brightness->mapToGlobal(centre.toPoint()),
                                                    QPoint(), QPoint(0, 120), Qt::NoButton,
                                                    Qt::NoModifier, Qt::NoScrollPhase, false));
    } else if (action == "fixed color") {
        auto *program = child<QComboBox>("comboBox_program");
        postKey(program, Qt::Key_Home);
        postKey(program, Qt::Key_Down);
    } else {
        QPushButton *target = actionButton(action);
        const QPointF centre = QRectF(target->rect()).center();
        const QPointF global = target->mapToGlobal(centre.toPoint());
        for (const QEvent::Type type : { QEvent::MouseButtonPress, QEvent::MouseButtonRelease })
            QCoreApplication::postEvent(target,
                                        new QMouseEvent(type, centre, global, Qt::LeftButton,
                                                        type == QEvent::MouseButtonPress
                                                                ? Qt::LeftButton
                                                                : Qt::NoButton,
                                                        Qt::NoModifier));
    }
}

void tst_Faults::postKey(QObject *receiver, Qt::Key key)
{
    for (const QEvent::Type type : { QEvent::KeyPress, QEvent::KeyRelease })
        QCoreApplication::postEvent(receiver, new QKeyEvent(type, key, Qt::NoModifier));
}

// The boxes the window has shown, each with the number of log entries it had
// written since `entriesBefore` when the box came up.
QStringList tst_Faults::boxesSeen(int entriesBefore) const
{
    QStringList boxes;
    for (const ModalAnswerer::Seen &modal : m_answerer->seen()) {
        QString box = modal.text;
        if (modal.className == "QColorDialog")
            box = "colour dialog";
        else if (box.startsWith("Version"))
            box = "version box";
        boxes.append(boxAt(box, modal.parentLogEntries - entriesBefore));
    }
    return boxes;
}

QString tst_Faults::boxAt(const QString &box, int entries)
{
    return QString("%1 after %2 log entries").arg(box).arg(entries);
}

QTEST_MAIN(tst_Faults)
#include "tst_faults.moc"
