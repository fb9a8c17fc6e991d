// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include <QtTest>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "childprocess.h"
#include "portpattern.h"
#include "serialports.h"

using namespace Orva;

Q_DECLARE_METATYPE(Orva::SerialPortList)

namespace {

// A pseudo-terminal of the test's own: nobody else can hold its other side,
// so whatever holds `path` is what the test made hold it. The master side
// closes with the fixture, however the test ends.
struct OwnTerminal
{
    OwnTerminal()
        : master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC))
    {
        if (master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0)
            path = QString::fromLocal8Bit(::ptsname(master));
    }
    ~OwnTerminal()
    {
        if (master >= 0)
            ::close(master);
    }
    OwnTerminal(const OwnTerminal &) = delete;
    OwnTerminal &operator=(const OwnTerminal &) = delete;

    int master;
    QString path; // empty: no terminal
};

} // namespace

// The port list offered to the user, and the advice given when a port does not open.
class tst_Ports : public QObject
{
    Q_OBJECT

private slots:
    void extraPorts_data();
    void extraPorts();
    void extraPortsFollowSystemPorts();
    void preferredPorts_data();
    void preferredPorts();
    void systemLocationOf_data();
    void systemLocationOf();
    void openFailureHint_data();
    void openFailureHint();
    void heldPortIsReportedBusy();
    void holderHint_data();
    void holderHint();
    void holderIsNamed();
    void portHolder_data();
    void portHolder();
    void lockLeftBehind_data();
    void lockLeftBehind();
    void patternTakes_data();
    void patternTakes();
    void listedSerialTerminal_data();
    void listedSerialTerminal();
};

void tst_Ports::extraPorts_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("paths");
    QTest::newRow("unset") << QString() << QStringList();
    QTest::newRow("one") << "/dev/pts/3" << QStringList{ "/dev/pts/3" };
    QTest::newRow("two") << "/tmp/orva0:/dev/pts/7" << QStringList{ "/tmp/orva0", "/dev/pts/7" };
    QTest::newRow("empty items ignored")
            << "::/tmp/a::/tmp/b:" << QStringList{ "/tmp/a", "/tmp/b" };
}

void tst_Ports::extraPorts()
{
    QFETCH(QString, value);
    QFETCH(QStringList, paths);
    const SerialPortList ports = extraSerialPorts(value);
    QCOMPARE(ports.size(), paths.size());
    for (int i = 0; i < ports.size(); ++i) {
        QCOMPARE(ports[i].name, paths[i]);
        QCOMPARE(ports[i].systemLocation, paths[i]);
        QVERIFY(ports[i].manufacturer.isEmpty());
    }
}

void tst_Ports::extraPortsFollowSystemPorts()
{
    qunsetenv("ORVA_EXTRA_PORTS");
    const SerialPortList system = availableSerialPorts();
    qputenv("ORVA_EXTRA_PORTS", "/tmp/orva-a::/tmp/orva-b");
    const SerialPortList all = availableSerialPorts();
    qunsetenv("ORVA_EXTRA_PORTS");
    QCOMPARE(all.size(), system.size() + 2);
    QCOMPARE(all.at(all.size() - 2).systemLocation, QString("/tmp/orva-a"));
    QCOMPARE(all.last().name, QString("/tmp/orva-b"));
}

// A system's list: name, location and manufacturer as QSerialPortInfo gives them.
static const SerialPortList systemList = {
    { "ttyS0", "/dev/ttyS0", "" },
    { "ttyUSB1", "/dev/ttyUSB1", "FTDI" },
    { "ttyUSB0", "/dev/ttyUSB0", "FTDI Ltd" },
    { "ttyACM0", "/dev/ttyACM0", "ftdi" },
    { "ttyUSB2", "/dev/ttyUSB2", "FTDI" },
};

void tst_Ports::preferredPorts_data()
{
    QTest::addColumn<SerialPortList>("ports");
    QTest::addColumn<QStringList>("preferred"); // locations
    QTest::newRow("none") << SerialPortList() << QStringList();
    QTest::newRow("exactly FTDI, in the system's order")
            << systemList << QStringList{ "/dev/ttyUSB1", "/dev/ttyUSB2" };
    QTest::newRow("no FTDI adapter") << systemList.mid(2, 2) << QStringList();
}

