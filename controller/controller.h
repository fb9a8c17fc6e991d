// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef CONTROLLER_H
#define CONTROLLER_H

#include "orvalink.h"
#include "orvaprotocol.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <QSerialPort>
#include <QString>
#include <QStringList>

#include <functional>

namespace Orva {

// How a command on a controller ended. orva-cli exits with these; they are
// documented in orva-cli(1) and scripts depend on them.
enum ExitCode {
    Success = 0,
    NoAnswer = 1, // time-out, or a configuration reply too short
    UsageError = 2, // command line, field or value
    PortError = 3, // the port could not be opened or set up
};

// A port to work on and how to talk to it.
struct ControllerSettings
{
    QString port; // as given: a name or a path
    QString location; // the device file behind it, which messages name
    qint32 baudRate = 500000;
    bool verbose = false; // every frame and reply to the report's errors
    bool named = false; // prefix the report's lines with the location
};

// What a command printed on one controller and how it ended. Plain data, kept
// apart from the terminal, so that it can leave a worker thread and the
// output of several controllers can be grouped.
struct Report
{
    int exitCode = Success;
    QByteArray out; // for standard output
    QStringList errors; // lines for standard error
};

// One ORVA controller on its serial port, opened and set up as the window
// does, with the exchange the window uses. Lives in one thread, which its
// blocking calls hold; a program that runs the exchanges from its event
// loop instead (AsyncExchange on port()) hands their outcomes to the
// ...Reply() functions, which report them as the blocking calls do.
class Controller
{
    Q_DECLARE_TR_FUNCTIONS(Controller)

public:
    Controller(const ControllerSettings &settings, Report *report);

    int open();
    // SET_EPM or GET_EPM: a frame without a record.
    int sendCommand(int cmd);
    int readConfig(Config *config, int *status);
    int writeConfig(const Config &config);

    QSerialPort &port() { return m_port; }
    // Before `frame` goes out.
    void logFrame(const QByteArray &frame);
    // A command whose reply is a status byte alone: SET_CFG, SET_EPM, GET_EPM.
    int statusReply(int cmd, ExchangeResult result, const QByteArray &reply);
    // GET_CFG's reply, decoded into `config` and `status`.
    int configReply(ExchangeResult result, const QByteArray &reply, Config *config, int *status);

    const QString &location() const { return m_settings.location; }
    void print(const QByteArray &text) { m_report->out += text; }
    void error(const QString &message);

private:
    ExchangeResult transfer(const QByteArray &frame, QByteArray *reply);
    int replied(int cmd, ExchangeResult result, const QByteArray &reply);
    int failed(int cmd);
    void log(const QString &line);
    static QString replyText(const QByteArray &reply);

    QSerialPort m_port;
    ControllerSettings m_settings;
    Report *m_report;
};

// What a command does on one opened controller; `index` is the controller's
// place in the list given.
using ControllerTask = std::function<int(Controller &controller, int index)>;

// Opens every controller of `controllers` on a thread of its own and runs
// `task` on each, all at once; a controller that fails does not stop the
// others. `done` receives each report in the order of the list, on the
// calling thread.
void runOnEachController(const QList<ControllerSettings> &controllers, const ControllerTask &task,
                         const std::function<void(int index, const Report &report)> &done);

} // namespace Orva

#endif // CONTROLLER_H
