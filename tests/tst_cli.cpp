// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include <QtTest>
#include <QSerialPort>

#include <sys/resource.h>
#include <unistd.h>

#include "testsupport.h"

// orva-cli, the built program, against virtual devices on pseudo-terminals.
// In the tables "@port" stands for the first device's path and "@1", "@2", ...
// for the paths of the devices in the order they were started.
class tst_Cli : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void get_data();
    void get();
    void set_data();
    void set();
    void storedConfiguration_data();
    void storedConfiguration();
    void verboseLogsOnStandardError_data();
    void verboseLogsOnStandardError();
    void failures_data();
    void failures();
    void portHeldByAnotherProgram();
    void followsLocale_data();
    void followsLocale();
    void portsListsExtraPorts();
    void help_data();
    void help();
    void roundTrip_data();
    void roundTrip();
    void severalPorts_data();
    void severalPorts();
    void restoreToTheirPorts_data();
    void restoreToTheirPorts();
    void fileLimit_data();
    void fileLimit();
    void unwritableOutput_data();
    void unwritableOutput();
    void stalledDevice();
    void simulatorExitStatuses_data();
    void simulatorExitStatuses();

private:
    struct Result
    {
        // Stays -1 when the program had to be killed or did not end normally, so that it matches
        // none of the statuses the tables expect.
        int exitCode = -1;
        QString out;
        QStringList errors; // stderr lines
    };

    void startDevice(const QStringList &arguments = {});
    // One device per entry: its record, then control lines, ';'-separated.
    void startDevices(const QStringList &devices);
    QString withPaths(QString text) const;
    QStringList withPaths(const QStringList &texts) const;
    // `redirect` is a shell redirection of orva-cli's standard output.
    // `fileLimit` is the soft and hard limit of open files, "SOFT:HARD".
    Result run(const QStringList &arguments, const QString &locale = "en_US",
               const QString &extraPorts = QString(), const QByteArray &input = QByteArray(),
               const QString &redirect = QString(), const QString &fileLimit = QString());
    QStringList framesReceived(SimulatorProcess *device = nullptr);

    SimulatorProcess *m_device = nullptr; // the first of m_devices
    // Owned by the test and deleted in cleanup(). The order matters: entry 0 is "@1" in the
    // tables, entry 1 is "@2", and so on.
    QList<SimulatorProcess *> m_devices;
    QTemporaryDir m_links; // "@L1", "@L2", ...: a symlink to each device
};

// The record most rows start from, eight bytes in hex: program 05 (red wave), colour 10 20 30,
// brightness 80 (128), speed 0a (10), colour order 02 (RBG) and 3c (60) LEDs. The expected SET_CFG
// frames carry the same bytes in the same order, so a row shows at a glance which byte an
// assignment has changed.
static const char redWave[] = "05102030800a023c";

void tst_Cli::cleanup()
{
    // A link left behind names a terminal number that the system gives
    // again, maybe to another test's device, which a pattern would then take.
    for (int i = 1; i <= m_devices.size(); ++i)
        QFile::remove(m_links.filePath("by-id-" + QString::number(i)));
    // The links are removed first because their number is taken from m_devices. Resetting m_device
    // matters as well: withPaths() tests it before it reads a path, and a pointer kept from the
    // row before would lead to a deleted device.
    qDeleteAll(m_devices);
    m_devices.clear();
    m_device = nullptr;
}

// Can be called several times in one test. m_device stays at the first device, while the new one
// is m_devices.last(). The link takes its number from the list's size after the append, so the
// first device gets "by-id-1", which matches "@L1". A failed check returns from this function
// only, and the calling test goes on.
void tst_Cli::startDevice(const QStringList &arguments)
{
    m_devices.append(new SimulatorProcess(arguments));
    m_device = m_devices.first();
    QVERIFY2(m_devices.last()->isRunning(), "the virtual device did not start");
    // Another name for the same device, as /dev/serial/by-id/... is for a tty.
    const QString link = m_links.filePath("by-id-" + QString::number(m_devices.size()));
    // QFile::link() does not replace an existing file, so a link of the same name has to go first.
    QFile::remove(link);
    QVERIFY(QFile::link(m_devices.last()->path(), link));
}

// The first part of each entry is the record the device starts with, the rest are control lines
// sent once it runs. "ff8090a0ff90ffb0;status 171" starts a device with --config ff8090a0ff90ffb0
// and then sends it "status 171". The part before the first ';' is needed even where the record
// does not matter.
void tst_Cli::startDevices(const QStringList &devices)
{
    for (const QString &device : devices) {
        QStringList lines = device.split(';');
        startDevice({ "--config", lines.takeFirst() });
        for (const QString &line : std::as_const(lines))
            QVERIFY2(m_devices.last()->command(line), qPrintable(line));
    }
}

// Used on arguments and on expected texts alike, so that both sides of a comparison name the same
// paths. A placeholder without a device behind it stays as it is, as do "@file" and "@pipe", which
// the tests that use them replace themselves.
QString tst_Cli::withPaths(QString text) const
{
    // The missing port is this process's own: the same row of another suite
    // running beside this one takes the toolkit's lock on the name for its
    // open, and the row would find the port held.
    text.replace("/dev/orva-cli-missing",
                 "/dev/orva-cli-missing-" + QString::number(QCoreApplication::applicationPid()));
    text.replace("@links", m_links.path());
    // Counts down because "@1" is also the start of "@10". Going up, with ten or more devices,
    // "@12" would become the path of the first device followed by a 2. fileLimit() starts up to 40
    // devices and depends on this.
    for (int i = m_devices.size(); i >= 1; --i) {
        text.replace("@L" + QString::number(i), m_links.filePath("by-id-" + QString::number(i)));
        text.replace('@' + QString::number(i), m_devices[i - 1]->path());
    }
    // Without this test a row that starts no device would read the path through a null pointer.
    if (m_device)
        text.replace("@port", m_device->path());
    return text;
}

QStringList tst_Cli::withPaths(const QStringList &texts) const
{
    QStringList substituted;
    for (const QString &text : texts)
        substituted.append(withPaths(text));
    return substituted;
}

// Runs orva-cli to its end and collects what it printed. The two wrappers nest: a redirection puts
// a shell around the program, and a file limit puts prlimit around whatever is to be run by then.
// The arguments pass through withPaths() here, so callers hand over the placeholders; `redirect`,
// `extraPorts` and `input` are taken literally.
tst_Cli::Result tst_Cli::run(const QStringList &arguments, const QString &locale,
                             const QString &extraPorts, const QByteArray &input,
                             const QString &redirect, const QString &fileLimit)
{
    QStringList substituted = withPaths(arguments);
    QString program = QStringLiteral(ORVA_CLI_PATH);
    if (!redirect.isEmpty()) {
        // The shell gets the program as $0 and the arguments as $@, quoted, so that "program=red
        // wave" stays one argument; only the redirection is read as shell text. exec puts the
        // program in the shell's place, so that its exit status, or a signal that ends it, is what
        // QProcess sees.
        substituted = QStringList{ "-c", "exec \"$0\" \"$@\" " + redirect, program } + substituted;
        program = "/bin/sh";
    }
    if (!fileLimit.isEmpty()) {
        substituted = QStringList{ "--nofile=" + fileLimit, program } + substituted;
        program = "prlimit";
    }

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LANG", locale + ".UTF-8");
    // These variables take precedence over LANG. Left in place, the language of the machine that
    // runs the tests would decide the messages instead of `locale`.
    for (const char *name : { "LC_ALL", "LC_MESSAGES", "LANGUAGE" })
        env.remove(name);
    // Removed first, so that extra ports set in the tester's own environment do not show up in a
    // row that asks for none.
    env.remove("ORVA_EXTRA_PORTS");
    if (!extraPorts.isEmpty())
        env.insert("ORVA_EXTRA_PORTS", extraPorts);

    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, substituted);
    process.write(input);
    // Ends the standard input after `input`, also when that is empty. "set --json -" reads to the
    // end of its input and would otherwise wait until the time-out.
    process.closeWriteChannel();
    Result result;
    // Covers three cases: the program did not start, ran for more than 10 seconds, or was ended by
    // a signal. The result then keeps exit code -1 and carries one line of explanation, which
    // shows up in the comparison of the errors. Waiting after the kill makes sure that the process
    // is gone before the QProcess object is destroyed.
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit) {
        signalChild(process, SIGKILL);
        process.waitForFinished();
        result.errors.append("orva-cli did not finish normally");
        return result;
    }
    result.exitCode = process.exitCode();
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    // Empty lines are dropped, so the tables list only lines with text, and a blank line on
    // standard error goes unnoticed.
    result.errors
            = QString::fromUtf8(process.readAllStandardError()).split('\n', Qt::SkipEmptyParts);
    return result;
}

// Every frame the device has received from orva-cli. A frame of our own goes
// after them through the same line: once the device reports it, nothing that
// orva-cli wrote can still be on its way.
QStringList tst_Cli::framesReceived(SimulatorProcess *device)
{
    // Meant to be called once for each device and at the end of a test: the device keeps the
    // marker in its list, so a second call would return the first marker among the frames. The
    // port must be free at that moment, since it is opened here.
    if (!device)
        device = m_device;
    const QString marker = "A5 5A FF 7E"; // a command orva-cli never sends
    QSerialPort port(device->path());
    // Failures are returned as text in the list because QVERIFY cannot be used in a function that
    // returns a value. Such an entry equals no frame, so the caller's comparison fails and prints
    // the reason.
    if (!port.open(QIODevice::ReadWrite))
        return { "cannot open " + device->path() + ": " + port.errorString() };
    port.write(QByteArray::fromHex(marker.toLatin1()));
    port.waitForBytesWritten(1000);
    // This uses up the device's queued lines, but frames() reads from a list of its own and still
    // returns the earlier frames. The result of the wait is not needed: a marker that did not
    // arrive is noticed from the last frame below.
    device->waitForLine("> " + marker);
    QStringList frames = device->frames();
    if (frames.isEmpty() || frames.last() != marker)
        return frames << "(marker frame not received)";
    frames.removeLast();
    return frames;
}