void tst_Ports::preferredPorts()
{
    QFETCH(SerialPortList, ports);
    QFETCH(QStringList, preferred);
    QStringList locations;
    for (const Orva::SerialPortEntry &port : Orva::preferredPorts(ports))
        locations.append(port.systemLocation);
    QCOMPARE(locations, preferred);
}

void tst_Ports::systemLocationOf_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("location");
    QTest::newRow("by name") << "ttyUSB0"
                             << "/dev/ttyUSB0";
    QTest::newRow("by location") << "/dev/ttyUSB2"
                                 << "/dev/ttyUSB2";
    QTest::newRow("not listed: as given") << "/dev/pts/4"
                                          << "/dev/pts/4";
    QTest::newRow("names are case-sensitive") << "TTYUSB0"
                                              << "TTYUSB0";
}

void tst_Ports::systemLocationOf()
{
    QFETCH(QString, port);
    QFETCH(QString, location);
    QCOMPARE(Orva::systemLocationOf(port, systemList), location);
}

void tst_Ports::openFailureHint_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("accessible");
    QTest::addColumn<int>("refusal"); // errno of opening the device file again
    QTest::addColumn<QString>("hint");

    const QString noAccess
            = "No access to /dev/ttyUSB0: ask to be made a member of the group \"dialout\" "
              "(for example: sudo usermod -aG dialout $USER), then log in again.";
    const QString inUse
            = "/dev/ttyUSB0 is in use by another program: close it, then connect again.";
    const QString notAllowed
            = "Permission denied for /dev/ttyUSB0, although its owner and mode allow it: the "
              "device is not allowed here. Check that the service may use it (DeviceAllow= in "
              "its systemd unit) and any security policy.";
    QTest::newRow("no access names the owning group")
            << int(QSerialPort::PermissionError) << false << EACCES << noAccess;
    QTest::newRow("accessible, opens again: locked by another program")
            << int(QSerialPort::PermissionError) << true << 0 << inUse;
    QTest::newRow("accessible, busy: held by another program")
            << int(QSerialPort::PermissionError) << true << EBUSY << inUse;
    QTest::newRow("accessible but denied: a sandbox, not another program")
            << int(QSerialPort::PermissionError) << true << EACCES << notAllowed;
    QTest::newRow("not permitted by a device policy, reported as unknown")
            << int(QSerialPort::UnknownError) << true << EPERM << notAllowed;
    QTest::newRow("out of descriptors: the program's limit, not another program")
            << int(QSerialPort::PermissionError) << true << EMFILE
            << "/dev/ttyUSB0 could not be opened: this program has as many files open as its "
               "limit allows (ulimit -n). Give fewer ports at once, or raise the limit.";
    QTest::newRow("out of descriptors system-wide")
            << int(QSerialPort::UnknownError) << true << ENFILE
            << "/dev/ttyUSB0 could not be opened: the system has as many files open as its limit "
               "allows (fs.file-max). Close other programs, or raise the limit.";
    QTest::newRow("missing device: nothing to add")
            << int(QSerialPort::DeviceNotFoundError) << true << ENOENT << "";
    QTest::newRow("other error: nothing to add")
            << int(QSerialPort::OpenError) << false << EIO << "";
}

void tst_Ports::openFailureHint()
{
    QFETCH(int, error);
    QFETCH(bool, accessible);
    QFETCH(int, refusal);
    QFETCH(QString, hint);
    QCOMPARE(Orva::openFailureHint("/dev/ttyUSB0", QSerialPort::SerialPortError(error), accessible,
                                   "dialout", refusal),
             hint);
}

