// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

// orva-bench-idlestream: the window's resident memory while it sits connected
// and idle and the device sends without pause, as a device that talks unasked
// does. Measured with the window as it is, then, for comparison in the same
// run, with its port's read buffer made unlimited again as it was before the
// bound. That run grows by some hundred megabytes a second, so it stops early
// once it has grown by 512 MiB.
//
//   orva-bench-idlestream [--seconds N]   (default 60)

#include "benchmain.h"
#include "orva.h"
#include "residentmemory.h"
#include "simprocess.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSerialPort>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <functional>
#include <sys/resource.h>

namespace {

constexpr qint64 unboundedCapKiB = qint64(512) * 1024;

double cpuSeconds()
{
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
            + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// orva-sim with an endless stream that starts after the reply to the first
// frame; its event lines are read and dropped as they come.
class StreamingDevice
{
public:
    bool start()
    {
        m_process.setProgram(QString::fromStdString(programDirectory() + "/orva-sim"));
        m_process.setArguments({ QStringLiteral("--stream") });
        m_process.setStandardInputFile(QProcess::nullDevice());
        m_process.start();
        while (m_process.waitForReadyRead(5000) && !m_process.canReadLine()) { }
        m_path = QString::fromLocal8Bit(m_process.readLine()).trimmed();
        if (!m_path.startsWith(QLatin1Char('/'))) {
            std::fprintf(stderr, "orva-sim did not report a port\n");
            return false;
        }
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, &m_process,
                         [this] { m_process.readAllStandardOutput(); });
        return true;
    }
    ~StreamingDevice()
    {
        // Qt keeps -1 as the id of a child it could not watch start (under
        // an emulator without pidfds), and kill(-1) reaches every process.
        const qint64 pid = m_process.processId();
        if (pid <= 0)
            return;
        ::kill(pid_t(pid), SIGTERM);
        if (!m_process.waitForFinished(3000))
            ::kill(pid_t(pid), SIGKILL);
        m_process.waitForFinished(3000);
    }
    QString path() const { return m_path; }

private:
    QProcess m_process;
    QString m_path;
};

struct Figures
{
    qint64 connectedKiB = 0; // right after the click on Connect
    qint64 startKiB = 0; // after the settling second
    qint64 endKiB = 0;
    double seconds = 0; // measured idle time, from the settling second on
    double cpu = 0; // seconds of CPU over that time
};

// Runs the event loop for `ms`, or until `stop` says so (checked ten times a second).
void runFor(qint64 ms, const std::function<bool()> &stop = {})
{
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer sample;
    QObject::connect(&sample, &QTimer::timeout, &loop, [&] {
        if (clock.hasExpired(ms) || (stop && stop()))
            loop.quit();
    });
    sample.start(100);
    loop.exec();
}

// Connects a window to a streaming device and lets it sit idle: one second
// for the window to paint the long reply of its connect and fill the port's
// buffer, then `seconds` measured, or until it has grown by `capKiB`.
bool idle(bool unbounded, int seconds, qint64 capKiB, Figures *figures)
{
    StreamingDevice device;
    if (!device.start())
        return false;
    orva window(Orva::SerialPortList{ { device.path(), device.path(), QString() } });
    window.show();
    QCoreApplication::processEvents();
    auto *connectButton = window.findChild<QPushButton *>(QStringLiteral("pushButton_connect"));
    if (!connectButton) {
        std::fprintf(stderr, "the window has no connect button\n");
        return false;
    }
    connectButton->click(); // the stream starts after the reply to GET_CFG
    auto *port = window.findChild<QSerialPort *>();
    if (!connectButton->isChecked() || !port || !port->isOpen()) {
        std::fprintf(stderr, "the window did not connect to %s\n", qPrintable(device.path()));
        return false;
    }
    if (unbounded)
        port->setReadBufferSize(0);
    figures->connectedKiB = residentKiB();
    runFor(1000);

    figures->startKiB = residentKiB();
    const double cpuStart = cpuSeconds();
    QElapsedTimer clock;
    clock.start();
    runFor(qint64(seconds) * 1000, [&] { return residentKiB() - figures->startKiB > capKiB; });
    figures->endKiB = residentKiB();
    figures->seconds = double(clock.elapsed()) / 1000;
    figures->cpu = cpuSeconds() - cpuStart;
    if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
        std::fprintf(stderr, "the window showed a box: %s\n", qPrintable(box->text()));
    return true;
}

double mebibytes(qint64 kib)
{
    return double(kib) / 1024;
}

void printRow(const char *label, const Figures &f)
{
    const double growth = mebibytes(f.endKiB - f.startKiB);
    std::printf("%-34s %10.1f %9.1f %9.1f %7.1f s %10.3f %8.2f %7.2f\n", label,
                mebibytes(f.connectedKiB), mebibytes(f.startKiB), mebibytes(f.endKiB), f.seconds,
                growth, growth / f.seconds, f.cpu);
}

} // namespace

int main(int argc, char *argv[])
{
    drawOffscreen();
    QApplication app(argc, argv);

    int seconds = 60;
    if (!positiveOption(argc, argv, "seconds", &seconds))
        return 2;

    // The bounded run first, so that it starts from memory the other has not touched.
    Figures bounded, unbounded;
    if (!idle(false, seconds, unboundedCapKiB, &bounded)
        || !idle(true, seconds, unboundedCapKiB, &unbounded))
        return 1;

    std::printf("The window connected and idle while orva-sim streams at full speed, "
                "offscreen; resident memory (VmRSS) in MiB: after the click on Connect, one "
                "second later, and at the end of the idle time measured from there\n\n");
    std::printf("%-34s %10s %9s %9s %9s %10s %8s %7s\n", "port's read buffer", "connected", "+1 s",
                "end", "idle", "growth", "MiB/s", "CPU s");
    printRow("bounded (as shipped)", bounded);
    printRow("unlimited (before)", unbounded);
    const double growthMiB = mebibytes(bounded.endKiB - bounded.startKiB);
    std::printf("\nGoal: growth under 1 MiB while idle: %s (%.3f MiB in %.0f s)\n",
                growthMiB < 1 ? "met" : "missed", growthMiB, bounded.seconds);
    return 0;
}