// "label:   value" lines with the padding reduced to one blank.
static QStringList labelledLines(const QString &text)
{
    QStringList lines;
    for (const QString &line : text.split('\n', Qt::SkipEmptyParts)) {
        // "fixed color:        #102030" becomes "fixed color: #102030". The first colon splits the
        // line, so a value may contain more of them. In a line without a colon, the index of -1
        // leaves the label empty and the whole text follows a blank.
        const int colon = line.indexOf(':');
        lines.append(line.left(colon + 1) + ' ' + line.mid(colon + 1).trimmed());
    }
    return lines;
}

// The tables leave out the program's name, which stands in front of each message on standard
// error. Rows whose output also has lines without it, such as the --verbose log, spell out their
// lines in full instead.
static QStringList withPrefix(const QStringList &messages)
{
    QStringList lines;
    for (const QString &message : messages)
        lines.append("orva-cli: " + message);
    return lines;
}

// Each row gives one record and both forms in which it is shown. Colour order stands after speed
// in the record but before brightness in the text, so values that differ from each other reveal a
// mix-up: in the first row 80 0a 02 must come out as order 2, brightness 128 and speed 10.
void tst_Cli::get_data()
{
    QTest::addColumn<QString>("device"); // its record, then control lines
    QTest::addColumn<QStringList>("text");
    QTest::addColumn<QByteArray>("json"); // without the port

    QTest::newRow("known program and order")
            << redWave
            << QStringList{ "standalone program: 5 (red wave)",
                            "fixed color: #102030",
                            "led color order: RBG",
                            "brightness: 128",
                            "effect speed: 10",
                            "leds per channel: 60",
                            "reply status: 00" }
            << QByteArray(R"({"program":5,"programName":"red wave","color":"#102030","colorOrder":2,
                             "colorOrderName":"RBG","brightness":128,"speed":10,"leds":60,
                             "status":0})");
    QTest::newRow("lowest values, colour in upper-case hex")
            << "01abcdef00030001"
            << QStringList{ "standalone program: 1 (fixed color)",
                            "fixed color: #ABCDEF",
                            "led color order: RGB",
                            "brightness: 0",
                            "effect speed: 3",
                            "leds per channel: 1",
                            "reply status: 00" }
            << QByteArray(
                       R"({"program":1,"programName":"fixed color","color":"#ABCDEF","colorOrder":0,
                             "colorOrderName":"RGB","brightness":0,"speed":3,"leds":1,"status":0})");
    QTest::newRow("last entries of both tables")
            << "0c0000000a0f0510"
            << QStringList{ "standalone program: 12 (spark)",
                            "fixed color: #000000",
                            "led color order: GBR",
                            "brightness: 10",
                            "effect speed: 15",
                            "leds per channel: 16",
                            "reply status: 00" }
            << QByteArray(R"({"program":12,"programName":"spark","color":"#000000","colorOrder":5,
                             "colorOrderName":"GBR","brightness":10,"speed":15,"leds":16,
                             "status":0})");
    // 0d is 13, one more than spark (12), and colour order 06 is one more than GBR (5). The number
    // is still shown, with "unknown" in the text and null as the name in JSON, so that a reader of
    // the JSON can tell a missing name from a real one.
    QTest::newRow("first values past both tables")
            << "0d01020340050609"
            << QStringList{ "standalone program: 13 (unknown)",
                            "fixed color: #010203",
                            "led color order: 6 (unknown)",
                            "brightness: 64",
                            "effect speed: 5",
                            "leds per channel: 9",
                            "reply status: 00" }
            << QByteArray(R"({"program":13,"programName":null,"color":"#010203","colorOrder":6,
                             "colorOrderName":null,"brightness":64,"speed":5,"leds":9,"status":0})");
    // Read as signed bytes these would come out negative: 90 must be 144 and b0 must be 176. The
    // status is shown in hex in the text and as a number in JSON, so 171 appears once as AB and
    // once as 171.
    QTest::newRow("bytes from 0x80 unsigned, status too")
            << "ff8090a0ff90ffb0;status 171"
            << QStringList{ "standalone program: 255 (unknown)",
                            "fixed color: #8090A0",
                            "led color order: 255 (unknown)",
                            "brightness: 255",
                            "effect speed: 144",
                            "leds per channel: 176",
                            "reply status: AB" }
            << QByteArray(R"({"program":255,"programName":null,"color":"#8090A0","colorOrder":255,
                             "colorOrderName":null,"brightness":255,"speed":144,"leds":176,
                             "status":171})");
}

// Reads the same device twice, as text and as JSON, with the options once before and once after
// the command and under its short and long name. Neither run may write anything to standard error.
void tst_Cli::get()
{
    QFETCH(QString, device);
    QFETCH(QStringList, text);
    QFETCH(QByteArray, json);
    startDevices({ device });

    const Result plain = run({ "--port", "@port", "get" });
    QCOMPARE(plain.errors, QStringList());
    QCOMPARE(plain.exitCode, 0);
    QCOMPARE(labelledLines(plain.out), text);

    // JSON keeps its English names whatever the language.
    const Result asJson = run({ "get", "--json", "-p", "@port" }, "de_DE");
    QCOMPARE(asJson.errors, QStringList());
    QCOMPARE(asJson.exitCode, 0);
    // One object to a line, with a line break at its end: this is what lets the output of several
    // controllers be read as JSON Lines.
    QCOMPARE(asJson.out.count('\n'), 1);
    QVERIFY(asJson.out.endsWith('\n'));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(asJson.out.toUtf8(), &error);
    QVERIFY2(document.isObject(), qPrintable(error.errorString() + ": " + asJson.out));
    QJsonObject expected = QJsonDocument::fromJson(json).object();
    // The path of the pseudo-terminal differs from run to run, so it is added here and not in the
    // table. The objects are compared as parsed, which leaves the order of keys and the blanks out
    // of the comparison.
    expected.insert("port", m_device->path());
    QCOMPARE(document.object(), expected);

    // One GET_CFG for each of the two runs and nothing else: reading must not change the device.
    QCOMPARE(framesReceived(), QStringList({ "A5 5A FF C1", "A5 5A FF C1" }));
}