void tst_Ports::heldPortIsReportedBusy()
{
    // A pseudo-terminal held open by one port object, as another program would.
    QProcess device;
    device.start(QStringLiteral(ORVA_SIM_PATH), QStringList());
    QVERIFY(device.waitForReadyRead(5000));
    const QString path = QString::fromLatin1(device.readLine()).trimmed();
    QSerialPort holder(path);
    QVERIFY(holder.open(QIODevice::ReadWrite));

    QSerialPort second(path);
    QVERIFY(!second.open(QIODevice::ReadWrite));
    QCOMPARE(Orva::openFailureHint(path, second.error()),
             path + " is in use by another program: close it, then connect again.");
    stopChild(device);
}

void tst_Ports::holderHint_data()
{
    QTest::addColumn<bool>("accessible");
    QTest::addColumn<int>("refusal");
    QTest::addColumn<qint64>("pid");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("hint");

    QTest::newRow("the bridge: stop its service")
            << true << EBUSY << qint64(812) << "orva-mqtt"
            << "/dev/ttyUSB0 is held by orva-mqtt (PID 812); stop the service to use it here.";
    QTest::newRow("another program: close it")
            << true << 0 << qint64(4711) << "minicom"
            << "/dev/ttyUSB0 is held by minicom (PID 4711): close it, then connect again.";
    QTest::newRow("holder unknown") << true << EBUSY << qint64(0) << "orva-mqtt"
                                    << "/dev/ttyUSB0 is in use by another program: close it, "
                                       "then connect again.";
    QTest::newRow("no access comes first, whoever holds it")
            << false << EACCES << qint64(812) << "orva-mqtt"
            << "No access to /dev/ttyUSB0: ask to be made a member of the group \"dialout\" "
               "(for example: sudo usermod -aG dialout $USER), then log in again.";
}

void tst_Ports::holderHint()
{
    QFETCH(bool, accessible);
    QFETCH(int, refusal);
    QFETCH(qint64, pid);
    QFETCH(QString, name);
    QFETCH(QString, hint);
    QCOMPARE(Orva::openFailureHint("/dev/ttyUSB0", QSerialPort::PermissionError, accessible,
                                   "dialout", refusal, { pid, name }),
             hint);
}

namespace {

// A child of the test that holds the port at `path`, as another program
// would: "qt" with a QSerialPort (its lock file), "plain" with a descriptor
// alone.
bool startHolder(QProcess *holder, const QString &path, const QString &mode)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ORVA_HOLD_PORT", path);
    env.insert("ORVA_HOLD_MODE", mode);
    holder->setProcessEnvironment(env);
    holder->start(QCoreApplication::applicationFilePath(), QStringList());
    return holder->waitForReadyRead(5000) && holder->readLine().trimmed() == "held";
}

} // namespace

// orva-sim's port held by a child of the test: the hint names the child.
void tst_Ports::holderIsNamed()
{
    QProcess device;
    device.start(QStringLiteral(ORVA_SIM_PATH), QStringList());
    QVERIFY(device.waitForReadyRead(5000));
    const QString path = QString::fromLatin1(device.readLine()).trimmed();
    QProcess holder;
    QVERIFY(startHolder(&holder, path, "qt"));

    QSerialPort second(path);
    QVERIFY(!second.open(QIODevice::ReadWrite));
    QCOMPARE(Orva::openFailureHint(path, second.error()),
             QString("%1 is held by tst_ports (PID %2): close it, then connect again.")
                     .arg(path)
                     .arg(holder.processId()));

    holder.closeWriteChannel();
    QVERIFY(holder.waitForFinished(5000));
    stopChild(device);
}

void tst_Ports::portHolder_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("throughLink"); // asked by a link to the device
    QTest::newRow("lock file") << "qt" << false;
    QTest::newRow("lock file of the device, asked by a link") << "qt" << true;
    QTest::newRow("no lock file: the one process with it open") << "plain" << false;
    QTest::newRow("no lock file, asked by a link") << "plain" << true;
}

