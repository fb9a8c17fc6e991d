// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "cli.h"

#include "backup.h"
#include "filelimit.h"
#include "output.h"
#include "portpattern.h"
#include "terminaltext.h"
#include "versiontext.h"

#include <QDir>
#include <QEventLoop>
#include <QRunnable>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

using namespace Orva;

namespace OrvaCli {

// Adding a command is one row here and one function below.
const Cli::Subcommand Cli::s_commands[] = {
    { "ports", "", QT_TR_NOOP("list the serial ports"), &Cli::listPorts },
    { "get", "", QT_TR_NOOP("print the configuration"), &Cli::get },
    { "set", QT_TR_NOOP("field=value..."),
      QT_TR_NOOP("change fields: program, color, colorOrder, brightness, speed,\n"
                 "leds; with --json FILE, restore what get --json printed\n"
                 "(- reads standard input)"),
      &Cli::set },
    { "save", "", QT_TR_NOOP("store the configuration in the controller"), &Cli::save },
    { "run", "", QT_TR_NOOP("run the stored configuration"), &Cli::runStored },
};

// Nothing is parsed here; that waits for run(). The options are members because later methods ask
// the parser about them by object, which keeps the names in one place.
Cli::Cli()
    : m_portOption({ QStringLiteral("p"), QStringLiteral("port") },
                   tr("Serial port to use, by name or path, or a quoted shell pattern that"
                      " takes every port matching now; once for each controller."),
                   tr("port"))
    , m_allPortsOption(QStringLiteral("all-ports"),
                       tr("Use every port of an FTDI adapter, the ports the window prefers."))
    , m_baudOption({ QStringLiteral("b"), QStringLiteral("baud") },
                   tr("Baud rate: 250000 or 500000 (default)."), tr("rate"),
                   QStringLiteral("500000"))
    // orva-mqtt's name for the rate, so that one line works for both.
    , m_rateOption(QStringLiteral("rate"), QString(), tr("rate"))
    , m_jsonOption(QStringLiteral("json"),
                   tr("get: print JSON, one object per controller and line; "
                      "set: read such objects from a file."))
    , m_verboseOption(QStringLiteral("verbose"),
                      tr("Print every frame and reply on standard error."))
{
    m_parser.setApplicationDescription(description());
    m_parser.addHelpOption();
    m_parser.addVersionOption();
    // Must come before addOptions(): the parser keeps its own copy of each option, so a flag set
    // afterwards would not hide --rate from the help.
    m_rateOption.setFlags(QCommandLineOption::HiddenFromHelp);
    m_parser.addOptions({ m_portOption, m_allPortsOption, m_baudOption, m_rateOption, m_jsonOption,
                          m_verboseOption });
    // This only feeds the help text. The parser does not enforce positional arguments, so run()
    // and the handlers check for themselves that they are present and how many there are.
    m_parser.addPositionalArgument(QStringLiteral("command"), tr("ports, get, set, save or run."),
                                   QStringLiteral("<command> [field=value...|FILE]"));
}

// Built from s_commands, so a new row there shows up in the help without a change here.
QString Cli::description() const
{
    QString text = tr("Reads and changes the configuration of ORVA LED controllers.") + "\n\n"
            + tr("Commands:") + '\n';
    for (const Subcommand &command : s_commands) {
        const QString usage = QLatin1String(command.name) + QLatin1Char(' ')
                + (*command.synopsis ? tr(command.synopsis) : QString());
        // Two leading spaces, the usage padded to 20 and one more space make 23 columns, hence 23
        // blanks before each continuation line. A usage longer than 20 is not cut; it pushes its
        // first help line out of the column, so either keep it short or change both numbers
        // together.
        const QString help = tr(command.help)
                                     .replace(QLatin1Char('\n'),
                                              QLatin1String("\n") + QString(23, QLatin1Char(' ')));
        text += QStringLiteral("  %1 %2\n").arg(usage.leftJustified(20), help);
    }
    return text + '\n'
            + exitStatusHelp(
                    { ExitSuccess, ExitNoAnswer, ExitUsage, ExitPortFailed, ExitOutputFailed })
            + '\n'
            + tr("With several ports, the highest status of any of them; 4 stands\n"
                 "whatever the controllers answered.");
}

// A backup that goes to a full disk or a closed pipe must not pass for one
// that was written.
void Cli::printOut(const QByteArray &bytes)
{
    // The flush belongs to the check: fwrite() may only fill the buffer, and a full disk would
    // then show up after the result had been reported. Empty input passes as written, since 0
    // bytes of 0 were taken.
    const bool written
            = fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) == size_t(bytes.size())
            && fflush(stdout) == 0;
    // errno is read right after the failing call, before anything else can change it. The first
    // error is kept, as later writes may fail for a reason that merely follows from it. A
    // non-empty m_outputError is also what tells checkOutput() that output was lost.
    if (!written && m_outputError.isEmpty())
        m_outputError = QString::fromLocal8Bit(strerror(errno));
}