// Each row names the record held before, the assignments, and the record that must be sent back.
// Bytes the assignments do not name have to return as they were: "program=fire" turns 05 into 0B
// (11) and leaves the other seven bytes alone.
void tst_Cli::set_data()
{
    QTest::addColumn<QString>("record"); // what the device holds
    QTest::addColumn<QStringList>("fields"); // the assignments given to set
    QTest::addColumn<QString>("sent"); // the record of the SET_CFG frame
    QTest::addColumn<QString>("locale");

    const QString held = "05 10 20 30 80 0A 02 3C";
    QTest::newRow("program by name")
            << redWave << QStringList{ "program=fire" } << "0B 10 20 30 80 0A 02 3C"
            << "en_US";
    QTest::newRow("program name with blank, any case")
            << redWave << QStringList{ "program=Glitter WHITE" } << "09 10 20 30 80 0A 02 3C"
            << "en_US";
    // Program 0 has a name as well, and the 0 must not be taken for a value that was left out.
    QTest::newRow("program 0 by name")
            << redWave << QStringList{ "program=none" } << "00 10 20 30 80 0A 02 3C"
            << "en_US";
    QTest::newRow("program 12 by number")
            << redWave << QStringList{ "program=12" } << "0C 10 20 30 80 0A 02 3C"
            << "en_US";
    QTest::newRow("program 0 by number")
            << redWave << QStringList{ "program=0" } << "00 10 20 30 80 0A 02 3C"
            << "en_US";
    QTest::newRow("color with #") << redWave << QStringList{ "color=#A1B2C3" }
                                  << "05 A1 B2 C3 80 0A 02 3C"
                                  << "en_US";
    QTest::newRow("color without #, lower case")
            << redWave << QStringList{ "color=0a0b0c" } << "05 0A 0B 0C 80 0A 02 3C"
            << "en_US";
    QTest::newRow("colour order by name")
            << redWave << QStringList{ "colorOrder=BGR" } << "05 10 20 30 80 0A 03 3C"
            << "en_US";
    QTest::newRow("colour order name in lower case")
            << redWave << QStringList{ "colorOrder=gbr" } << "05 10 20 30 80 0A 05 3C"
            << "en_US";
    QTest::newRow("colour order 0 by number")
            << redWave << QStringList{ "colorOrder=0" } << "05 10 20 30 80 0A 00 3C"
            << "en_US";
    QTest::newRow("colour order 5 by number")
            << redWave << QStringList{ "colorOrder=5" } << "05 10 20 30 80 0A 05 3C"
            << "en_US";
    QTest::newRow("brightness 0") << redWave << QStringList{ "brightness=0" }
                                  << "05 10 20 30 00 0A 02 3C"
                                  << "en_US";
    QTest::newRow("brightness 255")
            << redWave << QStringList{ "brightness=255" } << "05 10 20 30 FF 0A 02 3C"
            << "en_US";
    QTest::newRow("speed 3") << redWave << QStringList{ "speed=3" } << "05 10 20 30 80 03 02 3C"
                             << "en_US";
    QTest::newRow("speed 255") << redWave << QStringList{ "speed=255" } << "05 10 20 30 80 FF 02 3C"
                               << "en_US";
    QTest::newRow("leds 1") << redWave << QStringList{ "leds=1" } << "05 10 20 30 80 0A 02 01"
                            << "en_US";
    QTest::newRow("leds 255") << redWave << QStringList{ "leds=255" } << "05 10 20 30 80 0A 02 FF"
                              << "en_US";
    QTest::newRow("field name in any case")
            << redWave << QStringList{ "Leds=7" } << "05 10 20 30 80 0A 02 07"
            << "en_US";
    // Assigning what the device already holds still sends the SET_CFG frame; the write is not
    // skipped as needless.
    QTest::newRow("the value the device holds")
            << redWave << QStringList{ "program=red wave" } << held << "en_US";
    // Starts from a record of zeros, so that each byte of the expected frame can only come from an
    // assignment. The fields are given in the order of the text output, while the frame has
    // brightness and speed before the colour order: 80 0A 01 for 128, 10 and GRB.
    QTest::newRow("every field at once")
            << "0000000000000000"
            << QStringList{ "program=fire",   "color=#123456", "colorOrder=GRB",
                            "brightness=128", "speed=10",      "leds=60" }
            << "0B 12 34 56 80 0A 01 3C"
            << "en_US";
    // Program 13 and colour order 6 have no name, yet changing the brightness must not replace
    // them by a known value. Only the fifth byte differs, from 40 to 01.
    QTest::newRow("unknown values the device holds go back unchanged")
            << "0d01020340050609" << QStringList{ "brightness=1" } << "0D 01 02 03 01 05 06 09"
            << "en_US";
    QTest::newRow("a program number no name stands for")
            << redWave << QStringList{ "program=13" } << "0D 10 20 30 80 0A 02 3C"
            << "en_US";
    QTest::newRow("a colour order number no name stands for")
            << redWave << QStringList{ "colorOrder=255" } << "05 10 20 30 80 0A FF 3C"
            << "en_US";
    QTest::newRow("colour order by its name key")
            << redWave << QStringList{ "colorOrderName=brg" } << "05 10 20 30 80 0A 04 3C"
            << "en_US";
    // The name key and the number key set the same byte. Giving both is accepted as long as they
    // agree, here on 11; the failures table has the rows where they do not.
    QTest::newRow("name and number that agree")
            << redWave << QStringList{ "programName=FIRE", "program=11" }
            << "0B 10 20 30 80 0A 02 3C"
            << "en_US";
    QTest::newRow("German program name")
            << redWave << QStringList{ "program=Feuer" } << "0B 10 20 30 80 0A 02 3C"
            << "de_DE";
    QTest::newRow("German program name with blank, any case")
            << redWave << QStringList{ "program=GLITZER dunkel" } << "0A 10 20 30 80 0A 02 3C"
            << "de_DE";
    // Under a German locale the English names remain valid next to the translated ones. The
    // reverse does not hold: "Feuer" is refused under an English locale, as a row of the failures
    // table checks.
    QTest::newRow("English program name under a German locale")
            << redWave << QStringList{ "program=spark" } << "0C 10 20 30 80 0A 02 3C"
            << "de_DE";
    // The name has a letter outside ASCII, so this also covers the way of an argument through the
    // UTF-8 locale that run() sets.
    QTest::newRow("German name agreeing with its number")
            << redWave << QStringList{ "program=3", "programName=Regenbogen-Überblendung" }
            << "03 10 20 30 80 0A 02 3C"
            << "de_DE";
}

void tst_Cli::set()
{
    QFETCH(QString, record);
    QFETCH(QStringList, fields);
    QFETCH(QString, sent);
    QFETCH(QString, locale);
    startDevice({ "--config", record });

    const Result result = run(QStringList{ "-p", "@port", "set" } + fields, locale);
    QCOMPARE(result.errors, QStringList());
    QCOMPARE(result.out, QString());
    QCOMPARE(result.exitCode, 0);
    // The record goes out whole, so orva-cli has to read it first and put the changed fields into
    // it. This is why one GET_CFG comes before the SET_CFG, also in the row that assigns every
    // field.
    QCOMPARE(framesReceived(), QStringList({ "A5 5A FF C1", "A5 5A FF C0 " + sent }));
}

// These commands act on what the controller holds and need no record: the single frame is C2 for
// save and C3 for run, with no GET_CFG before it. The last row also puts the options after the
// command.
void tst_Cli::storedConfiguration_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("frame");

    QTest::newRow("save") << QStringList{ "-p", "@port", "save" } << "A5 5A FF C2";
    QTest::newRow("run") << QStringList{ "-p", "@port", "run" } << "A5 5A FF C3";
    QTest::newRow("run at 250000 baud, options last")
            << QStringList{ "run", "--baud", "250000", "--port", "@port" } << "A5 5A FF C3";
}

void tst_Cli::storedConfiguration()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, frame);
    startDevice({ "--config", redWave });

    const Result result = run(arguments);
    QCOMPARE(result.errors, QStringList());
    QCOMPARE(result.out, QString());
    QCOMPARE(result.exitCode, 0);
    // A QStringList made from one string: exactly one frame, with nothing read or written around
    // it.
    QCOMPARE(framesReceived(), QStringList(frame));
}

// The expected lines are the complete standard error in its order: "> " marks bytes sent, "< "
// bytes received. The reply to GET_CFG has nine bytes, the status 00 and then the eight of the
// record, while save and set are answered by the status alone.
void tst_Cli::verboseLogsOnStandardError_data()
{
    QTest::addColumn<QString>("fault"); // a device control line, or none
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("log");

    const QString getReply = "< 00 05 10 20 30 80 0A 02 3C";
    QTest::newRow("get --json") << QString()
                                << QStringList{ "-p", "@port", "--verbose", "get", "--json" }
                                << QStringList{ "> A5 5A FF C1", getReply };
    QTest::newRow("set") << QString()
                         << QStringList{ "-p", "@port", "set", "leds=255", "--verbose" }
                         << QStringList{ "> A5 5A FF C1", getReply,
                                         "> A5 5A FF C0 05 10 20 30 80 0A 02 FF", "< 00" };
    QTest::newRow("save") << QString() << QStringList{ "--verbose", "-p", "@port", "save" }
                          << QStringList{ "> A5 5A FF C2", "< 00" };
    // A device that keeps talking: its first bytes and their count, not a
    // line of every byte.
    const QString first32 = "00" + QString(" EE").repeated(31);
    // "extra 5000" makes the device send 5000 more bytes after its status, 5001 in all. The log
    // shows the first 32, which are 00 and 31 times EE, and then the count. The reply still starts
    // with 00, but it is not the single byte expected, so a notice follows; the exit code stays 0.
    QTest::newRow("long reply") << "extra 5000" << QStringList{ "--verbose", "-p", "@port", "save" }
                                << QStringList{ "> A5 5A FF C2",
                                                "< " + first32 + " ... (5001 bytes)",
                                                "orva-cli: the reply to SET_EPM was " + first32
                                                        + " ... (5001 bytes) instead of 00" };
}

void tst_Cli::verboseLogsOnStandardError()
{
    QFETCH(QString, fault);
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, log);
    startDevice({ "--config", redWave });
    if (!fault.isEmpty())
        QVERIFY(m_device->command(fault));

    const Result result = run(arguments);
    QCOMPARE(result.exitCode, 0);
    // The whole list is compared, so a line too many fails the row just as a missing one does.
    QCOMPARE(result.errors, log);
    // Standard output stays what it is without --verbose.
    if (arguments.contains("--json"))
        QVERIFY2(QJsonDocument::fromJson(result.out.toUtf8()).isObject(), qPrintable(result.out));
    else
        QCOMPARE(result.out, QString());
}