// A pseudo-terminal of the test's own, whose other side nobody else holds:
// the child is the one holder, by its lock file or in /proc.
void tst_Ports::portHolder()
{
    QFETCH(QString, mode);
    QFETCH(bool, throughLink);
    const OwnTerminal terminal;
    QVERIFY(!terminal.path.isEmpty());
    const QString &path = terminal.path;
    QTemporaryDir links;
    const QString location = throughLink ? links.filePath("ttyORVA") : path;
    if (throughLink)
        QVERIFY(QFile::link(path, location));
    QCOMPARE(Orva::portHolder(location).pid, qint64(0));

    QProcess holder;
    QVERIFY(startHolder(&holder, path, mode));
    const Orva::PortHolder found = Orva::portHolder(location);
    QCOMPARE(found.pid, holder.processId());
    QCOMPARE(found.name, QString("tst_ports"));

    holder.closeWriteChannel();
    QVERIFY(holder.waitForFinished(5000));
    QCOMPARE(Orva::portHolder(location).pid, qint64(0));
}

void tst_Ports::lockLeftBehind_data()
{
    QTest::addColumn<QString>("program"); // the lock file's second line
    QTest::addColumn<bool>("upgraded"); // the running program's file replaced
    QTest::addColumn<bool>("held");
    QTest::newRow("its PID runs the program it names") << "orva-mqtt" << false << true;
    QTest::newRow("the program it names, upgraded since it started") << "orva-mqtt" << true << true;
    QTest::newRow("its PID runs another program now") << "orva-cli" << false << false;
}

// A program killed before it could remove its lock file leaves it behind, and
// the system gives its PID to another program in time (a busy host does so
// within minutes): the lock is stale, as the toolkit itself judges it. The
// program here is a copy of sleep named orva-mqtt.
void tst_Ports::lockLeftBehind()
{
    QFETCH(QString, program);
    QFETCH(bool, upgraded);
    QFETCH(bool, held);
    const OwnTerminal terminal;
    QVERIFY(!terminal.path.isEmpty());
    // Nobody else can hold the new terminal: a lock of its name is stale.
    QFile lock("/var/lock/LCK.." + terminal.path.mid(5).replace('/', '_'));
    if (!lock.open(QIODevice::WriteOnly | QIODevice::Truncate))
        QSKIP("no lock file can be written where the toolkit writes them");
    const auto removeLock = qScopeGuard([&lock] { lock.remove(); });
    // Beside the test, where programs may run (a /tmp may be noexec).
    QTemporaryDir bin(QCoreApplication::applicationDirPath() + "/lockLeftBehind-XXXXXX");
    const QString executable = bin.filePath("orva-mqtt");
    QVERIFY(QFile::copy(QStandardPaths::findExecutable("sleep"), executable));
    QProcess other;
    other.start(executable, { "60" });
    QVERIFY(other.waitForStarted(5000));
    if (upgraded)
        QVERIFY(QFile::remove(executable));

    lock.write(QString("%1\n%2\nhost\n").arg(other.processId(), 10).arg(program).toUtf8());
    lock.close();
    const qint64 pid = other.processId();
    const Orva::PortHolder found = Orva::portHolder(terminal.path);
    QVERIFY(stopChild(other));
    QCOMPARE(found.pid, held ? pid : qint64(0));
}

namespace {

// The child of startHolder(): holds the port until its standard input ends.
int holdPort(const QString &path, const QString &mode)
{
    QSerialPort port(path);
    if (mode == QLatin1String("qt")) {
        if (!port.open(QIODevice::ReadWrite))
            return 1;
    } else {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY);
        if (fd < 0 || ::ioctl(fd, TIOCEXCL) != 0)
            return 1;
    }
    std::puts("held");
    std::fflush(stdout);
    char byte = 0;
    while (::read(STDIN_FILENO, &byte, 1) > 0) { }
    return 0;
}

} // namespace