// Decides the final status: lost output replaces any other code, even that of a failed controller.
int Cli::checkOutput(int exitCode)
{
    // Asks the stream once more, for output that reached stdout by another way than printOut().
    if (m_outputError.isEmpty() && (fflush(stdout) != 0 || ferror(stdout)))
        m_outputError = QString::fromLocal8Bit(strerror(errno));
    if (m_outputError.isEmpty())
        return exitCode;
    printLine(QLatin1String("orva-cli: ")
              + tr("cannot write standard output: %1").arg(m_outputError));
    return ExitOutputFailed;
}

// Returns the status so that a caller can report and leave in one statement. Callers that return
// bool drop it, and their own callers return ExitUsage.
int Cli::usageError(const QString &message)
{
    printLine(QLatin1String("orva-cli: ") + message);
    return ExitUsage;
}

// Prints the error itself, so on false the handler just returns ExitUsage. The message needs
// m_command, which run() sets before it calls a handler.
bool Cli::takesNoArguments(const QStringList &arguments)
{
    if (!arguments.isEmpty()) {
        usageError(tr("%1 takes no arguments").arg(m_command));
        return false;
    }
    return true;
}

// The stricter check, for commands that have no use for --json either. get() accepts that option
// and therefore calls takesNoArguments() directly.
bool Cli::takesNothing(const QStringList &arguments)
{
    if (!takesNoArguments(arguments))
        return false;
    if (m_parser.isSet(m_jsonOption)) {
        usageError(tr("--json goes with get and set only"));
        return false;
    }
    return true;
}

// Keeps the check of standard output around run(), so that none of the many returns in there can
// skip it.
int Cli::exec(const QStringList &arguments)
{
    return checkOutput(run(arguments));
}

// Uses parse() rather than process(), which would print its own message and end the program on an
// error; this way errors get the usual prefix and ExitUsage.
int Cli::run(const QStringList &arguments)
{
    if (!m_parser.parse(arguments))
        return usageError(m_parser.errorText());
    // An unknown option is a usage error even next to --help, because parsing came first. The rate
    // and the command are looked at later, so --help needs neither to be right.
    if (m_parser.isSet(QStringLiteral("help"))) {
        printOut(m_parser.helpText().toLocal8Bit());
        return ExitSuccess;
    }
    // process() knows how to show --help-all with the toolkit's own options.
    if (m_parser.isSet(QStringLiteral("help-all")))
        m_parser.process(arguments);
    if (m_parser.isSet(QStringLiteral("version"))) {
        printOut(Orva::versionText().toLocal8Bit() + '\n');
        return ExitSuccess;
    }

    // isSet() is true only for an option on the command line, not for one that has a default, so
    // the 500000 of --baud does not clash with a given --rate.
    if (m_parser.isSet(m_baudOption) && m_parser.isSet(m_rateOption))
        return usageError(tr("--baud and --rate are the same option; give one"));
    // With neither option given this picks --baud, whose default makes the value 500000.
    const QCommandLineOption &rate = m_parser.isSet(m_rateOption) ? m_rateOption : m_baudOption;
    bool baudOk = false;
    m_baudRate = m_parser.value(rate).toInt(&baudOk);
    // A value such as "250k" fails the conversion, and 115200 converts but is refused. The last
    // name is the long one, so -b is reported as --baud.
    if (!baudOk || (m_baudRate != 250000 && m_baudRate != 500000))
        return usageError(tr("--%1 must be 250000 or 500000").arg(rate.names().constLast()));

    // The parser has taken the options out wherever they stood, so the first word left is the
    // command and the rest are its arguments.
    const QStringList positional = m_parser.positionalArguments();
    if (positional.isEmpty())
        return usageError(tr("no command given; see orva-cli --help"));
    m_command = positional.first();
    for (const Subcommand &command : s_commands) {
        if (m_command == QLatin1String(command.name))
            return (this->*command.handler)(positional.mid(1));
    }
    return usageError(tr("unknown command \"%1\"").arg(m_command));
}