// The exit codes group the rows: 2 for a usage or value error, which is found before anything is
// sent, 1 for a device that opened but did not answer properly, and 3 for a port that did not
// open. The frames column is the proof of how far the program went before it gave up.
void tst_Cli::failures_data()
{
    QTest::addColumn<QString>("fault"); // device control lines, ';'-separated
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("messages"); // stderr, after "orva-cli: "
    QTest::addColumn<QStringList>("frames"); // what the device received
    QTest::addColumn<QByteArray>("input"); // standard input

    const QStringList none;
    // Shorthand for a row that must end with status 2, one message, and no frame at the device.
    // The port in the arguments is real and working in most of these rows, so an empty frame list
    // shows that the program refused by itself.
    const auto usage = [](const char *name, const QStringList &arguments, const QString &message) {
        QTest::newRow(name) << QString() << arguments << 2 << QStringList(message) << QStringList()
                            << QByteArray();
    };
    // The same for configurations read from standard input. The messages start with "standard
    // input:" and a line number, counted from 1.
    const auto badInput = [](const char *name, const QByteArray &input, const QString &message) {
        QTest::newRow(name) << QString() << QStringList{ "-p", "@port", "set", "--json", "-" } << 2
                            << QStringList(message) << QStringList() << input;
    };
    const auto badValue
            = [&usage](const char *name, const QString &assignment, const QString &message) {
                  // Captures `usage` by reference, which is fine as long as both lambdas are only
                  // called within this function.
                  usage(name, { "-p", "@port", "set", assignment }, message);
              };

    usage("no command", { "-p", "@port" }, "no command given; see orva-cli --help");
    usage("unknown command", { "-p", "@port", "blink" }, "unknown command \"blink\"");
    usage("unknown option", { "-p", "@port", "get", "--blink" }, "Unknown option 'blink'.");
    usage("get with an argument", { "-p", "@port", "get", "leds=3" }, "get takes no arguments");
    usage("save with an argument", { "-p", "@port", "save", "now" }, "save takes no arguments");
    usage("--json with save", { "-p", "@port", "--json", "save" },
          "--json goes with get and set only");
    usage("--json with ports", { "ports", "--json" }, "--json goes with get and set only");
    usage("set --json without a file", { "-p", "@port", "set", "--json" },
          "set --json takes one file, or - for standard input");
    usage("set --json with a field", { "-p", "@port", "set", "--json", "-", "leds=3" },
          "set --json takes one file, or - for standard input");
    usage("set --json with a missing file", { "-p", "@port", "set", "--json", "/nonexistent.json" },
          "cannot read /nonexistent.json: No such file or directory");
    usage("baud rate not offered", { "-p", "@port", "-b", "115200", "get" },
          "--baud must be 250000 or 500000");
    usage("baud rate not a number", { "-p", "@port", "-b", "fast", "run" },
          "--baud must be 250000 or 500000");
    usage("rate under orva-mqtt's name, not offered", { "-p", "@port", "--rate", "9600", "get" },
          "--rate must be 250000 or 500000");
    usage("both names of the rate", { "-p", "@port", "-b", "500000", "--rate", "500000", "get" },
          "--baud and --rate are the same option; give one");
    usage("get without port", { "get" }, "get needs --port or --all-ports");
    usage("set with empty port", { "-p", "", "set", "leds=3" }, "set needs --port or --all-ports");
    usage("set without fields", { "-p", "@port", "set" }, "set needs at least one field=value");
    // Field names are compared without regard to case, so "leds" and "LEDS" are one field. The
    // message uses the field's own spelling and not the one that was typed.
    usage("field given twice", { "-p", "@port", "set", "leds=3", "program=1", "LEDS=4" },
          "leds is given more than once");
    // The assignments are checked as a whole before the port is used: two good ones before the bad
    // one must not lead to a frame, not even the GET_CFG.
    usage("good fields before a bad one",
          { "-p", "@port", "set", "program=fire", "color=#123456", "speed=256" },
          "speed must be 0 to 255");

    badValue("not an assignment", "brightness", "\"brightness\" is not of the form field=value");
    badValue("unknown field", "colour=#123456",
             "unknown field \"colour\"; the fields are: program, color, colorOrder, brightness, "
             "speed, leds");
    badValue("empty field name", "=5",
             "unknown field \"\"; the fields are: program, color, colorOrder, brightness, speed, "
             "leds");
    badValue("the old name of colorOrder", "order=RGB",
             "unknown field \"order\"; the fields are: program, color, colorOrder, brightness, "
             "speed, leds");

    // One text for four kinds of bad value: too large, negative, digits followed by a letter, and
    // empty. "12a" must not pass as 12, nor the empty value as 0.
    const QString brightness = "brightness must be 0 to 255";
    badValue("brightness 256", "brightness=256", brightness);
    badValue("brightness -1", "brightness=-1", brightness);
    badValue("brightness not a number", "brightness=12a", brightness);
    badValue("brightness empty", "brightness=", brightness);
    badValue("speed 256", "speed=256", "speed must be 0 to 255");
    badValue("speed below 0", "speed=-1", "speed must be 0 to 255");
    badValue("leds 256", "leds=256", "leds must be 0 to 255");
    badValue("leds in hex", "leds=0x10", "leds must be 0 to 255");

    // The names in the order of their numbers, from none (0) to spark (12). The message lists them
    // in this order, so a program added to orva-cli has to be added here as well.
    const QString programNames
            = "none, fixed color, testpic, rainbow fader, diy fader, red wave, color wave, blob, "
              "blob pastell, glitter white, glitter dark, fire, spark";
    const QString program = "program must be 0 to 255 or one of: " + programNames;
    badValue("program 256", "program=256", program);
    badValue("program -1", "program=-1", program);
    badValue("unknown program name", "program=firework", program);
    // A name has to be given in full: "red" does not select "red wave", although no other name
    // starts with it.
    badValue("part of a program name", "program=red", program);
    badValue("German program name under an English locale", "program=Feuer", program);
    badValue("program name key with a number", "programName=5",
             "programName must be one of: " + programNames);

    const QString order = "colorOrder must be 0 to 255 or one of: RGB, GRB, RBG, BGR, BRG, GBR";
    badValue("colour order 256", "colorOrder=256", order);
    badValue("colour order -1", "colorOrder=-1", order);
    badValue("unknown colour order name", "colorOrder=RGBW", order);
    // When the name and the number contradict each other, neither wins: 5 is red wave and fire is
    // 11, so nothing is sent.
    usage("name and number that disagree",
          { "-p", "@port", "set", "program=5", "programName=fire" },
          "programName \"fire\" does not match program 5");
    usage("colour order name and number that disagree",
          { "-p", "@port", "set", "colorOrderName=GRB", "colorOrder=0" },
          "colorOrderName \"GRB\" does not match colorOrder 0");
    usage("a name key given twice",
          { "-p", "@port", "set", "programName=fire", "programName=spark" },
          "programName is given more than once");

    const QString color = "color must be #RRGGBB or RRGGBB";
    badValue("color of 5 digits", "color=#12345", color);
    badValue("color of 7 digits", "color=#1234567", color);
    badValue("color not hex", "color=#12345G", color);
    badValue("color by name", "color=red", color);
    badValue("color with 0x", "color=0x123456", color);

    badInput("JSON name and number that disagree",
             R"({"program":5,"programName":"fire","leds":60})",
             "standard input:1: programName \"fire\" does not match program 5");
    badInput("JSON number out of range", R"({"port":"x","brightness":256})",
             "standard input:1: brightness must be 0 to 255");
    // A fraction is refused with the message for a number out of range; it is not rounded to 1 or
    // 2. The same goes for true in the next row, which must not count as 1.
    badInput("JSON number with a fraction", R"({"leds":1.5})",
             "standard input:1: leds must be 0 to 255");
    badInput("JSON true for a number", R"({"speed":true})",
             "standard input:1: speed must be 0 to 255");
    badInput("JSON number for a colour", R"({"color":102030})",
             "standard input:1: color must be a string \"#RRGGBB\", not a number");
    badInput("JSON unknown key", "\n\n{\"colour\":\"#123456\"}\n",
             "standard input:3: unknown field \"colour\"; the fields are: program, color, "
             "colorOrder, brightness, speed, leds");
    badInput("JSON Lines with a broken line", "{\"leds\":3}\n{\"leds\" 4}\n",
             "standard input:2: missing name separator");
    badInput("objects spread over lines, one broken", "{\n  \"leds\": 3\n}\n{\n  \"leds\" 4\n}\n",
             "standard input:5: missing name separator");
    badInput("objects spread over lines, one cut short", "{\n  \"leds\": 3\n}\n{\n  \"leds\": 4\n",
             "standard input:5: unterminated object");
    badInput("objects spread over lines, a value out of range",
             "{\n  \"leds\": 3\n}\n\n{\n  \"leds\": 300\n}\n",
             "standard input:5: leds must be 0 to 255");
    badInput("JSON that is not an object", "[{\"leds\":3}]", "standard input:1: not an object");
    badInput("JSON key given twice", R"({"brightness":11,"brightness":22})",
             "standard input:1: brightness is given more than once");
    badInput("JSON key given twice in another case", R"({"brightness":11,"Brightness":22})",
             "standard input:1: brightness is given more than once");
    badInput("JSON Lines with a key given twice, escaped",
             "{\"leds\":3}\n{\"leds\":3,\"\\u006Ceds\":4}\n",
             "standard input:2: leds is given more than once");
    badInput("JSON port that is not a string", R"({"port":3,"leds":3})",
             "standard input:1: port must be a string");
    badInput("nothing on standard input", "\n", "standard input holds no configuration");
    badInput("JSON object without a field", "{}", "standard input:1: no field to set");
    // The keys port and status are accepted, since get --json writes them, but they set nothing,
    // and neither does a name that is null. A line with no more than these is an error, although
    // the line before it is good.
    badInput("JSON Lines with an object of read-only keys only",
             "{\"leds\":3}\n{\"port\":\"x\",\"status\":0,\"programName\":null}\n",
             "standard input:2: no field to set");

    const QString timeout = "Timeout reading data!";
    // From here on the device or the port is at fault and the arguments are good. "silent on"
    // keeps the device from answering, while it still records what it receives, so the one frame
    // sent is seen.
    QTest::newRow("silent device, get")
            << "silent on" << QStringList{ "-p", "@port", "get" } << 1
            << QStringList{ timeout, "ORVA-Command \"GET_CFG\" failed!" }
            << QStringList{ "A5 5A FF C1" } << QByteArray();
    // Without the record there is nothing to put the new value into. A SET_CFG after a failed read
    // would overwrite the other fields, so the program must stop after its GET_CFG.
    QTest::newRow("silent device, set sends no SET_CFG")
            << "silent on" << QStringList{ "-p", "@port", "set", "leds=3" } << 1
            << QStringList{ timeout, "ORVA-Command \"GET_CFG\" failed!" }
            << QStringList{ "A5 5A FF C1" } << QByteArray();
    QTest::newRow("silent device, save")
            << "silent on" << QStringList{ "-p", "@port", "save" } << 1
            << QStringList{ timeout, "ORVA-Command \"SET_EPM\" failed!" }
            << QStringList{ "A5 5A FF C2" } << QByteArray();
    QTest::newRow("silent device, run")
            << "silent on" << QStringList{ "-p", "@port", "run" } << 1
            << QStringList{ timeout, "ORVA-Command \"GET_EPM\" failed!" }
            << QStringList{ "A5 5A FF C3" } << QByteArray();
    // A full reply has nine bytes, the status and eight of the record. With eight the number of
    // LEDs would be missing; the program must say so and print no JSON.
    QTest::newRow("reply one byte short, get")
            << "short 8" << QStringList{ "-p", "@port", "get", "--json" } << 1
            << QStringList{ "Configuration reply incomplete: 8 of 9 bytes received.",
                            "ORVA-Command \"GET_CFG\" failed!" }
            << QStringList{ "A5 5A FF C1" } << QByteArray();
    QTest::newRow("reply short, set sends no SET_CFG")
            << "short 1" << QStringList{ "-p", "@port", "set", "program=fire" } << 1
            << QStringList{ "Configuration reply incomplete: 1 of 9 bytes received.",
                            "ORVA-Command \"GET_CFG\" failed!" }
            << QStringList{ "A5 5A FF C1" } << QByteArray();

    // withPaths() adds the process id to this name in the arguments and in the expected message
    // alike, so the row can use the plain name in both places.
    QTest::newRow("missing port") << QString()
                                  << QStringList{ "-p", "/dev/orva-cli-missing", "get" } << 3
                                  << QStringList(
                                             "Could not connect to ORVA @ /dev/orva-cli-missing: "
                                             "No such file or directory!")
                                  << none << QByteArray();
    // A name from outside moves no cursor and ends no line on the terminal.
    QTest::newRow("control characters in a port's name are escaped")
            << QString() << QStringList{ "-p", "/dev/orva-cli-\x1b]0;x\a\nfake", "get" } << 3
            << QStringList(
                       "Could not connect to ORVA @ /dev/orva-cli-\\u001b]0;x\\u0007\\u000afake: "
                       "No such file or directory!")
            << none << QByteArray();
    // /dev/null exists and can be opened, but it is no terminal. The row covers a failure that
    // comes after the opening itself, when the line is to be set up.
    QTest::newRow("not a serial port")
            << QString() << QStringList{ "-p", "/dev/null", "set", "leds=3" } << 3
            << QStringList("Could not connect to ORVA @ /dev/null: "
                           "Inappropriate ioctl for device!")
            << none << QByteArray();
    QTest::newRow("a pattern that matches no port")
            << QString() << QStringList{ "-p", "/dev/orva-cli-missing-*", "get" } << 3
            << QStringList("no port matches \"/dev/orva-cli-missing-*\"") << none << QByteArray();
    // The bracket is not closed. The name is still treated as a pattern, one that matches nothing,
    // and ends in the same status and message as a valid pattern without a match.
    QTest::newRow("a pattern that is no valid pattern")
            << QString() << QStringList{ "-p", "/dev/tty[", "get" } << 3
            << QStringList("no port matches \"/dev/tty[\"") << none << QByteArray();
}

