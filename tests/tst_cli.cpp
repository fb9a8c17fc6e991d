// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include <QtTest>
#include <QSerialPort>

#include "testsupport.h"

// orva-cli, the built program, against the virtual device on a pseudo-terminal.
// In the arguments of the tables "@port" stands for the device's path.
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

private:
    struct Result
    {
        int exitCode = -1;
        QString out;
        QStringList errors; // stderr lines
    };

    void startDevice(const QStringList &arguments = {});
    Result run(const QStringList &arguments, const QString &locale = "en_US",
               const QString &extraPorts = QString());
    QStringList framesReceived();

    SimulatorProcess *m_device = nullptr;
};

static const char redWave[] = "05102030800a023c";

void tst_Cli::cleanup()
{
    delete m_device;
    m_device = nullptr;
}

void tst_Cli::startDevice(const QStringList &arguments)
{
    m_device = new SimulatorProcess(arguments);
    QVERIFY2(m_device->isRunning(), "the virtual device did not start");
}

tst_Cli::Result tst_Cli::run(const QStringList &arguments, const QString &locale,
                             const QString &extraPorts)
{
    QStringList substituted = arguments;
    if (m_device)
        substituted.replaceInStrings(QRegularExpression("^@port$"), m_device->path());

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LANG", locale + ".UTF-8");
    for (const char *name : { "LC_ALL", "LC_MESSAGES", "LANGUAGE" })
        env.remove(name);
    env.remove("ORVA_EXTRA_PORTS");
    if (!extraPorts.isEmpty())
        env.insert("ORVA_EXTRA_PORTS", extraPorts);

    QProcess process;
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(ORVA_CLI_PATH), substituted);
    Result result;
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        process.waitForFinished();
        result.errors.append("orva-cli did not finish normally");
        return result;
    }
    result.exitCode = process.exitCode();
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.errors
            = QString::fromUtf8(process.readAllStandardError()).split('\n', Qt::SkipEmptyParts);
    return result;
}

// Every frame the device has received from orva-cli. A frame of our own goes
// after them through the same line: once the device reports it, nothing that
// orva-cli wrote can still be on its way.
QStringList tst_Cli::framesReceived()
{
    const QString marker = "A5 5A FF 7E"; // a command orva-cli never sends
    QSerialPort port(m_device->path());
    if (!port.open(QIODevice::ReadWrite))
        return { "cannot open " + m_device->path() + ": " + port.errorString() };
    port.write(QByteArray::fromHex(marker.toLatin1()));
    port.waitForBytesWritten(1000);
    m_device->waitForLine("> " + marker);
    QStringList frames = m_device->frames();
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
        const int colon = line.indexOf(':');
        lines.append(line.left(colon + 1) + ' ' + line.mid(colon + 1).trimmed());
    }
    return lines;
}

static QStringList withPrefix(const QStringList &messages)
{
    QStringList lines;
    for (const QString &message : messages)
        lines.append("orva-cli: " + message);
    return lines;
}

