// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef PSEUDOTERMINAL_H
#define PSEUDOTERMINAL_H

#include <QByteArray>
#include <QObject>
#include <QString>

class QSocketNotifier;

// The device's end of a pseudo-terminal. A client opens path() as if it were
// a serial port. Writes never block: what the terminal does not take yet waits
// here until the write notifier reports room.
class PseudoTerminal : public QObject
{
    Q_OBJECT
public:
    explicit PseudoTerminal(QObject *parent = nullptr);
    ~PseudoTerminal() override;

    bool open(QString *error);
    // Makes `linkPath` a symlink to path(). An existing symlink is replaced,
    // anything else is left alone and reported. close() removes the link.
    bool makeLink(const QString &linkPath, QString *error);
    // Hangs up: the client sees the port vanish, as when a cable is pulled.
    void close();

    bool isOpen() const { return m_master >= 0; }
    QString path() const { return m_path; }
    int fd() const { return m_master; }

    void write(const QByteArray &bytes);
    // Drops what is still waiting here and what the client has not read yet.
    void discardOutput();
    // Stops taking bytes from the client, as a device whose input is stuck:
    // the client's writes no longer complete.
    void setStalled(bool stalled);

signals:
    void received(const QByteArray &bytes);
    // Every byte given to write() has gone into the terminal.
    void drained();

private:
    void readAvailable();
    void writePending();
    void removeLink();

    int m_master = -1;
    int m_slave = -1;
    QString m_path;
    QString m_link;
    QSocketNotifier *m_readNotifier = nullptr;
    QSocketNotifier *m_writeNotifier = nullptr;
    QByteArray m_output;
    int m_outputSent = 0;
};

#endif // PSEUDOTERMINAL_H
