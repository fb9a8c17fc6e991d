// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef ORVAPROTOCOL_H
#define ORVAPROTOCOL_H

#include <QByteArray>
#include <QString>

// The ORVA wire protocol: frames, the configuration record and the log's hex
// text. No widgets and no port here, so the window, the virtual device, the
// tests and the benchmarks all speak it through the same few functions.
namespace Orva {

enum CommandCode : quint8 {
    SET_CFG = 0xC0, // frame carries a configuration record
    GET_CFG = 0xC1, // reply carries a status byte and a configuration record
    SET_EPM = 0xC2, // store the live configuration
    GET_EPM = 0xC3, // run the stored configuration
};

constexpr int prefixSize = 3;
constexpr int recordSize = 8;
constexpr int configReplySize = 1 + recordSize; // status byte, then the record

// The frame prefix A5 5A FF.
QByteArray framePrefix();

// "SET_CFG" and so on; an empty string for an unknown code.
const char *commandName(int cmd);

// The eight fields of the configuration record, in wire order. Values are
// ints so that a control's value goes in unchanged; only the low 8 bits of
// each travel.
struct Config
{
    int program = 0;
    int red = 0;
    int green = 0;
    int blue = 0;
    int brightness = 255;
    int speed = 3;
    int colorOrder = 0;
    int leds = 1;

    bool operator==(const Config &other) const;
    bool operator!=(const Config &other) const { return !(*this == other); }
};

// The 8-byte record: the low 8 bits of each field.
QByteArray encodeRecord(const Config &config);

// Reads a record from the first recordSize bytes of `bytes`; each byte is
// taken unsigned. Returns false, leaving `config` untouched, when fewer bytes
// are given.
bool decodeRecord(const QByteArray &bytes, Config *config);

// Reads the record of a GET_CFG reply (reply bytes 1 to 8). Returns false,
// leaving `config` untouched, when the reply is shorter than configReplySize.
bool decodeConfigReply(const QByteArray &reply, Config *config);

// The names the window lists, in its order: the index is the number on the
// wire. Program names are marked for translation in the window's context,
// "orva"; colour orders are not translated.
constexpr int programCount = 13;
// The program that shows the fixed colour on the whole strip.
constexpr int fixedColorProgram = 1;
constexpr int colorOrderCount = 6;
extern const char *const programNames[programCount];
extern const char *const colorOrderNames[colorOrderCount];

// The name of a program or colour order number; nullptr for a number that no
// name stands for (the device keeps any byte).
const char *programName(int number);
const char *colorOrderName(int number);

// The values a field's control offers in the window. On the wire every field
// is one byte, so the device holds and reports any value from 0 to 255.
struct Range
{
    int minimum;
    int maximum;
};
constexpr Range byteRange{ 0, 255 };
constexpr Range programRange{ 0, programCount - 1 };
constexpr Range colorOrderRange{ 0, colorOrderCount - 1 };
constexpr Range brightnessRange{ 0, 255 };
constexpr Range speedRange{ 3, 255 };
constexpr Range ledsRange{ 1, 255 };

// prefix + low 8 bits of `cmd` + `record` (the record only for SET_CFG).
QByteArray buildFrame(int cmd, const QByteArray &record = QByteArray());
QByteArray buildSetConfigFrame(const Config &config);

// Bytes as upper-case hex pairs separated by single spaces: "A5 5A FF C1".
QString hexText(const QByteArray &bytes);

// Splits a byte stream into frames, as a device does. Bytes before a prefix
// are skipped; an incomplete frame waits for more bytes.
struct Frame
{
    quint8 command = 0;
    QByteArray record; // SET_CFG only
    QByteArray bytes; // the whole frame as received
};

class FrameReader
{
public:
    void append(const QByteArray &bytes) { m_buffer += bytes; }
    // Takes the next complete frame from the buffer; false when there is none yet.
    bool next(Frame *frame);
    // Bytes that were skipped because they did not start a frame.
    QByteArray takeSkipped();

private:
    QByteArray m_buffer;
    QByteArray m_skipped;
};

} // namespace Orva

#endif // ORVAPROTOCOL_H