// An empty value counts as given: with --port "" a backup does not supply the ports, and
// choosePorts() then ends in the usage error for no port.
bool Cli::portsGiven() const
{
    return !m_parser.values(m_portOption).isEmpty() || m_parser.isSet(m_allPortsOption);
}

// Fills m_controllers, which onEachController() works on, so it has to run first. Nothing is
// opened yet. Success is 0, which lets callers write "if (const int code = ...)" and pass on
// anything else.
int Cli::choosePorts(const QStringList &ports)
{
    // Kept in a member so that names, --all-ports and later backupPerPort() are resolved against
    // the same list.
    m_systemPorts = availableSerialPorts();
    for (const QString &port : ports) {
        if (port.isEmpty())
            continue;
        // A plain name is added without asking whether it exists; a wrong one fails when it is
        // opened, and the other controllers still get their turn. A pattern without a match stops
        // the whole command below.
        if (!isPortPattern(port)) {
            addController(systemLocationOf(port, m_systemPorts), true);
            continue;
        }
        // As in orva-mqtt, a bare name is one in /dev.
        const QString pattern = port.contains(QLatin1Char('/'))
                ? QDir::cleanPath(QDir::current().absoluteFilePath(port))
                : QLatin1String("/dev/") + port;
        // The pattern is absolute by now: ttyUSB* has become /dev/ttyUSB*, and ../dev/ttyS* given
        // in /tmp has become /dev/ttyS*.
        const QStringList matches = matchingPorts(pattern);
        if (matches.isEmpty()) {
            printLine(QLatin1String("orva-cli: ") + tr("no port matches %1").arg(quoted(port)));
            return ExitPortFailed;
        }
        for (const QString &match : matches)
            addController(match, true);
    }
    // Comes after the --port values, so a port chosen both ways keeps the location and the place
    // in the order that --port gave it.
    if (m_parser.isSet(m_allPortsOption)) {
        const SerialPortList adapters = preferredPorts(m_systemPorts);
        if (adapters.isEmpty()) {
            printLine(QLatin1String("orva-cli: ") + tr("--all-ports: no FTDI adapter found"));
            return ExitPortFailed;
        }
        for (const Orva::SerialPortEntry &adapter : adapters)
            addController(adapter.systemLocation, false);
    }
    if (m_controllers.isEmpty())
        return usageError(tr("%1 needs --port or --all-ports").arg(m_command));
    // Done once all ports are in, because "named" depends on the final count. Two paths to one
    // device leave one controller, which then gets no header line.
    for (ControllerSettings &controller : m_controllers) {
        controller.baudRate = m_baudRate;
        controller.verbose = m_parser.isSet(m_verboseOption);
        controller.named = m_controllers.size() > 1;
    }
    return ExitSuccess;
}

