// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef TESTSUPPORT_H
#define TESTSUPPORT_H

#include <QColor>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QTimer>

#include "childprocess.h"
#include "orva.h"

class QListWidget;
class QWidget;

// The virtual ORVA device (orva-sim) on a pseudo-terminal, driven through its
// standard input and watched through its standard output.
class SimulatorProcess
{
public:
    explicit SimulatorProcess(const QStringList &arguments = {});
    ~SimulatorProcess();

    bool isRunning() const { return !m_path.isEmpty(); }
    QString path() const { return m_path; }

    // Sends one control line ("delay 150", "reset", ...) and waits for "ok".
    bool command(const QString &line);
    // Every frame the device has received so far, as hex text ("A5 5A FF C1").
    QStringList frames();
    // Waits until the device has received `count` frames in all.
    QStringList waitForFrames(int count, int timeoutMs = 3000);
    // Waits for a line that starts with `prefix` and returns it.
    QString waitForLine(const QString &prefix, int timeoutMs = 3000);

private:
    void readLines(int timeoutMs);

    QProcess m_process;
    QString m_path;
    QStringList m_lines; // output not yet consumed by waitForLine
    QStringList m_frames;
    QByteArray m_partial;
};

// Answers the modal boxes and colour dialogs that the window opens, as a user
// would, and remembers what each one said.
class ModalAnswerer : public QObject
{
    Q_OBJECT

public:
    struct Seen
    {
        QString className;
        QString title;
        QString text;
        QColor initialColor; // colour dialogs only
        int buttonCount = 0;
        // The entries in the log of the box's parent window when the box
        // appeared, which tells what the window had done before it; -1
        // without a parent.
        int parentLogEntries = -1;
    };

    ModalAnswerer();

    // The colour the next colour dialogs accept; an invalid colour cancels.
    void setColorAnswer(const QColor &color) { m_colorAnswer = color; }
    QList<Seen> seen() const { return m_seen; }
    QStringList texts() const;
    void clear() { m_seen.clear(); }

private:
    void answer();

    QTimer m_timer;
    QList<Seen> m_seen;
    QColor m_colorAnswer;
};

QStringList logEntries(const QWidget *window);

class QPushButton;

// A window on one port, usually the virtual device's, and a user who answers
// its boxes: what the tests that connect share. Call setUp() from init() and
// tearDown() from cleanup().
class WindowFixture
{
protected:
    void setUp();
    void tearDown();
    // The window alone, offering `port`.
    void startWindow(const QString &port);
    // The virtual device with `arguments`, and the window on it.
    void startDevice(const QStringList &arguments = {});
    // Presses the connect button and expects to be connected.
    void connectWindow();
    // One or more control lines for the device, separated by ';'.
    void setDevice(const QString &commands);
    bool isPortOpen() const;

    template<typename T>
    T *child(const char *name) const
    {
        return static_cast<const QObject *>(m_window)->findChild<T *>(QLatin1String(name));
    }
    QPushButton *button(const char *name) const;

    SimulatorProcess *m_device = nullptr;
    orva *m_window = nullptr;
    ModalAnswerer *m_answerer = nullptr;
};

#endif // TESTSUPPORT_H
