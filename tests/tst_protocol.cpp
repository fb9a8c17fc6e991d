// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include <QtTest>

#include "orvaprotocol.h"

// Checks the byte format in both directions: bytes as readable hex, a Config packed into a record
// and a frame, a reply unpacked into a Config, and frames cut out of a stream that arrives in
// arbitrary pieces. The _data slots supply rows of input and expected bytes, and the slot of the
// same name runs once per row. The expected bytes are written out by hand, so a change in field
// order or width shows up here. Registering Config as a metatype lets it be a column of those
// tables.
Q_DECLARE_METATYPE(Orva::Config)

class tst_Protocol : public QObject
{
    Q_OBJECT

private slots:
    void hexText_data();
    void hexText();
    void frames_data();
    void frames();
    void recordKeepsLowBits();
    void configReply_data();
    void configReply();
    void frameReader_data();
    void frameReader();
};

void tst_Protocol::hexText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("line feed") << QByteArray("\x0a") << "0A";
    QTest::newRow("GET_CFG frame") << QByteArray::fromHex("a55affc1") << "A5 5A FF C1";
    // Built with fromHex because a QByteArray made from a plain literal would end at the zero
    // byte.
    QTest::newRow("zero and high bytes") << QByteArray::fromHex("00ff7f80") << "00 FF 7F 80";
}

void tst_Protocol::hexText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(Orva::hexText(bytes), text);
    // Two digits per byte and a space between bytes: 4 bytes give 11 characters. Empty input would
    // give -1, hence the clamp to 0.
    QCOMPARE(Orva::hexText(bytes).size(), qMax(0, bytes.size() * 3 - 1));
}

void tst_Protocol::frames_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<Orva::Config>("config");
    QTest::addColumn<QByteArray>("frame");

    // The fields not set below come from Config's defaults, so changing a default changes the
    // SET_CFG bytes expected here.
    Orva::Config example; // program 1, colour FF 80 00, brightness 255, speed 3, order 0, 1 LED
    example.program = 1;
    example.red = 0xFF;
    example.green = 0x80;
    QTest::newRow("SET_CFG") << int(Orva::SET_CFG) << example
                             << QByteArray::fromHex("a55affc0 01ff8000ff030001");
    // The same record is passed to buildFrame, but the frame must end after the command byte; of
    // the commands here, only SET_CFG carries its record.
    QTest::newRow("GET_CFG") << int(Orva::GET_CFG) << example << QByteArray::fromHex("a55affc1");
    QTest::newRow("SET_EPM") << int(Orva::SET_EPM) << example << QByteArray::fromHex("a55affc2");
    QTest::newRow("GET_EPM") << int(Orva::GET_EPM) << example << QByteArray::fromHex("a55affc3");
    // The column is a plain int so that a value beyond one byte can be passed: 0x1C3 must go out
    // as C3.
    QTest::newRow("only the low byte of the command")
            << 0x1C3 << example << QByteArray::fromHex("a55affc3");
}

void tst_Protocol::frames()
{
    QFETCH(int, command);
    QFETCH(Orva::Config, config);
    QFETCH(QByteArray, frame);
    QCOMPARE(Orva::buildFrame(command, Orva::encodeRecord(config)), frame);
}

void tst_Protocol::recordKeepsLowBits()
{
    Orva::Config config;
    config.program = -1; // a combo box without a current entry
    config.red = 0x112;
    config.colorOrder = -1;
    config.leds = 255;
    // Fields are cut to eight bits, not clamped: -1 becomes FF and 0x112 becomes 12. The 00 00 FF
    // 03 in between are the defaults of green, blue, brightness and speed.
    QCOMPARE(Orva::encodeRecord(config), QByteArray::fromHex("ff120000ff03ffff"));
}

