// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "testsupport.h"

#include <QApplication>
#include <QColorDialog>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSerialPort>
#include <QtTest>

#include <cstdio>

// Runs the virtual device as a child process and plays the user of the window under test. What the
// device prints passes through one reader, which queues complete lines for waitForLine() to use up
// and copies received frames to a list that only grows. Starting a device blocks until it has
// named its port; if it does not, the path stays empty and the device counts as not running. A
// timer answers modal dialogs while the code that opened them waits. In the window fixture,
// setUp() comes first, then a window, then connecting.
SimulatorProcess::SimulatorProcess(const QStringList &arguments)
{
    m_process.setProgram(QStringLiteral(ORVA_SIM_PATH));
    m_process.setArguments(arguments);
    // Its standard error is passed on when it ends, not inherited: a device
    // left behind by a test that crashed must not keep the test's output
    // open, or CTest would wait for it.
    m_process.start();
    if (!m_process.waitForStarted(5000)) {
        qWarning("orva-sim did not start: %s", qPrintable(m_process.errorString()));
        return;
    }
    // Its first line names the port; a busy machine may bring it in pieces.
    QDeadlineTimer deadline(5000);
    while (m_lines.isEmpty() && m_process.state() == QProcess::Running && !deadline.hasExpired())
        readLines(int(deadline.remainingTime()));
    if (!m_lines.isEmpty() && m_lines.first().startsWith(QLatin1Char('/')))
        m_path = m_lines.takeFirst();
    else
        qWarning("orva-sim named no port: %s", m_process.readAllStandardError().constData());
}

SimulatorProcess::~SimulatorProcess()
{
    stopChild(m_process);
    const QByteArray errors = m_process.readAllStandardError();
    fwrite(errors.constData(), 1, size_t(errors.size()), stderr);
}

// Waits only when nothing is buffered yet, and keeps an unfinished line in m_partial for the next
// call. A line "> A5 5A FF C1" goes to m_frames without its mark and to m_lines whole, so
// waitForLine() can wait for a frame too.
void SimulatorProcess::readLines(int timeoutMs)
{
    if (m_process.bytesAvailable() == 0)
        m_process.waitForReadyRead(timeoutMs);
    m_partial += m_process.readAll();
    int end;
    while ((end = m_partial.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(m_partial.left(end));
        m_partial.remove(0, end + 1);
        if (line.startsWith(QLatin1String("> ")))
            m_frames.append(line.mid(2));
        m_lines.append(line);
    }
}

// Lines before the match are dropped, so waits must follow the order of the output. Queued lines
// are looked at before the time-out counts; a null string means that none matched.
QString SimulatorProcess::waitForLine(const QString &prefix, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (true) {
        while (!m_lines.isEmpty()) {
            QString line = m_lines.takeFirst();
            if (line.startsWith(prefix))
                return line;
        }
        if (timer.hasExpired(timeoutMs) || m_process.state() != QProcess::Running)
            return QString();
        readLines(50);
    }
}

bool SimulatorProcess::command(const QString &line)
{
    m_process.write(line.toUtf8() + '\n');
    m_process.waitForBytesWritten(1000);
    // waitForLine() takes a prefix, so the comparison refuses a line that merely starts with "ok".
    return waitForLine(QStringLiteral("ok")) == QLatin1String("ok");
}

QStringList SimulatorProcess::frames()
{
    readLines(0);
    return m_frames;
}

// Returns what has arrived even when that is fewer than `count`; the caller has to check.
QStringList SimulatorProcess::waitForFrames(int count, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    readLines(0);
    while (m_frames.size() < count && !timer.hasExpired(timeoutMs))
        readLines(50);
    return m_frames;
}

ModalAnswerer::ModalAnswerer()
{
    connect(&m_timer, &QTimer::timeout, this, &ModalAnswerer::answer);
    m_timer.start(20);
}

QStringList ModalAnswerer::texts() const
{
    QStringList texts;
    for (const Seen &seen : m_seen)
        texts.append(seen.text);
    return texts;
}

void ModalAnswerer::answer()
{
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible())
        return;
    // The record is appended before the dialog is closed, since closing it lets the waiting code
    // run on and look at seen().
    Seen seen;
    seen.className = QString::fromLatin1(modal->metaObject()->className());
    seen.title = modal->windowTitle();
    if (const QWidget *parent = modal->parentWidget())
        seen.parentLogEntries = logEntries(parent->window()).size();
    if (auto *box = qobject_cast<QMessageBox *>(modal)) {
        seen.text = box->text();
        seen.buttonCount = box->buttons().size();
        m_seen.append(seen);
        box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok)->click() : box->reject();
    } else if (auto *dialog = qobject_cast<QColorDialog *>(modal)) {
        seen.initialColor = dialog->currentColor();
        m_seen.append(seen);
        if (m_colorAnswer.isValid()) {
            dialog->setCurrentColor(m_colorAnswer);
            dialog->accept();
        } else {
            dialog->reject();
        }
    }
}

QStringList logEntries(const QWidget *window)
{
    QStringList entries;
    const auto *list = window->findChild<QListWidget *>(QStringLiteral("listWidget"));
    // A null window is not allowed, but one without the list gives an empty result.
    for (int row = 0; list && row < list->count(); ++row)
        entries.append(list->item(row)->text());
    return entries;
}

void WindowFixture::setUp()
{
    m_answerer = new ModalAnswerer;
}

// The window goes before the device, so that its port is closed while the other end still exists.
// The pointers are reset because the next test may start no device or window.
void WindowFixture::tearDown()
{
    delete m_window;
    delete m_device;
    delete m_answerer;
    m_window = nullptr;
    m_device = nullptr;
    m_answerer = nullptr;
}

void WindowFixture::startWindow(const QString &port)
{
    m_window = new orva(Orva::SerialPortList{ { port, port, QString() } });
    m_window->show();
}

void WindowFixture::startDevice(const QStringList &arguments)
{
    m_device = new SimulatorProcess(arguments);
    QVERIFY2(m_device->isRunning(), "the virtual device did not start");
    startWindow(m_device->path());
}

void WindowFixture::connectWindow()
{
    button("pushButton_connect")->click();
    QVERIFY(button("pushButton_connect")->isChecked());
}

// A failed QVERIFY2 leaves this function only: the remaining commands are skipped, but the calling
// test goes on.
void WindowFixture::setDevice(const QString &commands)
{
    for (const QString &command : commands.split(QLatin1Char(';')))
        QVERIFY2(m_device->command(command), qPrintable(command));
}

// A window that has not created its port object yet counts as closed.
bool WindowFixture::isPortOpen() const
{
    const auto *port = static_cast<const QObject *>(m_window)->findChild<QSerialPort *>();
    return port && port->isOpen();
}

QPushButton *WindowFixture::button(const char *name) const
{
    return child<QPushButton>(name);
}
