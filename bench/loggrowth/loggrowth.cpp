// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

// orva-bench-loggrowth: the cost of one log append (an item added at the end,
// the list scrolled to the bottom, and the event pass that repaints it) as the
// log grows, in the window's own log list beside a stock QListWidget of the
// same size in a window of its own. Also compares the height each entry gets
// in the two lists.
//
//   orva-bench-loggrowth [--appends N]

#include "benchmain.h"
#include "orva.h"
#include "stats.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <set>
#include <vector>

namespace {

// Entries as the window writes them for an exchange: the frame after an empty
// line, then the reply.
QString entry(qint64 serial)
{
    return serial % 2 == 0 ? QStringLiteral("\n> A5 5A FF C1")
                           : QStringLiteral("< 00 05 10 20 30 80 0A 02 3C");
}

struct Append
{
    double totalMs = 0;
    double eventPassMs = 0;
};

// What the window's log() does, then the event pass that paints it.
Append append(QListWidget *list, const QString &text)
{
    QElapsedTimer timer;
    timer.start();
    list->insertItem(list->count(), text);
    list->scrollToBottom();
    const qint64 synchronous = timer.nsecsElapsed();
    QCoreApplication::processEvents();
    const qint64 total = timer.nsecsElapsed();
    return { double(total) / 1e6, double(total - synchronous) / 1e6 };
}

void fill(QListWidget *list, int size)
{
    QStringList batch;
    for (int row = list->count(); row < size; ++row)
        batch.append(entry(row));
    list->addItems(batch);
    list->scrollToBottom(); // lays the whole list out now
    QCoreApplication::processEvents();
}

struct HeightCheck
{
    int entries = 0;
    int sampled = 0;
    int lineFeed = 0;
    int mismatches = 0;
    std::set<int> oneLine;
    std::set<int> twoLine;
};

HeightCheck compareHeights(QListWidget *log, QListWidget *stock)
{
    HeightCheck check;
    const int count = std::min(log->count(), stock->count());
    std::set<int> rows;
    for (int row = 0; row < std::min(count, 20); ++row)
        rows.insert(row);
    // An odd stride, so the sample holds both kinds of entry.
    for (int row = 0; row < count; row += std::max(1, count / 50) | 1)
        rows.insert(row);
    for (int row = std::max(0, count - 20); row < count; ++row)
        rows.insert(row);
    for (const int row : rows) {
        QListWidgetItem *a = log->item(row);
        QListWidgetItem *b = stock->item(row);
        const int height = log->visualItemRect(a).height();
        const int stockHeight = stock->visualItemRect(b).height();
        ++check.sampled;
        const bool twoLines = a->text().startsWith(QLatin1Char('\n'));
        if (twoLines)
            ++check.lineFeed;
        if (height != stockHeight || a->text() != b->text()) {
            ++check.mismatches;
            if (check.mismatches <= 5)
                std::printf("  row %d: log %d px, stock %d px\n", row, height, stockHeight);
        }
        (twoLines ? check.twoLine : check.oneLine).insert(height);
    }
    return check;
}

QString heights(const std::set<int> &values)
{
    QStringList list;
    for (const int value : values)
        list.append(QString::number(value));
    return list.join(QLatin1Char('/'));
}

} // namespace

int main(int argc, char *argv[])
{
    drawOffscreen();
    QApplication app(argc, argv);

    int appends = 20;
    if (!positiveOption(argc, argv, "appends", &appends))
        return 2;

    // The window needs a port to build itself completely; it never opens it.
    orva window(Orva::SerialPortList{
            { QStringLiteral("ttyBENCH"), QStringLiteral("/dev/ttyBENCH"), QString() } });
    window.show();
    QCoreApplication::processEvents();
    auto *log = window.findChild<QListWidget *>(QStringLiteral("listWidget"));
    if (!log) {
        std::fprintf(stderr, "the window has no log list\n");
        return 1;
    }

    // The stock list: the same size and settings, the stock delegate.
    QWidget stockWindow;
    auto *layout = new QVBoxLayout(&stockWindow);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *stock = new QListWidget;
    stock->setFocusPolicy(log->focusPolicy());
    stock->setSelectionMode(log->selectionMode());
    layout->addWidget(stock);
    stockWindow.resize(log->size());
    stockWindow.show();
    for (int row = 0; row < log->count(); ++row)
        stock->addItem(log->item(row)->text()); // the window's first line
    QCoreApplication::processEvents();

    std::printf("Log append (insertItem at the end + scrollToBottom + one event pass), offscreen, "
                "list %dx%d; median of %d appends\n\n",
                log->width(), log->height(), appends);
    std::printf("%8s %14s %14s %10s %22s\n", "entries", "window log", "stock list", "speed-up",
                "event pass (log/stock)");

    std::vector<HeightCheck> checks;
    for (const int size : { 1000, 10000, 100000 }) {
        fill(log, size);
        fill(stock, size);
        std::vector<double> logMs, stockMs, logPass, stockPass;
        for (int i = 0; i < appends; ++i) {
            const QString text = entry(log->count());
            // Alternate which list goes first.
            const bool logFirst = i % 2 == 0;
            Append a, b;
            if (logFirst) {
                a = append(log, text);
                b = append(stock, text);
            } else {
                b = append(stock, text);
                a = append(log, text);
            }
            logMs.push_back(a.totalMs);
            logPass.push_back(a.eventPassMs);
            stockMs.push_back(b.totalMs);
            stockPass.push_back(b.eventPassMs);
        }
        const double logMedian = median(logMs);
        const double stockMedian = median(stockMs);
        std::printf("%8d %11.3f ms %11.3f ms %9.1fx %11.3f/%.3f ms\n", size, logMedian, stockMedian,
                    stockMedian / logMedian, median(logPass), median(stockPass));
        std::fflush(stdout);
        checks.push_back(compareHeights(log, stock));
        checks.back().entries = log->count();
    }

    std::printf("\nEntry heights, window log against stock list (visualItemRect):\n");
    std::printf("%8s %8s %14s %11s %14s %14s\n", "entries", "sampled", "with line feed",
                "mismatches", "one line (px)", "two lines (px)");
    for (const HeightCheck &c : checks) {
        std::printf("%8d %8d %14d %11d %14s %14s\n", c.entries, c.sampled, c.lineFeed, c.mismatches,
                    qPrintable(heights(c.oneLine)), qPrintable(heights(c.twoLine)));
    }
    return 0;
}