void tst_Cli::failures()
{
    QFETCH(QString, fault);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QStringList, messages);
    QFETCH(QStringList, frames);
    QFETCH(QByteArray, input);
    // A device runs in each row, also where the arguments do not name it. It gives "@port" a path,
    // and framesReceived() something to ask at the end.
    startDevice({ "--config", redWave });
    if (!fault.isEmpty()) {
        for (const QString &line : fault.split(';'))
            QVERIFY2(m_device->command(line), qPrintable(line));
    }

    const Result result = run(arguments, "en_US", QString(), input);
    // The paths are put in before the prefix is added; the messages name ports by the same
    // placeholders as the arguments do.
    QCOMPARE(result.errors, withPrefix(withPaths(messages)));
    QCOMPARE(result.out, QString());
    QCOMPARE(result.exitCode, exitCode);
    QCOMPARE(framesReceived(), frames);
}

void tst_Cli::portHeldByAnotherProgram()
{
    startDevice({ "--config", redWave });
    const QString path = m_device->path();
    QSerialPort holder(path);
    QVERIFY(holder.open(QIODevice::ReadWrite));
    // A second object in this process is refused as well. It serves two purposes: it proves that
    // `holder` really blocks the port, and its error string is the text expected from orva-cli,
    // which spares the test a copy of the toolkit's wording.
    QSerialPort probe(path);
    QVERIFY(!probe.open(QIODevice::ReadWrite));

    // This test is the other program, and orva-cli names it.
    const Result result = run({ "-p", "@port", "set", "leds=3" });
    QCOMPARE(result.errors,
             withPrefix({ "Could not connect to ORVA @ " + path + ": " + probe.errorString() + "!",
                          QString("%1 is held by tst_cli (PID %2): close it, then connect again.")
                                  .arg(path)
                                  .arg(QCoreApplication::applicationPid()) }));
    QCOMPARE(result.exitCode, 3);
    // framesReceived() opens the port itself and would be refused as long as the holder has it.
    // The empty list then shows that orva-cli sent nothing past the holder.
    holder.close();
    QCOMPARE(framesReceived(), QStringList());
}

void tst_Cli::followsLocale_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("firstLine"); // of stdout, padding reduced
    QTest::addColumn<QStringList>("messages");

    // Shared by the rows, which differ in the locale and the state of the device only. An empty
    // first line is the expectation for a device that stays silent, since get then prints nothing.
    const QStringList get = { "-p", "@port", "get" };
    const QStringList germanTimeout
            = { "Zeitüberschreitung beim Lesen!", "ORVA-Befehl \"GET_CFG\" fehlgeschlagen!" };
    QTest::newRow("de_DE labels and program names")
            << "de_DE" << QString() << get << "eigenständiges Programm: 5 (rote Welle)"
            << QStringList();
    // There is no translation for Austria of its own, so the language part of the locale decides.
    // French, in the last row, has none at all and ends up with the English source texts.
    QTest::newRow("de_AT falls back to orva-de")
            << "de_AT" << QString() << get << "eigenständiges Programm: 5 (rote Welle)"
            << QStringList();
    QTest::newRow("de_DE device messages") << "de_DE"
                                           << "silent on" << get << QString() << germanTimeout;
    QTest::newRow("fr_FR has no translation")
            << "fr_FR" << QString() << get << "standalone program: 5 (red wave)" << QStringList();
}

void tst_Cli::followsLocale()
{
    QFETCH(QString, locale);
    QFETCH(QString, fault);
    QFETCH(QStringList, arguments);
    QFETCH(QString, firstLine);
    QFETCH(QStringList, messages);
    // Checked first, because a missing translation file would otherwise look like a fault in
    // choosing the language: the German rows would fail on English text. The file is looked for in
    // lng beside the program.
    const QString german
            = QFileInfo(QStringLiteral(ORVA_CLI_PATH)).absolutePath() + "/lng/orva-de.qm";
    QVERIFY2(QFile::exists(german), qPrintable(german));
    startDevice({ "--config", redWave });
    if (!fault.isEmpty())
        QVERIFY(m_device->command(fault));

    const Result result = run(arguments, locale);
    QCOMPARE(result.errors, withPrefix(messages));
    // value(0) gives an empty string when nothing was printed, where first() would not be allowed
    // on the empty list.
    QCOMPARE(labelledLines(result.out).value(0), firstLine);
}

void tst_Cli::portsListsExtraPorts()
{
    startDevice();
    const QString bridge = "/dev/orva-cli-bridge";
    // The colons at the start and in the middle make empty entries, which must not be listed as
    // ports. The second path is not made by this test and is listed all the same, since an extra
    // port is taken from the variable as it stands.
    const Result result = run({ "ports" }, "en_US", ":" + m_device->path() + "::" + bridge);
    QCOMPARE(result.errors, QStringList());
    QCOMPARE(result.exitCode, 0);

    // The extra ports follow the system's, in their order, by path for name
    // and location alike and without a manufacturer or mark.
    QStringList lines = result.out.split('\n', Qt::SkipEmptyParts);
    for (QString &line : lines)
        line = line.simplified();
    // simplified() has reduced the columns to single blanks, so the expected line is the path
    // twice, as name and as location. indexOf() looks for a whole line, which also proves that no
    // manufacturer follows.
    const int device = lines.indexOf(m_device->path() + " " + m_device->path());
    QVERIFY2(device >= 0, qPrintable(result.out));
    QCOMPARE(lines.value(device + 1), bridge + " " + bridge);
    // Nothing was sent to any port.
    QCOMPARE(framesReceived(), QStringList());
}

void tst_Cli::help_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("present"); // a line of the help, trimmed
    QTest::addColumn<QString>("absent");

    // Stands for the options that Qt adds by itself. They belong in --help-all only, so the same
    // line is the absent one in the first row and the present one in two others.
    const QString qtOption = "--qmljsdebugger <value>  Activates the QML/JS debugger with a "
                             "specified port.";
    QTest::newRow("--help lists the commands")
            << QStringList{ "--help" } << "run                  run the stored configuration"
            << qtOption;
    QTest::newRow("--help gives orva-cli's statuses of the common table")
            << QStringList{ "--help" } << "4  standard output could not be written"
            << "5  another client took the broker session";
    QTest::newRow("--help-all adds the toolkit's options")
            << QStringList{ "--help-all" } << qtOption << QString();
    // The help comes before the command is carried out: the port named here does not exist, and
    // still nothing is reported on standard error and the exit status is 0.
    QTest::newRow("--help-all after a command, with a port")
            << QStringList{ "get", "-p", "/dev/orva-cli-missing", "--help-all" } << qtOption
            << QString();
}

