// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

// orva-sim: a virtual ORVA controller on a pseudo-terminal, for trying
// ORVA-Setup without hardware and for the tests and benchmarks.
//
// stdout: the port path on the first line, then one line per event:
//   "> A5 5A FF C1"  frame received        "< 00 05 ..."  reply bytes written
//   "? 12 34"        bytes skipped          "closed", "stream started",
//   "stream stopped", and the answers to stdin commands ("ok", "error ...").
// stdin: one command per line, the fault options without their dashes
// ("delay 150", "silent on", "short off"), plus "reset", "config [HEX]" and
// "quit". Each command is answered by a final "ok" or "error <reason>".

#include "exitstatus.h"
#include "pseudoterminal.h"
#include "simulateddevice.h"
#include "unixsignals.h"
#include "versiontext.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {

bool stampLines = false;

// Tests read stdout through a pipe and wait for particular lines, so every
// line has to leave at once. A benchmark wants to know when the device saw
// a frame, not when the line reached it: the stamp is taken here, in the
// same pass as the read that completed the frame.
void printLine(const QString &line)
{
    if (stampLines) {
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        fprintf(stdout, "%lld ", static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000);
    }
    fputs(line.toLocal8Bit().constData(), stdout);
    fputc('\n', stdout);
    fflush(stdout);
}

[[noreturn]] void fail(const QString &message, int code)
{
    fprintf(stderr, "orva-sim: %s\n", qPrintable(message));
    exit(code);
}

// SIGINT, SIGTERM and SIGHUP end the event loop instead of the process, so
// the symlink is removed on the way out.
void quitOnSignals(QCoreApplication *app)
{
    if (!Orva::exitOnSignals(app, { SIGINT, SIGTERM, SIGHUP }))
        fail(QStringLiteral("socketpair failed"), Orva::ExitStartFailed);
    // Reading the terminal from a background job must fail instead of
    // stopping us.
    ::signal(SIGTTIN, SIG_IGN);
}

// Started with `&` from a shell, standard input is still the terminal, which
// belongs to the shell; the simulator then simply takes no commands.
bool stdinUsable()
{
    if (fcntl(STDIN_FILENO, F_GETFD) < 0)
        return false;
    return !isatty(STDIN_FILENO) || tcgetpgrp(STDIN_FILENO) == getpgrp();
}