void tst_Cli::get_data()
{
    QTest::addColumn<QString>("record"); // what the device holds
    QTest::addColumn<QStringList>("text");
    QTest::addColumn<QByteArray>("json");

    QTest::newRow("known program and order")
            << redWave
            << QStringList{ "standalone program: 5 (red wave)",
                            "fixed color: #102030",
                            "led color order: RBG",
                            "brightness: 128",
                            "effect speed: 10",
                            "leds per channel: 60" }
            << QByteArray(
                       R"({"program":5,"programName":"red wave","color":"#102030","colorOrder":"RBG",
                             "colorOrderNumber":2,"brightness":128,"speed":10,"leds":60})");
    QTest::newRow("lowest values, colour in upper-case hex")
            << "01abcdef00030001"
            << QStringList{ "standalone program: 1 (fixed color)",
                            "fixed color: #ABCDEF",
                            "led color order: RGB",
                            "brightness: 0",
                            "effect speed: 3",
                            "leds per channel: 1" }
            << QByteArray(
                       R"({"program":1,"programName":"fixed color","color":"#ABCDEF","colorOrder":"RGB",
                             "colorOrderNumber":0,"brightness":0,"speed":3,"leds":1})");
    QTest::newRow("last entries of both tables")
            << "0c0000000a0f0510"
            << QStringList{ "standalone program: 12 (spark)",
                            "fixed color: #000000",
                            "led color order: GBR",
                            "brightness: 10",
                            "effect speed: 15",
                            "leds per channel: 16" }
            << QByteArray(
                       R"({"program":12,"programName":"spark","color":"#000000","colorOrder":"GBR",
                             "colorOrderNumber":5,"brightness":10,"speed":15,"leds":16})");
    QTest::newRow("first values past both tables")
            << "0d01020340050609"
            << QStringList{ "standalone program: 13 (unknown)",
                            "fixed color: #010203",
                            "led color order: 6 (unknown)",
                            "brightness: 64",
                            "effect speed: 5",
                            "leds per channel: 9" }
            << QByteArray(R"({"program":13,"programName":null,"color":"#010203","colorOrder":null,
                             "colorOrderNumber":6,"brightness":64,"speed":5,"leds":9})");
    QTest::newRow("bytes from 0x80 unsigned")
            << "ff8090a0ff90ffb0"
            << QStringList{ "standalone program: 255 (unknown)",
                            "fixed color: #8090A0",
                            "led color order: 255 (unknown)",
                            "brightness: 255",
                            "effect speed: 144",
                            "leds per channel: 176" }
            << QByteArray(R"({"program":255,"programName":null,"color":"#8090A0","colorOrder":null,
                             "colorOrderNumber":255,"brightness":255,"speed":144,"leds":176})");
}

void tst_Cli::get()
{
    QFETCH(QString, record);
    QFETCH(QStringList, text);
    QFETCH(QByteArray, json);
    startDevice({ "--config", record });

    const Result plain = run({ "--port", "@port", "get" });
    QCOMPARE(plain.errors, QStringList());
    QCOMPARE(plain.exitCode, 0);
    QCOMPARE(labelledLines(plain.out), text);

    // JSON keeps its English names whatever the language.
    const Result asJson = run({ "get", "--json", "-p", "@port" }, "de_DE");
    QCOMPARE(asJson.errors, QStringList());
    QCOMPARE(asJson.exitCode, 0);
    QCOMPARE(asJson.out.count('\n'), 1);
    QVERIFY(asJson.out.endsWith('\n'));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(asJson.out.toUtf8(), &error);
    QVERIFY2(document.isObject(), qPrintable(error.errorString() + ": " + asJson.out));
    QCOMPARE(document.object(), QJsonDocument::fromJson(json).object());

    QCOMPARE(framesReceived(), QStringList({ "A5 5A FF C1", "A5 5A FF C1" }));
}