// A link and its target, or a by-id name and the tty it stands for, are one
// controller: two threads on one line would only fail each other.
void Cli::addController(const QString &location, bool named)
{
    // Serves for comparing only; the controller keeps the location it was chosen by, which is what
    // messages show.
    const QString device = canonicalLocation(location);
    // Silence needs both: the port came from --all-ports and its location is the very one chosen
    // before. A by-id name given with --port still gets the message when --all-ports finds its
    // /dev/ttyUSB0.
    if (const auto earlier = m_chosenDevices.constFind(device); earlier != m_chosenDevices.cend()) {
        // --all-ports finding a port that was also given is no news.
        if (named || *earlier != location)
            printLine(QLatin1String("orva-cli: ")
                      + tr("%1 is the same port as %2; using it once").arg(location, *earlier));
        return;
    }
    m_chosenDevices.insert(device, location);
    ControllerSettings controller;
    controller.port = location;
    controller.location = location;
    m_controllers.append(controller);
}

ExitStatus Cli::exitStatusOf(Outcome outcome)
{
    // There is no default, so a compiler can warn when an Outcome is added without a status.
    switch (outcome) {
    case Outcome::Done:
        return ExitSuccess;
    case Outcome::NoAnswer:
        return ExitNoAnswer;
    case Outcome::PortFailed:
        break;
    }
    return ExitPortFailed;
}

// Opening a port takes the toolkit's lock file, which it syncs to disk:
// where /run/lock is no tmpfs that costs a millisecond or more a port, one
// port after another. So the ports are opened side by side, on enough
// threads that the syncs of a fleet overlap (they wait on the disk, not on
// the processor), then handed to this one, whose event loop serves them.
namespace {

// Each thread's event loop takes a descriptor that it cannot do without
// (the toolkit aborts when it gets none), so under a low limit of open
// files the threads stay a small part of it and the ports take the rest:
// one beyond the limit fails and says so.
int openingThreads()
{
    constexpr int most = 32;
    const long limit = openFileLimit();
    // A limit of 1024 gives 16 threads, 256 gives 4, anything below 128 gives 1, and from 2048 on
    // it stays at 32. A negative limit counts as no restriction.
    return limit < 0 ? most : int(std::clamp(limit / 64, 1L, long(most)));
}

} // namespace

// Entry i of the result, of the reports and of m_controllers belong together. A controller whose
// port failed to open is returned too, with the failure in its report.
std::vector<std::unique_ptr<Controller>> Cli::openControllers(std::vector<Report> *reports) const
{
    // Sized before any thread starts: the threads hold pointers to single entries, and growing
    // either vector would leave those dangling. Each thread writes its own entries only, so no
    // lock is needed.
    std::vector<std::unique_ptr<Controller>> controllers(reports->size());
    QThread *const home = QThread::currentThread();
    QThreadPool pool;
    pool.setMaxThreadCount(openingThreads());
    for (int i = 0; i < m_controllers.size(); ++i) {
        pool.start(
                QRunnable::create([settings = m_controllers.at(i), report = &(*reports)[size_t(i)],
                                   controller = &controllers[size_t(i)], home] {
                    auto opened = std::make_unique<Controller>(settings, report);
                    report->outcome = opened->open();
                    // Has to happen on the pool's thread, since an object can only be moved away
                    // by the thread it lives in. Left there, the port would get no events from the
                    // loop that runs on the home thread.
                    opened->port().moveToThread(home);
                    *controller = std::move(opened);
                }));
    }
    // Only after this may the entries be read without a lock.
    pool.waitForDone();
    return controllers;
}