void tst_Ports::patternTakes_data()
{
    QTest::addColumn<QString>("kind"); // what the entry "port" in a directory is
    QTest::addColumn<QString>("target"); // of a link
    QTest::addColumn<bool>("byPattern"); // taken by "DIR/*"
    QTest::addColumn<bool>("byPath"); // taken by "DIR/port"

    QTest::newRow("a link to a pseudo-terminal, as orva-sim makes") << "pty"
                                                                    << "" << true << true;
    QTest::newRow("a link to /dev/null") << "link"
                                         << "/dev/null" << false << true;
    QTest::newRow("a link to /dev/tty, the user's terminal") << "link"
                                                             << "/dev/tty" << false << true;
    QTest::newRow("a link to /dev/console") << "link"
                                            << "/dev/console" << false << true;
    QTest::newRow("a link to a virtual console") << "link"
                                                 << "/dev/tty1" << false << true;
    QTest::newRow("a link to /dev/ptmx") << "link"
                                         << "/dev/ptmx" << false << true;
    QTest::newRow("a FIFO") << "fifo"
                            << "" << false << false;
    QTest::newRow("a regular file") << "file"
                                    << "" << false << false;
}

// A wildcard over a directory of devices takes the ports in it and nothing a
// frame must not be written to; a path given in full is taken as before.
void tst_Ports::patternTakes()
{
    QFETCH(QString, kind);
    QFETCH(QString, target);
    QFETCH(bool, byPattern);
    QFETCH(bool, byPath);
    QTemporaryDir directory;
    QVERIFY(directory.isValid());
    const QString port = directory.filePath("port");
    const OwnTerminal terminal;
    if (kind == "pty") {
        QVERIFY(!terminal.path.isEmpty());
        target = terminal.path;
    }
    if (kind == "fifo")
        QCOMPARE(::mkfifo(QFile::encodeName(port).constData(), 0600), 0);
    else if (kind == "file")
        QVERIFY(QFile(port).open(QIODevice::WriteOnly));
    else if (!QFileInfo::exists(target))
        QSKIP(qPrintable(target + " is not on this system"));
    else
        QVERIFY(QFile::link(target, port));

    const QStringList taken = byPattern ? QStringList{ port } : QStringList();
    QCOMPARE(Orva::matchingPorts(directory.filePath("*")), taken);
    QCOMPARE(Orva::matchingPorts(directory.filePath("p?rt")), taken);
    QCOMPARE(Orva::matchingPorts(port), byPath ? QStringList{ port } : QStringList());
}

void tst_Ports::listedSerialTerminal_data()
{
    QTest::addColumn<QString>("subsystem"); // the class the device's sysfs entry links to
    QTest::addColumn<bool>("hardware"); // whether it has a "device" link
    QTest::addColumn<QString>("type"); // its serial core "type", "" for none
    QTest::addColumn<bool>("listed");

    QTest::newRow("a USB serial adapter") << "tty" << true << "" << true;
    QTest::newRow("a 16550 port with its UART") << "tty" << true << "4" << true;
    QTest::newRow("a 16550 slot without a UART") << "tty" << true << "0" << false;
    QTest::newRow("a virtual console, /dev/tty or /dev/console") << "tty" << false << "" << false;
    QTest::newRow("a device of another class") << "mem" << true << "" << false;
}

// The sysfs entry of a device, as /sys/dev/char/M:N shows it, tells a
// serial port from the other terminals without opening it.
void tst_Ports::listedSerialTerminal()
{
    QFETCH(QString, subsystem);
    QFETCH(bool, hardware);
    QFETCH(QString, type);
    QFETCH(bool, listed);
    QTemporaryDir sysfs;
    QVERIFY(sysfs.isValid());
    const QString classDirectory = sysfs.filePath("class/" + subsystem);
    const QString entry = sysfs.filePath("devices/port");
    QVERIFY(QDir().mkpath(classDirectory) && QDir().mkpath(entry));
    QVERIFY(QFile::link(classDirectory, entry + "/subsystem"));
    if (hardware)
        QVERIFY(QFile::link(sysfs.path(), entry + "/device"));
    if (!type.isEmpty()) {
        QFile file(entry + "/type");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(type.toLatin1() + '\n');
    }
    QCOMPARE(Orva::isListedSerialTerminal(entry), listed);
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("ORVA_HOLD_PORT"))
        return holdPort(qEnvironmentVariable("ORVA_HOLD_PORT"),
                        qEnvironmentVariable("ORVA_HOLD_MODE"));
    tst_Ports test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ports.moc"