void tst_Cli::set_data()
{
    QTest::addColumn<QString>("record"); // what the device holds
    QTest::addColumn<QStringList>("fields"); // the assignments given to set
    QTest::addColumn<QString>("sent"); // the record of the SET_CFG frame

    const QString held = "05 10 20 30 80 0A 02 3C";
    QTest::newRow("program by name")
            << redWave << QStringList{ "program=fire" } << "0B 10 20 30 80 0A 02 3C";
    QTest::newRow("program name with blank, any case")
            << redWave << QStringList{ "program=Glitter WHITE" } << "09 10 20 30 80 0A 02 3C";
    QTest::newRow("program 0 by name")
            << redWave << QStringList{ "program=none" } << "00 10 20 30 80 0A 02 3C";
    QTest::newRow("program 12 by number")
            << redWave << QStringList{ "program=12" } << "0C 10 20 30 80 0A 02 3C";
    QTest::newRow("program 0 by number")
            << redWave << QStringList{ "program=0" } << "00 10 20 30 80 0A 02 3C";
    QTest::newRow("color with #") << redWave << QStringList{ "color=#A1B2C3" }
                                  << "05 A1 B2 C3 80 0A 02 3C";
    QTest::newRow("color without #, lower case")
            << redWave << QStringList{ "color=0a0b0c" } << "05 0A 0B 0C 80 0A 02 3C";
    QTest::newRow("order by name")
            << redWave << QStringList{ "order=BGR" } << "05 10 20 30 80 0A 03 3C";
    QTest::newRow("order name in lower case")
            << redWave << QStringList{ "order=gbr" } << "05 10 20 30 80 0A 05 3C";
    QTest::newRow("order 0 by number")
            << redWave << QStringList{ "order=0" } << "05 10 20 30 80 0A 00 3C";
    QTest::newRow("order 5 by number")
            << redWave << QStringList{ "order=5" } << "05 10 20 30 80 0A 05 3C";
    QTest::newRow("brightness 0") << redWave << QStringList{ "brightness=0" }
                                  << "05 10 20 30 00 0A 02 3C";
    QTest::newRow("brightness 255")
            << redWave << QStringList{ "brightness=255" } << "05 10 20 30 FF 0A 02 3C";
    QTest::newRow("speed 3") << redWave << QStringList{ "speed=3" } << "05 10 20 30 80 03 02 3C";
    QTest::newRow("speed 255") << redWave << QStringList{ "speed=255" }
                               << "05 10 20 30 80 FF 02 3C";
    QTest::newRow("leds 1") << redWave << QStringList{ "leds=1" } << "05 10 20 30 80 0A 02 01";
    QTest::newRow("leds 255") << redWave << QStringList{ "leds=255" } << "05 10 20 30 80 0A 02 FF";
    QTest::newRow("field name in any case")
            << redWave << QStringList{ "Leds=7" } << "05 10 20 30 80 0A 02 07";
    QTest::newRow("the value the device holds")
            << redWave << QStringList{ "program=red wave" } << held;
    QTest::newRow("every field at once")
            << "0000000000000000" << QStringList{ "program=fire",   "color=#123456", "order=GRB",
                                                  "brightness=128", "speed=10",      "leds=60" }
            << "0B 12 34 56 80 0A 01 3C";
    QTest::newRow("unknown values the device holds go back unchanged")
            << "0d01020340050609" << QStringList{ "brightness=1" } << "0D 01 02 03 01 05 06 09";
}

void tst_Cli::set()
{
    QFETCH(QString, record);
    QFETCH(QStringList, fields);
    QFETCH(QString, sent);
    startDevice({ "--config", record });

    const Result result = run(QStringList{ "-p", "@port", "set" } + fields);
    QCOMPARE(result.errors, QStringList());
    QCOMPARE(result.out, QString());
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(framesReceived(), QStringList({ "A5 5A FF C1", "A5 5A FF C0 " + sent }));
}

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
    QCOMPARE(framesReceived(), QStringList(frame));
}

void tst_Cli::verboseLogsOnStandardError_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("log");

    const QString getReply = "< 00 05 10 20 30 80 0A 02 3C";
    QTest::newRow("get --json") << QStringList{ "-p", "@port", "--verbose", "get", "--json" }
                                << QStringList{ "> A5 5A FF C1", getReply };
    QTest::newRow("set") << QStringList{ "-p", "@port", "set", "leds=255", "--verbose" }
                         << QStringList{ "> A5 5A FF C1", getReply,
                                         "> A5 5A FF C0 05 10 20 30 80 0A 02 FF", "< 00" };
    QTest::newRow("save") << QStringList{ "--verbose", "-p", "@port", "save" }
                          << QStringList{ "> A5 5A FF C2", "< 00" };
}

void tst_Cli::verboseLogsOnStandardError()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, log);
    startDevice({ "--config", redWave });

    const Result result = run(arguments);
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.errors, log);
    // Standard output stays what it is without --verbose.
    if (arguments.contains("--json"))
        QVERIFY2(QJsonDocument::fromJson(result.out.toUtf8()).isObject(), qPrintable(result.out));
    else
        QCOMPARE(result.out, QString());
}