void tst_Cli::help()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, present);
    QFETCH(QString, absent);

    const Result result = run(arguments);
    QCOMPARE(result.errors, QStringList());
    QCOMPARE(result.exitCode, 0);
    QStringList lines = result.out.split('\n');
    for (QString &line : lines)
        line = line.trimmed();
    QVERIFY2(lines.contains(present), qPrintable(result.out));
    // The empty string has to be left out, because the help contains blank lines and an empty
    // `absent` would be found among them.
    QVERIFY2(absent.isEmpty() || !lines.contains(absent), qPrintable(result.out));
}

void tst_Cli::roundTrip_data()
{
    QTest::addColumn<QString>("source"); // the device backed up: record, control lines
    QTest::addColumn<QString>("target"); // the device it is restored to
    QTest::addColumn<bool>("throughFile"); // else through standard input
    QTest::addColumn<QString>("locale"); // of the restore
    QTest::addColumn<QString>("sent"); // the record of the SET_CFG frame

    // The target differs from the source in each of the eight bytes, so a byte that was not
    // restored would show up in the frame as the target's old one.
    QTest::newRow("names known, through standard input")
            << redWave << "01abcdef00030001" << false << "en_US"
            << "05 10 20 30 80 0A 02 3C";
    QTest::newRow("program and colour order no name stands for, through a file")
            << "0d01020340050609" << redWave << true << "en_US"
            << "0D 01 02 03 40 05 06 09";
    QTest::newRow("bytes from 0x80") << "ff8090a0ff90ffb0" << redWave << false << "en_US"
                                     << "FF 80 90 A0 FF 90 FF B0";
    QTest::newRow("restored under a German locale")
            << "0b0000ff20100540" << redWave << true << "de_DE"
            << "0B 00 00 FF 20 10 05 40";
    // The window shows at least speed 3 and 1 LED; orva-cli restores what the
    // controller held.
    QTest::newRow("speed 0 and no LEDs") << "0510203080000200" << redWave << false << "en_US"
                                         << "05 10 20 30 80 00 02 00";
    QTest::newRow("speed 1") << "0510203080010201" << redWave << false << "en_US"
                             << "05 10 20 30 80 01 02 01";
    QTest::newRow("speed 2") << "0510203080020201" << redWave << true << "en_US"
                             << "05 10 20 30 80 02 02 01";
    // The status is the answer of one moment and not part of the record. The backup contains it as
    // 2, and the frame has the eight bytes 0C to 70 and nothing for it.
    QTest::newRow("a status other than 00 is not restored")
            << "0c10203040506070;status 2" << redWave << false << "en_US"
            << "0C 10 20 30 40 50 60 70";
}

// get --json on one controller, set --json of that on another: the second
// then holds what the first did, byte for byte.
void tst_Cli::roundTrip()
{
    QFETCH(QString, source);
    QFETCH(QString, target);
    QFETCH(bool, throughFile);
    QFETCH(QString, locale);
    QFETCH(QString, sent);
    startDevices({ source, target });

    // "@1" is the device backed up, "@2" the one restored. The port in the JSON is still that of
    // the first device, yet the single object goes to the port given with -p.
    const Result backup = run({ "-p", "@1", "get", "--json" });
    QCOMPARE(backup.exitCode, 0);
    QTemporaryFile file;
    QVERIFY(file.open());
    file.write(backup.out.toUtf8());
    // Closing writes out what is buffered before orva-cli reads the file by its name. The file
    // itself stays until `file` is destroyed at the end of the test.
    file.close();
    const Result restore = throughFile
            ? run({ "-p", "@2", "set", "--json", file.fileName() }, locale)
            : run({ "-p", "@2", "set", "--json", "-" }, locale, QString(), backup.out.toUtf8());
    QCOMPARE(restore.errors, QStringList());
    QCOMPARE(restore.exitCode, 0);
    // set --json reads the target's record first, just as set does with single fields, even though
    // the backup names a value for each of them.
    QCOMPARE(framesReceived(m_devices[1]), QStringList({ "A5 5A FF C1", "A5 5A FF C0 " + sent }));

    // Port and status belong to the device and not to its configuration: the ports differ in each
    // row, and one row has a status of its own on the source only.
    const auto configuration = [](const Result &result) {
        QJsonObject object = QJsonDocument::fromJson(result.out.toUtf8()).object();
        object.remove("port");
        object.remove("status");
        return object;
    };
    const Result restored = run({ "-p", "@2", "get", "--json" });
    // Two outputs that cannot be parsed both give an empty object and would compare equal; this
    // check rules that out.
    QVERIFY(!configuration(restored).isEmpty());
    QCOMPARE(configuration(restored), configuration(backup));
}

// The text output as it is printed, padding included, since severalPorts() compares standard
// output to the letter. The line for the reply status is left out, so that each row adds the one
// it expects.
static const char redWaveText[] = "standalone program: 5 (red wave)\n"
                                  "fixed color:        #102030\n"
                                  "led color order:    RBG\n"
                                  "brightness:         128\n"
                                  "effect speed:       10\n"
                                  "leds per channel:   60\n";

void tst_Cli::severalPorts_data()
{
    QTest::addColumn<QStringList>("devices"); // record, then control lines
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QStringList>("errors");
    QTest::addColumn<QStringList>("frames"); // what each device received, ", "-separated

    // Three devices with three outcomes: the first answers properly, the second is silent, the
    // third answers with status 01. The missing port is put between the second and the third on
    // the command line, so the third also shows that the work goes on after a port that did not
    // open.
    const QStringList healthySilentStatus
            = { redWave, QString(redWave) + ";silent on", "0d01020340050609;status 1" };
    const QStringList fourPorts
            = { "-p", "@1", "-p", "@2", "-p", "/dev/orva-cli-missing", "-p", "@3" };
    const QString missing = "orva-cli: /dev/orva-cli-missing: Could not connect to ORVA @ "
                            "/dev/orva-cli-missing: No such file or directory!";
    // The third device does not count as failed: it answered, only with a status other than 00.
    // Each failed port is named with its own status in brackets, 1 for no answer and 3 for not
    // opened, and the program itself ends with 3 in these rows.
    const QString summary
            = "orva-cli: 2 of 4 controllers failed: @2 (1), /dev/orva-cli-missing (3)";
    QTest::newRow("get: one silent, one refusing to open, one answering 01")
            << healthySilentStatus << fourPorts + QStringList{ "get" } << 3
            << "==> @1 <==\n" + QString(redWaveText)
                    + "reply status:       00\n"
                      "\n==> @3 <==\n"
                      "standalone program: 13 (unknown)\n"
                      "fixed color:        #010203\n"
                      "led color order:    6 (unknown)\n"
                      "brightness:         64\n"
                      "effect speed:       5\n"
                      "leds per channel:   9\n"
                      "reply status:       01\n"
            << QStringList{ "orva-cli: @2: Timeout reading data!",
                            "orva-cli: @2: ORVA-Command \"GET_CFG\" failed!", missing, summary }
            << QStringList{ "A5 5A FF C1", "A5 5A FF C1", "A5 5A FF C1" };
    QTest::newRow("set: one silent, one refusing to open, one answering 01")
            << healthySilentStatus << fourPorts + QStringList{ "set", "brightness=7" } << 3
            << QString()
            << QStringList{ "orva-cli: @2: Timeout reading data!",
                            "orva-cli: @2: ORVA-Command \"GET_CFG\" failed!", missing,
                            "orva-cli: @3: the reply to SET_CFG was 01 instead of 00", summary }
            << QStringList{ "A5 5A FF C1, A5 5A FF C0 05 10 20 30 07 0A 02 3C", "A5 5A FF C1",
                            "A5 5A FF C1, A5 5A FF C0 0D 01 02 03 07 05 06 09" };
    // "@2" comes first because it is given first, although its device was started second. The
    // lines are compared as text here, unlike in get(), so the keys have to stand in their
    // alphabetical order.
    QTest::newRow("get --json: JSON Lines in the order given, each with its port")
            << QStringList{ redWave, "0d01020340050609;status 1" }
            << QStringList{ "get", "--json", "-p", "@2", "-p", "@1" } << 0
            << R"({"brightness":64,"color":"#010203","colorOrder":6,"colorOrderName":null,)"
               R"("leds":9,"port":"@2","program":13,"programName":null,"speed":5,"status":1})"
               "\n"
               R"({"brightness":128,"color":"#102030","colorOrder":2,"colorOrderName":"RBG",)"
               R"("leds":60,"port":"@1","program":5,"programName":"red wave","speed":10,)"
               R"("status":0})"
               "\n"
            << QStringList{ "orva-cli: all 2 controllers succeeded" }
            << QStringList{ "A5 5A FF C1", "A5 5A FF C1" };
    QTest::newRow("save: a status other than 00 is a notice, not a failure")
            << QStringList{ redWave, QString(redWave) + ";status 255" }
            << QStringList{ "-p", "@1", "-p", "@2", "save" } << 0 << QString()
            << QStringList{ "orva-cli: @2: the reply to SET_EPM was FF instead of 00",
                            "orva-cli: all 2 controllers succeeded" }
            << QStringList{ "A5 5A FF C2", "A5 5A FF C2" };
    QTest::newRow("--verbose names the port")
            << QStringList{ redWave, redWave }
            << QStringList{ "--verbose", "-p", "@1", "-p", "@2", "run" } << 0 << QString()
            << QStringList{ "@1: > A5 5A FF C3", "@1: < 00", "@2: > A5 5A FF C3", "@2: < 00",
                            "orva-cli: all 2 controllers succeeded" }
            << QStringList{ "A5 5A FF C3", "A5 5A FF C3" };
    // Three empty strings stand for three devices that received nothing. The value is checked
    // before the first port is used, so a fleet is not left with one half changed.
    QTest::newRow("a value error: nothing is sent anywhere")
            << QStringList{ redWave, redWave, redWave }
            << QStringList{ "-p", "@1", "-p", "@2", "-p", "@3", "set", "brightness=7", "leds=300" }
            << 2 << QString() << QStringList{ "orva-cli: leds must be 0 to 255" }
            << QStringList{ "", "", "" };
    // The link resolves to the device behind "@1", so one controller is left. With a single one
    // the output has neither the "==>" heading nor the closing summary, just as when one port is
    // given.
    QTest::newRow("a link and its target are one controller")
            << QStringList{ redWave } << QStringList{ "-p", "@L1", "-p", "@1", "get" } << 0
            << QString(redWaveText) + "reply status:       00\n"
            << QStringList{ "orva-cli: @1 is the same port as @L1; using it once" }
            << QStringList{ "A5 5A FF C1" };
    QTest::newRow("a quoted pattern takes the ports matching now, in their order")
            << QStringList{ "0d01020340050609;status 1", redWave }
            << QStringList{ "get", "--json", "--rate", "250000", "-p", "@links/by-id-*" } << 0
            << R"({"brightness":64,"color":"#010203","colorOrder":6,"colorOrderName":null,)"
               R"("leds":9,"port":"@L1","program":13,"programName":null,"speed":5,"status":1})"
               "\n"
               R"({"brightness":128,"color":"#102030","colorOrder":2,"colorOrderName":"RBG",)"
               R"("leds":60,"port":"@L2","program":5,"programName":"red wave","speed":10,)"
               R"("status":0})"
               "\n"
            << QStringList{ "orva-cli: all 2 controllers succeeded" }
            << QStringList{ "A5 5A FF C1", "A5 5A FF C1" };
    // The pattern takes both links, and "@L2" has already been given by name. The one that comes
    // up again is dropped with a notice that names it twice, and each device still gets exactly
    // one frame.
    QTest::newRow("a pattern and a port it matches are one controller")
            << QStringList{ redWave, redWave }
            << QStringList{ "-p", "@L2", "-p", "@links/by-id-?", "save" } << 0 << QString()
            << QStringList{ "orva-cli: @L2 is the same port as @L2; using it once",
                            "orva-cli: all 2 controllers succeeded" }
            << QStringList{ "A5 5A FF C2", "A5 5A FF C2" };
    QTest::newRow("a port given twice is used once")
            << QStringList{ redWave, redWave }
            << QStringList{ "-p", "@1", "-p", "@2", "-p", "@1", "set", "leds=3" } << 0 << QString()
            << QStringList{ "orva-cli: @1 is the same port as @1; using it once",
                            "orva-cli: all 2 controllers succeeded" }
            << QStringList{ "A5 5A FF C1, A5 5A FF C0 05 10 20 30 80 0A 02 03",
                            "A5 5A FF C1, A5 5A FF C0 05 10 20 30 80 0A 02 03" };
}