// Common path of get, set, save and run: open all ports, start the task on those that opened,
// serve them in one event loop, then print. The task must see to it that its callback is called
// exactly once for each controller; a missing call leaves the loop running for good.
int Cli::onEachController(const Task &task)
{
    const int count = m_controllers.size();
    // Declared before the controllers, so that it outlives them: each was given a pointer to its
    // report.
    std::vector<Report> reports(static_cast<size_t>(count));
    const std::vector<std::unique_ptr<Controller>> controllers = openControllers(&reports);
    QEventLoop loop;
    int running = 0;
    for (int i = 0; i < count; ++i) {
        Report &report = reports[size_t(i)];
        // A port that did not open keeps that outcome and is not waited for.
        if (report.outcome != Outcome::Done)
            continue;
        ++running;
        // Every controller's end comes from the event loop, never from here.
        task(*controllers[size_t(i)], i, [&report, &running, &loop](Outcome outcome) {
            // The references to locals hold because the loop below returns only after the last
            // callback. These run on this thread, so a plain int will do as counter. With three
            // ports of which one failed to open, running starts at 2 and the second callback quits
            // the loop.
            report.outcome = outcome;
            if (--running == 0)
                loop.quit();
        });
    }
    // When no port opened, nobody would ever call quit().
    if (running > 0)
        loop.exec();

    // Printing waits until all are done and follows the order of choice, so output of different
    // controllers does not mix, whichever answered first.
    int exitCode = ExitSuccess;
    QStringList failures;
    for (int i = 0; i < count; ++i) {
        const ControllerSettings &controller = m_controllers[i];
        const Report &report = reports[size_t(i)];
        print(report, controller);
        const int code = exitStatusOf(report.outcome);
        exitCode = qMax(exitCode, code);
        if (code != ExitSuccess)
            failures.append(QStringLiteral("%1 (%2)").arg(controller.location).arg(code));
    }
    if (count > 1) {
        printLine(QLatin1String("orva-cli: ")
                  + (failures.isEmpty() ? tr("all %1 controllers succeeded").arg(count)
                                        : tr("%1 of %2 controllers failed: %3")
                                                  .arg(failures.size())
                                                  .arg(count)
                                                  .arg(failures.join(QLatin1String(", ")))));
    }
    return exitCode;
}

// Text gets a header line for each controller; JSON Lines name the port in
// every object.
void Cli::print(const Report &report, const ControllerSettings &controller)
{
    // A controller without output gets no header. The blank line stands between groups only, which
    // is why the first header, wherever it falls, goes without.
    if (controller.named && !report.out.isEmpty() && !m_parser.isSet(m_jsonOption)) {
        printOut((m_printedGroup ? "\n==> " : "==> ")
                 + escapedLine(controller.location).toLocal8Bit() + " <==\n");
        m_printedGroup = true;
    }
    printOut(report.out);
    for (const QString &line : report.errors)
        printLine(line);
}

int Cli::listPorts(const QStringList &arguments)
{
    if (!takesNothing(arguments))
        return ExitUsage;
    const SerialPortList ports = availableSerialPorts();
    // Finding no port is not a failure: the hint is printed and the status stays ExitSuccess.
    if (ports.isEmpty()) {
        const QStringList lines
                = tr("No serial port detected!\n\nPlease check connection and try again...")
                          .split(QLatin1Char('\n'));
        for (const QString &line : lines)
            printLine(line);
    }
    printOut(portsText(ports).toLocal8Bit());
    return ExitSuccess;
}

int Cli::get(const QStringList &arguments)
{
    if (!takesNoArguments(arguments))
        return ExitUsage;
    // Any status but 0 means that choosePorts() has already said what was wrong.
    if (const int code = choosePorts(m_parser.values(m_portOption)))
        return code;
    const bool json = m_parser.isSet(m_jsonOption);
    return onEachController([json](Controller &controller, int, const Controller::Done &done) {
        // The callback runs later from the event loop, so it takes its own copy of done. The
        // controller may be held by reference, as onEachController() keeps it until the loop has
        // ended.
        controller.readConfig(
                [&controller, json, done](Outcome outcome, const Config &config, int status) {
                    // Output is handed over before done(), since the last done() ends the loop and
                    // the reports are printed after that.
                    if (outcome == Outcome::Done)
                        controller.print(json ? configJson(config, status, controller.location())
                                              : configText(config, status).toLocal8Bit());
                    done(outcome);
                });
    });
}