void tst_Cli::failures_data()
{
    QTest::addColumn<QString>("fault"); // device control lines, ';'-separated
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("messages"); // stderr, after "orva-cli: "
    QTest::addColumn<QStringList>("frames"); // what the device received

    const QStringList none;
    const auto usage = [](const char *name, const QStringList &arguments, const QString &message) {
        QTest::newRow(name) << QString() << arguments << 2 << QStringList(message) << QStringList();
    };
    const auto badValue
            = [&usage](const char *name, const QString &assignment, const QString &message) {
                  usage(name, { "-p", "@port", "set", assignment }, message);
              };

    usage("no command", { "-p", "@port" }, "no command given; see orva-cli --help");
    usage("unknown command", { "-p", "@port", "blink" }, "unknown command \"blink\"");
    usage("unknown option", { "-p", "@port", "get", "--blink" }, "Unknown option 'blink'.");
    usage("get with an argument", { "-p", "@port", "get", "leds=3" }, "get takes no arguments");
    usage("save with an argument", { "-p", "@port", "save", "now" }, "save takes no arguments");
    usage("--json with set", { "-p", "@port", "--json", "set", "leds=3" },
          "--json goes with get only");
    usage("baud rate not offered", { "-p", "@port", "-b", "115200", "get" },
          "--baud must be 250000 or 500000");
    usage("baud rate not a number", { "-p", "@port", "-b", "fast", "run" },
          "--baud must be 250000 or 500000");
    usage("get without port", { "get" }, "get needs --port");
    usage("set with empty port", { "-p", "", "set", "leds=3" }, "set needs --port");
    usage("set without fields", { "-p", "@port", "set" }, "set needs at least one field=value");
    usage("field given twice", { "-p", "@port", "set", "leds=3", "program=1", "LEDS=4" },
          "leds is given more than once");
    usage("good fields before a bad one",
          { "-p", "@port", "set", "program=fire", "color=#123456", "speed=2" },
          "speed must be 3 to 255");

    badValue("not an assignment", "brightness", "\"brightness\" is not of the form field=value");
    badValue("unknown field", "colour=#123456",
             "unknown field \"colour\"; the fields are: program, color, order, brightness, speed, "
             "leds");
    badValue("empty field name", "=5",
             "unknown field \"\"; the fields are: program, color, order, brightness, speed, leds");

    const QString brightness = "brightness must be 0 to 255";
    badValue("brightness 256", "brightness=256", brightness);
    badValue("brightness -1", "brightness=-1", brightness);
    badValue("brightness not a number", "brightness=12a", brightness);
    badValue("brightness empty", "brightness=", brightness);
    badValue("speed 2", "speed=2", "speed must be 3 to 255");
    badValue("speed 256", "speed=256", "speed must be 3 to 255");
    badValue("leds 0", "leds=0", "leds must be 1 to 255");
    badValue("leds 256", "leds=256", "leds must be 1 to 255");
    badValue("leds in hex", "leds=0x10", "leds must be 1 to 255");

    const QString program
            = "program must be 0 to 12 or one of: none, fixed color, testpic, rainbow fader, "
              "diy fader, red wave, color wave, blob, blob pastell, glitter white, glitter dark, "
              "fire, spark";
    badValue("program 13", "program=13", program);
    badValue("program -1", "program=-1", program);
    badValue("unknown program name", "program=firework", program);
    badValue("part of a program name", "program=red", program);

    const QString order = "order must be 0 to 5 or one of: RGB, GRB, RBG, BGR, BRG, GBR";
    badValue("order 6", "order=6", order);
    badValue("order -1", "order=-1", order);
    badValue("unknown order name", "order=RGBW", order);

    const QString color = "color must be #RRGGBB or RRGGBB";
    badValue("color of 5 digits", "color=#12345", color);
    badValue("color of 7 digits", "color=#1234567", color);
    badValue("color not hex", "color=#12345G", color);
    badValue("color by name", "color=red", color);
    badValue("color with 0x", "color=0x123456", color);

    const QString timeout = "Timeout reading data!";
    QTest::newRow("silent device, get")
            << "silent on" << QStringList{ "-p", "@port", "get" } << 1
            << QStringList{ timeout, "ORVA-Command \"GET_CFG\" failed!" }
            << QStringList{ "A5 5A FF C1" };
    QTest::newRow("silent device, set sends no SET_CFG")
            << "silent on" << QStringList{ "-p", "@port", "set", "leds=3" } << 1
            << QStringList{ timeout, "ORVA-Command \"GET_CFG\" failed!" }
            << QStringList{ "A5 5A FF C1" };
    QTest::newRow("silent device, save")
            << "silent on" << QStringList{ "-p", "@port", "save" } << 1
            << QStringList{ timeout, "ORVA-Command \"SET_EPM\" failed!" }
            << QStringList{ "A5 5A FF C2" };
    QTest::newRow("silent device, run")
            << "silent on" << QStringList{ "-p", "@port", "run" } << 1
            << QStringList{ timeout, "ORVA-Command \"GET_EPM\" failed!" }
            << QStringList{ "A5 5A FF C3" };
    QTest::newRow("reply one byte short, get")
            << "short 8" << QStringList{ "-p", "@port", "get", "--json" } << 1
            << QStringList{ "Configuration reply incomplete: 8 of 9 bytes received.",
                            "ORVA-Command \"GET_CFG\" failed!" }
            << QStringList{ "A5 5A FF C1" };
    QTest::newRow("reply short, set sends no SET_CFG")
            << "short 1" << QStringList{ "-p", "@port", "set", "program=fire" } << 1
            << QStringList{ "Configuration reply incomplete: 1 of 9 bytes received.",
                            "ORVA-Command \"GET_CFG\" failed!" }
            << QStringList{ "A5 5A FF C1" };

    QTest::newRow("missing port") << QString()
                                  << QStringList{ "-p", "/dev/orva-cli-missing", "get" } << 3
                                  << QStringList(
                                             "Could not connect to ORVA @ /dev/orva-cli-missing: "
                                             "No such file or directory!")
                                  << none;
    QTest::newRow("not a serial port")
            << QString() << QStringList{ "-p", "/dev/null", "set", "leds=3" } << 3
            << QStringList("Could not connect to ORVA @ /dev/null: "
                           "Inappropriate ioctl for device!")
            << none;
}