// Every controller gets its frames whatever the others do; the output comes
// grouped in the order the ports were given.
void tst_Cli::severalPorts()
{
    QFETCH(QStringList, devices);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QStringList, errors);
    QFETCH(QStringList, frames);
    startDevices(devices);

    const Result result = run(arguments);
    QCOMPARE(result.errors, withPaths(errors));
    QCOMPARE(result.out, withPaths(out));
    QCOMPARE(result.exitCode, exitCode);
    // The table needs an entry in `frames` for each device, an empty one if it receives nothing,
    // since the index runs over the devices. An empty list of frames joins to an empty string and
    // so matches that entry.
    for (int i = 0; i < m_devices.size(); ++i)
        QCOMPARE(framesReceived(m_devices[i]).join(", "), frames[i]);
}

void tst_Cli::restoreToTheirPorts_data()
{
    QTest::addColumn<QString>("backup"); // "@file" in messages stands for its name
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("errors");
    QTest::addColumn<QStringList>("frames"); // what each of three devices received

    // A backup of two controllers out of three, with "@3" before "@1" and an empty line between
    // them. The order shows that a line is matched by its port and not by its position, and "@2",
    // which is not in the file, must receive nothing.
    const QString fleet = R"({"port":"@3","program":1,"color":"#ABCDEF","colorOrder":0,)"
                          R"("brightness":0,"speed":3,"leds":1,"status":0})"
                          "\n\n"
                          R"({"port":"@1","program":13,"programName":null,"color":"#010203",)"
                          R"("colorOrder":6,"brightness":64,"speed":5,"leds":9})"
                          "\n";
    // The frames that belong to the two lines of `fleet`: brightness 0, speed 3 and order 0 become
    // 00 03 00, and brightness 64, speed 5 and order 6 become 40 05 06.
    const QString third = "A5 5A FF C1, A5 5A FF C0 01 AB CD EF 00 03 00 01";
    const QString first = "A5 5A FF C1, A5 5A FF C0 0D 01 02 03 40 05 06 09";
    QTest::newRow("without --port: to the ports in the file, each its own")
            << fleet << QStringList{ "set", "--json", "@file" } << 0
            << QStringList{ "orva-cli: all 2 controllers succeeded" }
            << QStringList{ first, "", third };
    // As jq . prints it: each object spread over lines.
    QString pretty;
    for (const QString &line : fleet.split('\n', Qt::SkipEmptyParts))
        pretty += QJsonDocument::fromJson(line.toUtf8()).toJson(QJsonDocument::Indented);
    QTest::newRow("pretty-printed: to the ports in the file, each its own")
            << pretty << QStringList{ "set", "--json", "@file" } << 0
            << QStringList{ "orva-cli: all 2 controllers succeeded" }
            << QStringList{ first, "", third };
    QTest::newRow("with --port: only those, each its own")
            << fleet << QStringList{ "-p", "@1", "set", "--json", "@file" } << 0 << QStringList()
            << QStringList{ first, "", "" };
    // Without a port in it, an object is a template for whatever --port names. The values are
    // those of the "@3" line above, so both devices must receive the same frame as in the other
    // rows.
    QTest::newRow("one object without a port goes to every port given")
            << R"({"program":1,"color":"#ABCDEF","colorOrder":0,"brightness":0,"speed":3,"leds":1})"
            << QStringList{ "set", "--json", "@file", "-p", "@2", "-p", "@3" } << 0
            << QStringList{ "orva-cli: all 2 controllers succeeded" }
            << QStringList{ "", third, third };
    // "@1" has a line in the file and could be restored, but the whole run is refused because "@2"
    // has none. Nothing is restored in part.
    QTest::newRow("a port the file holds nothing for: nothing is sent")
            << fleet << QStringList{ "-p", "@1", "-p", "@2", "set", "--json", "@file" } << 2
            << QStringList{ "orva-cli: @file holds no configuration for @2" }
            << QStringList{ "", "", "" };
    // The file names the link while the command line names the device itself. The two have to be
    // recognised as one controller, or the line would be taken for another port's.
    QString byLink = fleet;
    byLink.replace(R"("port":"@1")", R"("port":"@L1")");
    QTest::newRow("a line naming a link restores the controller chosen by its device")
            << byLink << QStringList{ "-p", "@1", "-p", "@3", "set", "--json", "@file" } << 0
            << QStringList{ "orva-cli: all 2 controllers succeeded" }
            << QStringList{ first, "", third };
    QTest::newRow("a controller named in two lines by two names: nothing is sent")
            << fleet + R"({"port":"@L1","leds":3})" << QStringList{ "set", "--json", "@file" } << 2
            << QStringList{ "orva-cli: @L1 is the same port as @1; using it once",
                            "orva-cli: @file holds more than one configuration for @1" }
            << QStringList{ "", "", "" };
    QTest::newRow("an object without a port among several: nothing is sent")
            << fleet + R"({"leds":3})" << QStringList{ "set", "--json", "@file" } << 2
            << QStringList{ "orva-cli: @file:4: no port; name it with --port" }
            << QStringList{ "", "", "" };
    QTest::newRow("two objects for one port: nothing is sent")
            << fleet + R"({"port":"@3","leds":3})"
            << QStringList{ "-p", "@3", "-p", "@1", "set", "--json", "@file" } << 2
            << QStringList{ "orva-cli: @file holds more than one configuration for @3" }
            << QStringList{ "", "", "" };
}

