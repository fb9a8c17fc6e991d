// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include <QtTest>
#include <QtWidgets>

#include "asyncexchange.h"
#include "orva.h"
#include "orvalink.h"
#include "orvaprotocol.h"
#include "residentmemory.h"
#include "testsupport.h"

#include <optional>

using Orva::ExchangeResult;

// The window's port between and around exchanges: what a device sends while
// nobody asked, a frame that cannot go out, a port that has gone away; and
// the exchange driven by the event loop, which must end every exchange as
// the blocking one does.
class tst_Link : public QObject, public WindowFixture
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void idleStreamKeepsMemoryBounded();
    void stalledWriteLeavesNothingBehind();
    void closedPortFailsAtOnceAndQuietly();
    void asyncMatchesBlocking_data();
    void asyncMatchesBlocking();
    void asyncOnClosedPortFailsQuietly();
    void asyncAfterIdleStream();
};

void tst_Link::init()
{
    setUp();
}

void tst_Link::cleanup()
{
    tearDown();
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

    // Connected and idle while the device keeps talking at full speed. The
    // device sends as fast as the window takes: a port that stops reading
    // once its bounded buffer is full, as it should, halts the stream; one
    // that reads on grows, which shows well within the time given.
    const qint64 before = residentKiB();
    QVERIFY(before > 0);
    const qint64 limitKiB = qint64(16) * 1024;
    const auto *port = static_cast<const QObject *>(m_window)->findChild<QSerialPort *>();
    QVERIFY(port);
    // Full on two looks with an event pass between: it no longer reads.
    int fullLooks = 0;
    QElapsedTimer idle;
    idle.start();
    while (fullLooks < 2 && residentKiB() - before < limitKiB && !idle.hasExpired(3000)) {
        QTest::qWait(10);
        const bool full
                = port->readBufferSize() > 0 && port->bytesAvailable() == port->readBufferSize();
        fullLooks = full ? fullLooks + 1 : 0;
    }
    const qint64 growth = residentKiB() - before;
    // Unbounded, it grows by tens to hundreds of megabytes here.
    QVERIFY2(growth < limitKiB, qPrintable(QString("grew by %1 KiB").arg(growth)));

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

namespace {

struct Outcome
{
    ExchangeResult result = ExchangeResult::ReadTimeout;
    QByteArray reply;
};

// Runs exchanges on one port, blocking or from the event loop; one
// AsyncExchange serves them all, as in orva-mqtt.
class ExchangeRunner
{
public:
    ExchangeRunner(QSerialPort *port, bool async)
        : m_port(port)
    {
        if (async) {
            m_async.emplace(port);
            m_spy.emplace(&*m_async, &Orva::AsyncExchange::finished);
        }
    }

    Outcome run(const QByteArray &frame)
    {
        Outcome outcome;
        if (!m_async) {
            outcome.result = Orva::exchange(*m_port, frame, &outcome.reply);
            return outcome;
        }
        const int before = m_spy->count();
        m_async->start(frame);
        if (m_spy->count() > before)
            m_endedWithinStart = true;
        else if (!m_spy->wait(5000))
            qWarning("no end of the exchange within 5 s");
        const QList<QVariant> arguments = m_spy->value(before);
        outcome.result = arguments.value(0).value<ExchangeResult>();
        outcome.reply = arguments.value(1).toByteArray();
        return outcome;
    }

    // How often `finished` came: once per exchange, never twice.
    int endings() const { return m_spy ? m_spy->count() : -1; }
    // A caller would be entered again while still in start().
    bool endedWithinStart() const { return m_endedWithinStart; }

private:
    bool m_endedWithinStart = false;
    QSerialPort *m_port;
    std::optional<Orva::AsyncExchange> m_async;
    std::optional<QSignalSpy> m_spy;
};

} // namespace

// One row per way a device can end an exchange; each runs against a fresh
// device in both modes, then the device is reset and asked once more, so a
// frame left behind by the first exchange would show among the frames it got.
void tst_Link::asyncMatchesBlocking_data()
{
    QTest::addColumn<QStringList>("faults");
    QTest::addColumn<ExchangeResult>("result");
    QTest::addColumn<int>("replySize");
    QTest::addColumn<QStringList>("frames");

    const QStringList both = { "A5 5A FF C1", "A5 5A FF C2" };
    QTest::newRow("answers") << QStringList() << ExchangeResult::Replied << 9 << both;
    QTest::newRow("silent") << QStringList("--silent") << ExchangeResult::ReadTimeout << 0 << both;
    QTest::newRow("chunks within the quiet time") << QStringList({ "--chunks", "3", "--gap", "40" })
                                                  << ExchangeResult::Replied << 9 << both;
    QTest::newRow("chunks past the quiet time") << QStringList({ "--chunks", "2", "--gap", "300" })
                                                << ExchangeResult::Replied << 5 << both;
    QTest::newRow("extra bytes") << QStringList({ "--extra", "3" }) << ExchangeResult::Replied << 12
                                 << both;
    QTest::newRow("short reply") << QStringList({ "--short", "4" }) << ExchangeResult::Replied << 4
                                 << both;
    QTest::newRow("endless reply")
            << QStringList("--stream") << ExchangeResult::Replied << Orva::maxReplyBytes << both;
    QTest::newRow("stalled line") << QStringList("--stall") << ExchangeResult::WriteTimeout << 0
                                  << QStringList("A5 5A FF C2");
    QTest::newRow("hang-up") << QStringList({ "--close-after", "1" }) << ExchangeResult::ReadTimeout
                             << 0 << QStringList("A5 5A FF C1");
}

void tst_Link::asyncMatchesBlocking()
{
    QFETCH(QStringList, faults);
    QFETCH(ExchangeResult, result);
    QFETCH(int, replySize);
    QFETCH(QStringList, frames);

    QByteArray blockingReply;
    for (const bool async : { false, true }) {
        SimulatorProcess device(faults);
        QVERIFY(device.isRunning());
        QSerialPort port(device.path());
        QVERIFY(port.open(QIODevice::ReadWrite));
        QVERIFY(Orva::setUpPort(port, 500000));
        ExchangeRunner runner(&port, async);

        const Outcome first = runner.run(Orva::buildFrame(Orva::GET_CFG));
        const char *mode = async ? "async" : "blocking";
        QVERIFY2(first.result == result, mode);
        QVERIFY2(first.reply.size() == replySize,
                 qPrintable(QString("%1: %2 bytes").arg(mode).arg(first.reply.size())));
        if (async)
            QCOMPARE(first.reply, blockingReply);
        blockingReply = first.reply;

        QVERIFY(device.command("reset"));
        runner.run(Orva::buildFrame(Orva::SET_EPM));
        QCOMPARE(device.waitForFrames(frames.size(), 2000), frames);
        if (async) {
            QCOMPARE(runner.endings(), 2);
            QVERIFY(!runner.endedWithinStart());
        }
    }
}

// A port closed under its user fails at once, without the toolkit's
// warnings about a closed device, and still from the event loop.
void tst_Link::asyncOnClosedPortFailsQuietly()
{
    QSerialPort port;
    ExchangeRunner runner(&port, true);
    portWarnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collectPortWarnings);
    const Outcome outcome = runner.run(Orva::buildFrame(Orva::SET_EPM));
    qInstallMessageHandler(previous);
    QCOMPARE(outcome.result, ExchangeResult::WriteTimeout);
    QCOMPARE(runner.endings(), 1);
    QVERIFY(!runner.endedWithinStart());
    QCOMPARE(portWarnings, QStringList());
}

// A device that talked while nobody asked filled the port's bounded buffer,
// and the port stopped reading; the next exchange still gets its reply.
void tst_Link::asyncAfterIdleStream()
{
    SimulatorProcess device;
    QVERIFY(device.isRunning());
    QSerialPort port(device.path());
    QVERIFY(port.open(QIODevice::ReadWrite));
    QVERIFY(Orva::setUpPort(port, 500000));
    ExchangeRunner runner(&port, true);

    QVERIFY(device.command("stream on"));
    QCOMPARE(runner.run(Orva::buildFrame(Orva::SET_EPM)).result, ExchangeResult::Replied);
    // The stream goes on while idle, until the port's buffer is full.
    QTRY_COMPARE_WITH_TIMEOUT(port.bytesAvailable(), port.readBufferSize(), 5000);
    QVERIFY(device.command("stream off"));
    const Outcome outcome = runner.run(Orva::buildFrame(Orva::SET_EPM));
    QCOMPARE(outcome.result, ExchangeResult::Replied);
    QCOMPARE(outcome.reply, QByteArray(1, '\0'));
}

QTEST_MAIN(tst_Link)
#include "tst_link.moc"