void tst_Cli::failures()
{
    QFETCH(QString, fault);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QStringList, messages);
    QFETCH(QStringList, frames);
    startDevice({ "--config", redWave });
    if (!fault.isEmpty()) {
        for (const QString &line : fault.split(';'))
            QVERIFY2(m_device->command(line), qPrintable(line));
    }

    const Result result = run(arguments);
    QCOMPARE(result.errors, withPrefix(messages));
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
    QSerialPort probe(path);
    QVERIFY(!probe.open(QIODevice::ReadWrite));

    const Result result = run({ "-p", "@port", "set", "leds=3" });
    QCOMPARE(result.errors,
             withPrefix({ "Could not connect to ORVA @ " + path + ": " + probe.errorString() + "!",
                          path + " is in use by another program: close it, then connect again." }));
    QCOMPARE(result.exitCode, 3);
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

    const QStringList get = { "-p", "@port", "get" };
    const QStringList germanTimeout
            = { "Zeitüberschreitung beim Lesen!", "ORVA-Befehl \"GET_CFG\" fehlgeschlagen!" };
    QTest::newRow("de_DE labels and program names")
            << "de_DE" << QString() << get << "eigenständiges Programm: 5 (rote Welle)"
            << QStringList();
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
    const QString german
            = QFileInfo(QStringLiteral(ORVA_CLI_PATH)).absolutePath() + "/lng/orva-de.qm";
    QVERIFY2(QFile::exists(german), qPrintable(german));
    startDevice({ "--config", redWave });
    if (!fault.isEmpty())
        QVERIFY(m_device->command(fault));

    const Result result = run(arguments, locale);
    QCOMPARE(result.errors, withPrefix(messages));
    QCOMPARE(labelledLines(result.out).value(0), firstLine);
}

void tst_Cli::portsListsExtraPorts()
{
    startDevice();
    const QString bridge = "/dev/orva-cli-bridge";
    const Result result = run({ "ports" }, "en_US", ":" + m_device->path() + "::" + bridge);
    QCOMPARE(result.errors, QStringList());
    QCOMPARE(result.exitCode, 0);

    // The extra ports follow the system's, in their order, by path for name
    // and location alike and without a manufacturer or mark.
    QStringList lines = result.out.split('\n', Qt::SkipEmptyParts);
    for (QString &line : lines)
        line = line.simplified();
    const int device = lines.indexOf(m_device->path() + " " + m_device->path());
    QVERIFY2(device >= 0, qPrintable(result.out));
    QCOMPARE(lines.value(device + 1), bridge + " " + bridge);
    // Nothing was sent to any port.
    QCOMPARE(framesReceived(), QStringList());
}

QTEST_GUILESS_MAIN(tst_Cli)
#include "tst_cli.moc"
