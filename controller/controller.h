// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef CONTROLLER_H
#define CONTROLLER_H

#include "asyncexchange.h"
#include "orvalink.h"
#include "orvaprotocol.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QSerialPort>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace Orva {

// How a command on a controller ended: orva-cli makes it its exit status,
// the bridge whether the controller is online.
enum class Outcome {
    Done,
    NoAnswer, // time-out, or a configuration reply too short
    PortFailed, // the port could not be opened or set up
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
// apart from the terminal, so that the output of several controllers can be
// grouped.
struct Report
{
    Outcome outcome = Outcome::Done;
    QByteArray out; // for standard output
    QStringList errors; // lines for standard error
    // The cause of the last failure, for a program that shows it apart from
    // the lines: in words, and as a code that does not change with the
    // language ("timeout", "short_reply", "port", "line_lost").
    QString failure;
    QString failureCode;
};

// One ORVA controller on its serial port, opened and set up as the window
// does, with the window's exchange driven by the event loop: many
// controllers work at once in one thread. Each command reports what it did
// and calls `done` from the event loop once its exchanges are over; one
// command at a time.
class Controller
{
    Q_DECLARE_TR_FUNCTIONS(Controller)

public:
    using Done = std::function<void(Outcome outcome)>;
    using ConfigDone = std::function<void(Outcome outcome, const Config &config, int status)>;

    Controller(const ControllerSettings &settings, Report *report);
    ~Controller();

    Outcome open();
    QSerialPort &port() { return m_port; }

    void readConfig(const ConfigDone &done);
    void writeConfig(const Config &config, const Done &done);
    // SET_EPM or GET_EPM: a frame without a record.
    void sendCommand(CommandCode cmd, const Done &done);

    const QString &location() const { return m_settings.location; }
    void print(const QByteArray &text) { m_report->out += text; }
    void error(const QString &message);
    // The line went away between exchanges.
    void lineLost();

private:
    void failBecause(const char *code, const QString &cause);
    using Replied = std::function<void(ExchangeResult result, const QByteArray &reply)>;
    AsyncExchange &asyncExchange();
    void exchange(const QByteArray &frame, const Replied &replied);
    Outcome statusReply(CommandCode cmd, ExchangeResult result, const QByteArray &reply);
    Outcome configReply(ExchangeResult result, const QByteArray &reply, Config *config,
                        int *status);
    Outcome replied(CommandCode cmd, ExchangeResult result, const QByteArray &reply);
    Outcome failed(CommandCode cmd);
    void log(const QString &line);
    static QString replyText(const QByteArray &reply);

    QSerialPort m_port;
    ControllerSettings m_settings;
    Report *m_report;
    std::unique_ptr<AsyncExchange> m_exchange;
    Replied m_replied; // the exchange in flight's continuation
};

} // namespace Orva

#endif // CONTROLLER_H
