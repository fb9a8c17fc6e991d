// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

// orva-bench-exchange: how long a request and its reply take against a virtual
// device that answers at once, beyond the 100 ms of quiet line that ends every
// reply. Measured twice: through the exchange function the window uses, with
// the window's event pass after the write, and through a real window whose
// Save button is clicked, so the window's logging is included.
//
//   orva-bench-exchange [--count N]

#include "benchmain.h"
#include "orva.h"
#include "orvalink.h"
#include "orvaprotocol.h"
#include "simprocess.h"
#include "stats.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSerialPort>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

struct Figures
{
    std::vector<double> overheadMs; // elapsed minus the quiet time, answered exchanges only
    int overLimit = 0; // answered, but took over 105 ms in all
    int stalls = 0; // timed out, or the reply was not the expected one
};

void record(Figures *figures, qint64 elapsedNs, bool answered)
{
    if (!answered) {
        ++figures->stalls;
        return;
    }
    const double ms = double(elapsedNs) / 1e6;
    figures->overheadMs.push_back(ms - Orva::quietMs);
    if (ms > Orva::quietMs + 5)
        ++figures->overLimit;
}

// The window configures its port like this when Connect is clicked.
bool openLikeTheWindow(QSerialPort *port)
{
    if (!port->open(QIODevice::ReadWrite))
        return false;
    Orva::setUpPort(*port, 500000);
    return true;
}

bool throughLink(const QString &path, int count, Figures *figures)
{
    QSerialPort port(path);
    if (!openLikeTheWindow(&port)) {
        std::fprintf(stderr, "cannot open %s: %s\n", qPrintable(path),
                     qPrintable(port.errorString()));
        return false;
    }
    const QByteArray frame = Orva::buildFrame(Orva::GET_CFG);
    QElapsedTimer timer;
    for (int i = 0; i < count; ++i) {
        QByteArray reply;
        timer.start();
        const Orva::ExchangeResult result
                = Orva::exchange(port, frame, &reply, [] { QCoreApplication::processEvents(); });
        const qint64 elapsed = timer.nsecsElapsed();
        record(figures, elapsed,
               result == Orva::ExchangeResult::Replied && reply.size() == Orva::configReplySize);
    }
    return true;
}

// A box the window opens (a failed command warns) is answered with OK, and counted.
class BoxCloser : public QObject
{
public:
    BoxCloser()
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                ++boxes;
                box->done(QMessageBox::Ok);
            }
        });
        m_timer.start(10);
    }
    int boxes = 0;

private:
    QTimer m_timer;
};

bool throughWindow(const QString &path, int count, Figures *figures)
{
    orva window(Orva::SerialPortList{ { path, path, QString() } });
    window.show();
    QCoreApplication::processEvents();
    auto *list = window.findChild<QListWidget *>(QStringLiteral("listWidget"));
    auto *connectButton = window.findChild<QPushButton *>(QStringLiteral("pushButton_connect"));
    auto *save = window.findChild<QPushButton *>(QStringLiteral("pushButton_save"));
    if (!list || !connectButton || !save) {
        std::fprintf(stderr, "the window lacks its log or buttons\n");
        return false;
    }
    BoxCloser closer;
    connectButton->click(); // opens the port and reads the configuration
    QCoreApplication::processEvents();
    if (!connectButton->isChecked() || !save->isEnabled()) {
        std::fprintf(stderr, "the window did not connect to %s\n", qPrintable(path));
        return false;
    }

    QElapsedTimer timer;
    for (int i = 0; i < count; ++i) {
        const int before = list->count();
        const int boxesBefore = closer.boxes;
        timer.start();
        save->click();
        const qint64 elapsed = timer.nsecsElapsed();
        // An answered exchange logs the frame and then the reply.
        const bool answered = closer.boxes == boxesBefore && list->count() == before + 2
                && list->item(list->count() - 1)->text().startsWith(QLatin1String("< "));
        record(figures, elapsed, answered);
        // What the window's own event loop would do between two clicks.
        QCoreApplication::processEvents();
    }
    connectButton->click();
    return true;
}

void printRow(const char *label, const Figures &figures, int count)
{
    std::printf("%-34s %6d %9.3f %9.3f %9.3f %9d %7d\n", label, count,
                percentile(figures.overheadMs, 0.5), percentile(figures.overheadMs, 0.99),
                figures.overheadMs.empty()
                        ? 0.0
                        : *std::max_element(figures.overheadMs.begin(), figures.overheadMs.end()),
                figures.overLimit, figures.stalls);
}

} // namespace

int main(int argc, char *argv[])
{
    drawOffscreen();
    QApplication app(argc, argv);

    int count = 1000;
    if (!positiveOption(argc, argv, "count", &count))
        return 2;

    SimProcess device;
    if (!device.start(programDirectory() + "/orva-sim"))
        return 1;
    const QString path = QString::fromStdString(device.portPath());

    Figures link, window;
    if (!throughLink(path, count, &link) || !throughWindow(path, count, &window))
        return 1;

    std::printf(
            "Exchange against orva-sim (no faults); time beyond the %d ms quiet rule, in ms\n\n",
            Orva::quietMs);
    std::printf("%-34s %6s %9s %9s %9s %9s %7s\n", "path", "count", "median", "p99", "max",
                ">105 ms", "stalls");
    printRow("Orva::exchange GET_CFG", link, count);
    printRow("window, Save clicked (SET_EPM)", window, count);
    return 0;
}