// Everything is checked before anything is sent to any controller.
int Cli::set(const QStringList &arguments)
{
    // One entry for each controller, in the order of m_controllers; the task below looks its
    // changes up by index. Both branches must therefore choose the ports as well as fill this.
    std::vector<Assignments> perPort;
    if (m_parser.isSet(m_jsonOption)) {
        if (arguments.size() != 1)
            return usageError(tr("set --json takes one file, or - for standard input"));
        // Chooses the ports itself, because without --port they come from the file.
        if (const int code = backupPerPort(arguments.first(), &perPort))
            return code;
    } else {
        if (arguments.isEmpty())
            return usageError(tr("set needs at least one field=value"));
        Assignments assignments;
        QString error;
        if (!parseAssignments(arguments, &assignments, &error))
            return usageError(error);
        if (const int code = choosePorts(m_parser.values(m_portOption)))
            return code;
        // Can only be filled now that the number of controllers is known.
        perPort.assign(size_t(m_controllers.size()), assignments);
    }
    return onEachController([perPort](Controller &controller, int index,
                                      const Controller::Done &done) {
        const Assignments &changes = perPort[size_t(index)];
        // Reads first and writes the whole configuration back, so fields that were not named keep
        // their values. If the read fails, nothing is written and its outcome becomes that of the
        // command.
        controller.readConfig([&controller, changes, done](Outcome outcome, Config config, int) {
            if (outcome != Outcome::Done) {
                done(outcome);
                return;
            }
            apply(changes, &config);
            // The outcome of the write goes straight to done() and decides the status of this
            // controller.
            controller.writeConfig(config, done);
        });
    });
}

// One object goes to every port chosen; several go each to its own "port",
// and without --port those are the ports.
int Cli::backupPerPort(const QString &fileName, std::vector<Assignments> *perPort)
{
    QList<BackupEntry> entries;
    QString error;
    if (!readBackup(fileName, &entries, &error))
        return usageError(error);
    const QString source = backupName(fileName);
    QStringList ports = m_parser.values(m_portOption);
    // With ports given on the command line, the "port" of an entry serves only to find its
    // controller, and may be absent from a lone object.
    if (!portsGiven()) {
        for (const BackupEntry &entry : std::as_const(entries)) {
            if (entry.port.isEmpty())
                return usageError(QStringLiteral("%1:%2: ").arg(source).arg(entry.line)
                                  + tr("no port; name it with --port"));
            ports.append(entry.port);
        }
    }
    // Also sets m_systemPorts, which the lookup below needs. Two entries for one port leave one
    // controller here and are caught as a duplicate further down.
    if (const int code = choosePorts(ports))
        return code;

    // A line may name the controller by another path than the one chosen.
    QStringList entryDevices;
    for (const BackupEntry &entry : std::as_const(entries))
        entryDevices.append(canonicalLocation(systemLocationOf(entry.port, m_systemPorts)));
    for (const ControllerSettings &controller : std::as_const(m_controllers)) {
        // The port in a lone object is not compared, so the settings of one controller can be
        // restored to another, or to several.
        if (entries.size() == 1) {
            perPort->push_back(entries.first().assignments);
            continue;
        }
        const QString device = canonicalLocation(controller.location);
        const BackupEntry *match = nullptr;
        for (int i = 0; i < entries.size(); ++i) {
            const BackupEntry &entry = entries.at(i);
            if (entryDevices[i] != device)
                continue;
            // The search goes on after a match to find a second one; which of the two to restore
            // would be a guess.
            if (match)
                return usageError(tr("%1 holds more than one configuration for %2")
                                          .arg(source, controller.location));
            match = &entry;
        }
        // Each chosen port needs an entry, but not the other way round: from a backup of three
        // controllers, --port with one of them restores that one and passes over the rest.
        if (!match)
            return usageError(
                    tr("%1 holds no configuration for %2").arg(source, controller.location));
        perPort->push_back(match->assignments);
    }
    return ExitSuccess;
}

int Cli::save(const QStringList &arguments)
{
    return sendToEach(arguments, Orva::SET_EPM);
}

int Cli::runStored(const QStringList &arguments)
{
    return sendToEach(arguments, Orva::GET_EPM);
}

// The outcome of the single command is that of the controller; no configuration is read or written
// on this path.
int Cli::sendToEach(const QStringList &arguments, CommandCode cmd)
{
    if (!takesNothing(arguments))
        return ExitUsage;
    if (const int code = choosePorts(m_parser.values(m_portOption)))
        return code;
    return onEachController([cmd](Controller &controller, int, const Controller::Done &done) {
        controller.sendCommand(cmd, done);
    });
}

} // namespace OrvaCli