void watchStdin(QCoreApplication *app, SimulatedDevice *device)
{
    if (!stdinUsable())
        return;
    auto *notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, app);
    const auto pending = std::make_shared<QByteArray>();

    const auto run = [app, device](const QByteArray &bytes) {
        const QString command = QString::fromLocal8Bit(bytes).simplified();
        if (command == QLatin1String("quit")) {
            printLine(QStringLiteral("ok"));
            app->quit();
            return;
        }
        for (const QString &line : device->execute(command))
            printLine(line);
    };
    QObject::connect(notifier, &QSocketNotifier::activated, app, [notifier, pending, run] {
        char buffer[4096];
        const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (count < 0 && (errno == EINTR || errno == EAGAIN))
            return;
        if (count <= 0) {
            // No more commands, but the device keeps serving the port: the
            // usual way to run it is in the background with no input at all.
            notifier->setEnabled(false);
            run(*pending);
            pending->clear();
            return;
        }
        pending->append(buffer, int(count));
        int end;
        while ((end = pending->indexOf('\n')) >= 0) {
            const QByteArray line = pending->left(end);
            pending->remove(0, end + 1);
            run(line);
        }
    });
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orva-sim"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ORVA_VERSION));

    QCommandLineParser parser;
    const QString description = QStringLiteral(
            "A virtual ORVA LED controller on a pseudo-terminal.\n"
            "Prints the port to open (/dev/pts/N) on the first line of stdout, then\n"
            "\"> \" frames received, \"< \" replies sent, \"? \" skipped bytes.\n"
            "The fault options can be changed at run time by lines on stdin, written\n"
            "without the dashes (\"delay 150\", \"silent on\", \"short off\"); also\n"
            "\"reset\" (clear all faults and fall quiet), \"config\" (print the live and stored\n"
            "records), \"config HEX16\" and \"quit\". Each line is answered by \"ok\"\n"
            "or \"error <reason>\".");
    parser.setApplicationDescription(
            description + QStringLiteral("\n\n")
            + Orva::exitStatusHelp({ Orva::ExitSuccess, Orva::ExitUsage, Orva::ExitStartFailed }));
    parser.addHelpOption();
    // The toolkit's own version option would print no licence.
    const QCommandLineOption version({ QStringLiteral("v"), QStringLiteral("version") },
                                     QStringLiteral("Displays version information."));
    parser.addOption(version);

    const QCommandLineOption link(
            QStringLiteral("link"),
            QStringLiteral("Also make <path> a symlink to the port (an existing symlink"
                           " is replaced); removed at exit."),
            QStringLiteral("path"));
    const QCommandLineOption config(
            QStringLiteral("config"),
            QStringLiteral("Initial live and stored record as 16 hex digits: program, red,"
                           " green, blue, brightness, speed, colour order, LEDs"
                           " (default 00000000FF030001)."),
            QStringLiteral("hex"));
    const QCommandLineOption timestamps(
            QStringLiteral("timestamps"),
            QStringLiteral("Begin each line after the port with the time of the event in"
                           " microseconds of the system's monotonic clock."));
    parser.addOption(link);
    parser.addOption(config);
    parser.addOption(timestamps);

    struct FaultOption
    {
        const char *name;
        const char *valueName; // nullptr for an on/off switch
        const char *description;
    };
    const FaultOption faultOptions[] = {
        { "silent", nullptr, "Never reply (commands still take effect)." },
        { "delay", "ms", "Wait <ms> after a complete frame before replying." },
        { "chunks", "n", "Send each reply in <n> nearly equal writes." },
        { "gap", "ms", "Wait <ms> between those writes." },
        { "short", "n", "Send only the first <n> bytes of each reply." },
        { "stream", nullptr,
          "After the next frame, send its reply and then 0xEE bytes as fast as the"
          " port takes them, until \"stream off\"." },
        { "extra", "n", "Append <n> 0xEE bytes to each reply." },
        { "reply-size", "n", "Pad with 0xEE or cut each reply to exactly <n> bytes." },
        { "close-after", "n", "Hang up on receiving the <n>-th frame, before it takes effect." },
        { "status", "n",
          "Answer the four commands with the status byte <n> (0 to 255) instead of 00." },
        { "stall", nullptr,
          "Take no bytes from the line, so a client's writes do not complete, until"
          " \"stall off\"." },
    };
    for (const FaultOption &option : faultOptions) {
        parser.addOption(QCommandLineOption(QLatin1String(option.name),
                                            QLatin1String(option.description),
                                            QLatin1String(option.valueName)));
    }
    if (!parser.parse(QCoreApplication::arguments()))
        fail(parser.errorText(), Orva::ExitUsage);
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(Orva::ExitSuccess);
    // process() knows how to show --help-all with the toolkit's own options.
    if (parser.isSet(QStringLiteral("help-all")))
        parser.process(app);
    if (parser.isSet(version)) {
        printLine(Orva::versionText());
        return Orva::ExitSuccess;
    }

    Orva::Config initial;
    if (parser.isSet(config) && !parseConfig(parser.value(config), &initial))
        fail(QStringLiteral("--config takes 16 hex digits"), Orva::ExitUsage);
    Faults faults;
    for (const FaultOption &option : faultOptions) {
        const QString name = QLatin1String(option.name);
        if (!parser.isSet(name))
            continue;
        QString error;
        const QString value = option.valueName ? parser.value(name) : QString();
        if (!setFault(&faults, name, value, &error))
            fail(QStringLiteral("--%1: %2").arg(name, error), Orva::ExitUsage);
    }

    quitOnSignals(&app);

    PseudoTerminal line;
    QString error;
    if (!line.open(&error))
        fail(error, Orva::ExitStartFailed);
    // The faults hold before the port is named anywhere: a client that opens
    // it at once, as a test does, must never find a well-behaved line.
    SimulatedDevice device(&line, initial, faults);
    if (parser.isSet(link) && !line.makeLink(parser.value(link), &error))
        fail(error, Orva::ExitStartFailed);
    printLine(line.path());
    stampLines = parser.isSet(timestamps);
    QObject::connect(&device, &SimulatedDevice::report, &printLine);
    watchStdin(&app, &device);

    return app.exec();
}