// A fleet backup (get --json over many ports) restores each controller from
// its own line.
void tst_Cli::restoreToTheirPorts()
{
    QFETCH(QString, backup);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QStringList, errors);
    QFETCH(QStringList, frames);
    startDevices({ redWave, redWave, redWave });
    QTemporaryFile file;
    QVERIFY(file.open());
    // The placeholders are replaced before writing, since orva-cli reads the file itself and has
    // to find real paths in it.
    file.write(withPaths(backup).toUtf8());
    file.close();

    // replaceInStrings() changes `arguments` in place and returns it. The device placeholders are
    // still in there; run() replaces those.
    const Result result = run(arguments.replaceInStrings("@file", file.fileName()));
    QCOMPARE(result.errors, withPaths(errors).replaceInStrings("@file", file.fileName()));
    QCOMPARE(result.out, QString());
    QCOMPARE(result.exitCode, exitCode);
    for (int i = 0; i < m_devices.size(); ++i)
        QCOMPARE(framesReceived(m_devices[i]).join(", "), frames[i]);
}

void tst_Cli::fileLimit_data()
{
    QTest::addColumn<bool>("hardLimitLow"); // else only the soft limit is
    QTest::addColumn<int>("ports");
    QTest::addColumn<int>("exitCode");
    // Ten ports take 20 descriptors for themselves. Together with the standard streams and the
    // event loops of the threads that is more than the 24 allowed, so some of the ports fail to
    // open and the status is 3.
    QTest::newRow("soft and hard limit low: the ports beyond it name it") << true << 10 << 3;
    QTest::newRow("soft limit low: raised to the hard one at start") << false << 10 << 0;
    // A thread that opens ports cannot do without its event loop's
    // descriptor: as many threads as ports would end the program.
    QTest::newRow("more ports than the limit has room for threads") << true << 40 << 3;
}

// More ports than the limit of open files allows: each takes two
// descriptors, the device and its lock file. Those that do not open blame
// the limit, not another program, and a soft limit is raised first.
void tst_Cli::fileLimit()
{
    QFETCH(bool, hardLimitLow);
    QFETCH(int, ports);
    QFETCH(int, exitCode);
    if (QStandardPaths::findExecutable("prlimit").isEmpty())
        QSKIP("prlimit (util-linux) is not installed");
    // The sanitizers check memory through pipes of their own, and report
    // every access as bad once the limit leaves them none.
    if (hardLimitLow && qEnvironmentVariableIsSet("ORVA_SANITIZED"))
        QSKIP("the sanitizers' runtime needs descriptors beyond the limit");
    // Beside the ports, each of the threads that open them holds a
    // descriptor for its event loop: the limit leaves room for a few of
    // them and the standard ones, and for some of the ports only.
    constexpr rlim_t limit = 24;
    struct rlimit own = {};
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &own), 0);
    // Leaves room for four descriptors a port on top of the low limit, 64 in all for ten ports and
    // 184 for forty. In the row that expects success, orva-cli can raise its soft limit no further
    // than this process's hard one, so with less room that row would fail for a reason outside the
    // program.
    if (own.rlim_max < limit + 4 * rlim_t(ports))
        QSKIP("the hard limit of open files is too low for the soft one to grow");
    QStringList devices;
    QStringList arguments;
    for (int i = 1; i <= ports; ++i) {
        devices << redWave;
        arguments << "-p" << '@' + QString::number(i);
    }
    startDevices(devices);
    // With the hard limit low, the pair is "24:24" and there is nothing to raise. Otherwise the
    // hard limit is passed on as this process has it, and only the soft one drops to 24.
    QString hard = QString::number(hardLimitLow ? limit : own.rlim_max);
    // An infinite limit is stored as a special number; prlimit has the word "unlimited" for it.
    if (!hardLimitLow && own.rlim_max == RLIM_INFINITY)
        hard = "unlimited";
    const Result result = run(arguments << "save", "en_US", QString(), QByteArray(), QString(),
                              QString("%1:%2").arg(limit).arg(hard));

    const QString errors = result.errors.join('\n');
    QCOMPARE(result.exitCode, exitCode);
    // A lock file that cannot be created for want of a descriptor must not be mistaken for one
    // that somebody else holds.
    QVERIFY2(!errors.contains("in use by another program"), qPrintable(errors));
    // Checks both directions in one comparison: the message about the limit has to appear when the
    // hard limit is low and must be absent when the soft one could be raised.
    QVERIFY2(errors.contains("as many files open as its limit allows (ulimit -n)") == hardLimitLow,
             qPrintable(errors));
}

void tst_Cli::unwritableOutput_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("redirect"); // of standard output; "@pipe": a pipe nobody reads
    QTest::addColumn<QString>("reason");

    const QStringList get{ "-p", "@port", "get" };
    // The system's texts for the three ways in which a write can fail: /dev/full refuses each
    // write as a full disk would, a pipe without a reader is broken, and a closed descriptor is
    // not valid at all.
    const QString full = "No space left on device", broken = "Broken pipe",
                  closed = "Bad file descriptor";
    QTest::newRow("get --json to a full disk")
            << get + QStringList("--json") << ">/dev/full" << full;
    QTest::newRow("get to a closed pipe") << get << ">&@pipe" << broken;
    QTest::newRow("get to a closed standard output") << get << ">&-" << closed;
    // ports, --version and --help print without talking to a controller, and they have to report a
    // failed write just as get does.
    QTest::newRow("ports to a full disk") << QStringList("ports") << ">/dev/full" << full;
    QTest::newRow("--version to a closed pipe") << QStringList("--version") << ">&@pipe" << broken;
    QTest::newRow("--help to a full disk") << QStringList("--help") << ">/dev/full" << full;
}

// A backup that could not be written must not look like one that was.
void tst_Cli::unwritableOutput()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, redirect);
    QFETCH(QString, reason);
    startDevices({ redWave });

    int pipe[2];
    QCOMPARE(::pipe(pipe), 0);
    ::close(pipe[0]);
    // The write end is handed on by its number: with descriptor 7 the shell sees ">&7". The read
    // end is already closed at this point, so that the first write to the pipe fails.
    redirect.replace("@pipe", QString::number(pipe[1]));
    // The device is also passed as an extra port, so that the row for ports has something to print
    // on a machine without serial ports.
    const Result result = run(arguments, "en_US", m_device->path(), QByteArray(), redirect);
    ::close(pipe[1]);

    // Writing to a broken pipe raises a signal that by default ends the program. run() would then
    // return -1, so status 4 also shows that orva-cli outlives the signal and reports the error
    // itself.
    QCOMPARE(result.exitCode, 4);
    QVERIFY(!result.errors.isEmpty());
    QCOMPARE(result.errors.last(), "orva-cli: cannot write standard output: " + reason);
}

// A device that takes no bytes: the write fails within its time-out, and the
// frame that did not go out does not reach the device later.
void tst_Cli::stalledDevice()
{
    // The device starts stalled, so the first frame meets it already. The failure is one of
    // writing, told apart by its message from the silent device that reads the frame and does not
    // answer.
    startDevice({ "--config", redWave, "--stall" });
    const Result stalled = run({ "-p", "@port", "get" });
    QCOMPARE(stalled.errors,
             withPrefix({ "Timeout writing data!", "ORVA-Command \"GET_CFG\" failed!" }));
    QCOMPARE(stalled.out, QString());
    QCOMPARE(stalled.exitCode, 1);

    QVERIFY(m_device->command("stall off"));
    const Result next = run({ "-p", "@port", "get" });
    QCOMPARE(next.errors, QStringList());
    QCOMPARE(next.exitCode, 0);
    // The device is reading again by now. If the frame of the failed run were still waiting in the
    // terminal, it would be received here as well and the list would hold two frames instead of
    // one.
    QCOMPARE(framesReceived(), QStringList("A5 5A FF C1"));
}

// The virtual device gives the statuses of the table the programs share.
void tst_Cli::simulatorExitStatuses_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("printed"); // on standard output or error

    // A piece of text over several lines, compared as it stands, so the statuses have to follow
    // each other in this order with nothing between them.
    QTest::newRow("help") << QStringList{ "--help" } << 0
                          << "Exit status:\n  0  success\n  2  usage or value error\n"
                             "  7  the program could not start";
    QTest::newRow("unknown option") << QStringList{ "--blink" } << 2 << "Unknown option 'blink'.";
    QTest::newRow("record not hex")
            << QStringList{ "--config", "0000" } << 2 << "--config takes 16 hex digits";
    QTest::newRow("fault value not a number") << QStringList{ "--delay", "soon" } << 2 << "--delay";
    // The arguments are well formed and the fault lies in the system, so the status is 7 and not
    // 2. The message only has to name the link.
    QTest::newRow("link in a missing directory")
            << QStringList{ "--link", "/nonexistent/ttyORVA0" } << 7 << "/nonexistent/ttyORVA0";
}

void tst_Cli::simulatorExitStatuses()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, printed);

    QProcess device;
    // Started directly and not through SimulatorProcess, which waits for a port to be named and
    // would count each of these rows as a device that did not start.
    device.start(QStringLiteral(ORVA_SIM_PATH), arguments);
    device.closeWriteChannel();
    QVERIFY(device.waitForFinished(5000));
    QCOMPARE(device.exitStatus(), QProcess::NormalExit);
    QCOMPARE(device.exitCode(), exitCode);
    // Both streams are joined because the help and the error messages may go to different ones;
    // the table asks only for the text.
    const QString output
            = QString::fromUtf8(device.readAllStandardOutput() + device.readAllStandardError());
    QVERIFY2(output.contains(printed), qPrintable(output));
}

// Starts the tests with a QCoreApplication, so they need no display. testsupport.h also declares
// the helpers for windows, which need a QApplication and cannot be used in this program.
QTEST_GUILESS_MAIN(tst_Cli)
#include "tst_cli.moc"