void tst_Protocol::configReply_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("complete");
    QTest::addColumn<Orva::Config>("config");

    Orva::Config example;
    example.program = 5;
    example.red = 0x10;
    example.green = 0x20;
    example.blue = 0x30;
    example.brightness = 128;
    example.speed = 10;
    example.colorOrder = 2;
    example.leds = 60;
    // The leading byte differs between the rows (77, 00, FF) and must not affect the result; the
    // record starts at the second byte.
    QTest::newRow("example") << QByteArray::fromHex("7705102030800a023c") << true << example;
    QTest::newRow("longer reply, tail ignored")
            << QByteArray::fromHex("0005102030800a023c eeeeee") << true << example;

    Orva::Config high;
    high.program = 0x80;
    high.red = 0x81;
    high.green = 0xC0;
    high.blue = 0xFE;
    high.brightness = 0xFF;
    high.speed = 0x90;
    high.colorOrder = 0xA0;
    high.leds = 0xB0;
    QTest::newRow("bytes from 0x80 are unsigned")
            << QByteArray::fromHex("ff8081c0feff90a0b0") << true << high;

    const QByteArray full = QByteArray::fromHex("0005102030800a023c");
    // Every length below the full reply must be refused, and the Config must still equal a default
    // one. With 8 bytes, seven fields have already arrived, yet none may show.
    for (int size = 0; size < Orva::configReplySize; ++size)
        QTest::addRow("short, %d bytes", size) << full.left(size) << false << Orva::Config();
}

void tst_Protocol::configReply()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, complete);
    QFETCH(Orva::Config, config);

    Orva::Config decoded;
    QCOMPARE(Orva::decodeConfigReply(reply, &decoded), complete);
    QCOMPARE(decoded, config);
    // Works because a decoded field lies in 0 to 255, so encoding loses nothing. The leading byte
    // is outside the record, and so is an ignored tail.
    if (complete) // and back again: the record travels unchanged
        QCOMPARE(Orva::encodeRecord(decoded), reply.mid(1, Orva::recordSize));
}

void tst_Protocol::frameReader_data()
{
    QTest::addColumn<QByteArrayList>("reads");
    QTest::addColumn<QByteArrayList>("frames");
    QTest::addColumn<QByteArray>("skipped");

    const QByteArray get = QByteArray::fromHex("a55affc1");
    const QByteArray set = QByteArray::fromHex("a55affc0 0102030405060708");
    QTest::newRow("one frame") << QByteArrayList{ get } << QByteArrayList{ get } << QByteArray();
    QTest::newRow("two frames in one read")
            << QByteArrayList{ set + get } << QByteArrayList{ set, get } << QByteArray();
    // The first read ends after the four header bytes and two of the eight record bytes.
    QTest::newRow("record split across reads")
            << QByteArrayList{ set.left(6), set.mid(6) } << QByteArrayList{ set } << QByteArray();
    // The A5 ending the first read must be kept as a possible frame start, while the 00 before it
    // is skipped.
    QTest::newRow("prefix split across reads")
            << QByteArrayList{ QByteArray::fromHex("00a5"), QByteArray::fromHex("5aff"),
                               QByteArray::fromHex("c2") }
            << QByteArrayList{ QByteArray::fromHex("a55affc2") } << QByteArray::fromHex("00");
    // The first A5 is followed by another A5, not 5A, so it counts as garbage and the search must
    // resume at the very next byte.
    QTest::newRow("garbage before a frame")
            << QByteArrayList{ QByteArray::fromHex("0102a5a55affc3") }
            << QByteArrayList{ QByteArray::fromHex("a55affc3") } << QByteArray::fromHex("0102a5");
    // One byte of twelve is missing: no frame is delivered, and the waiting bytes must not be
    // reported as skipped.
    QTest::newRow("incomplete record waits")
            << QByteArrayList{ set.left(11) } << QByteArrayList{} << QByteArray();
}

void tst_Protocol::frameReader()
{
    QFETCH(QByteArrayList, reads);
    QFETCH(QByteArrayList, frames);
    QFETCH(QByteArray, skipped);

    Orva::FrameReader reader;
    QByteArrayList got;
    for (const QByteArray &read : reads) {
        reader.append(read);
        Orva::Frame frame;
        // One read can complete several frames, so the reader is drained before more bytes are
        // appended.
        while (reader.next(&frame)) {
            got.append(frame.bytes);
            // The cast matters where char is signed: C0 would otherwise compare as -64.
            QCOMPARE(frame.command, quint8(frame.bytes.at(3)));
            QCOMPARE(frame.record, frame.bytes.mid(4));
        }
    }
    QCOMPARE(got, frames);
    // Taken once after the last read, so it covers the garbage from the whole stream.
    QCOMPARE(reader.takeSkipped(), skipped);
}

QTEST_APPLESS_MAIN(tst_Protocol)
#include "tst_protocol.moc"
