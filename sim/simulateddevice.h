// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef SIMULATEDDEVICE_H
#define SIMULATEDDEVICE_H

#include "orvaprotocol.h"

#include <QElapsedTimer>
#include <QObject>
#include <QQueue>
#include <QStringList>
#include <QTimer>

class PseudoTerminal;

// Ways the device misbehaves. The defaults make a well-behaved device.
struct Faults
{
    bool silent = false; // never reply
    int delay = 0; // ms from a complete frame to the first reply byte
    int chunks = 1; // the reply goes out in this many writes...
    int gap = 0; // ...this many ms apart
    int shortLength = -1; // send only this many reply bytes; -1 sends all
    bool stream = false; // after the next frame, send filler without end
    int extra = 0; // filler bytes appended to every reply
    int replySize = 0; // pad or cut every reply to this many bytes; 0 leaves it
    int closeAfter = 0; // hang up on receiving this many frames; 0 never
    int status = 0; // the status byte of the replies to known commands
    bool stall = false; // take no bytes from the line
};

// Sets the fault `name` (a command-line option without its dashes) from
// `value`. An empty value switches an on/off fault on; "off" switches any
// fault off.
bool setFault(Faults *faults, const QString &name, const QString &value, QString *error);

// Sixteen hex digits, spaces allowed: "05102030800A023C".
bool parseConfig(const QString &hex, Orva::Config *config);

// Answers frames on the pseudo-terminal the way an ORVA controller does, bent
// by the current faults.
class SimulatedDevice : public QObject
{
    Q_OBJECT
public:
    SimulatedDevice(PseudoTerminal *line, const Orva::Config &config, const Faults &faults,
                    QObject *parent = nullptr);

    // Runs one command line from standard input. Returns the lines to print;
    // the last is "ok" or "error <reason>".
    QStringList execute(const QString &command);

signals:
    void report(const QString &line);

private:
    struct Piece
    {
        qint64 due; // on m_clock
        QByteArray bytes;
        bool startsStream;
    };

    void receive(const QByteArray &bytes);
    void reportSkipped();
    void handleFrame(const Orva::Frame &frame);
    QByteArray answer(const Orva::Frame &frame);
    QByteArray shaped(QByteArray reply) const;
    void sendDue();
    void refill();
    void stopStream();
    void closeLine();

    PseudoTerminal *m_line;
    Orva::FrameReader m_reader;
    Orva::Config m_live;
    Orva::Config m_stored;
    Faults m_faults;
    int m_frames = 0; // counted towards closeAfter
    bool m_streaming = false;
    QQueue<Piece> m_queue;
    QTimer m_timer;
    QElapsedTimer m_clock;
};

#endif // SIMULATEDDEVICE_H
