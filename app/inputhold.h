// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef INPUTHOLD_H
#define INPUTHOLD_H

#include <QObject>
#include <QPointer>

#include <deque>
#include <functional>
#include <memory>

class QEvent;
class QWidget;

// Holds what reaches one window while a blocking exchange and its failure
// box are under way, so that nothing the user does acts inside them, and
// hands it to the window afterwards, in the order it came: the user's input
// (clicks, keys, wheel turns, context menus, closes), taken as events, and
// the window's actions that arrive as calls (a queued click(), an
// accessibility tool's press, a shortcut), which the window defers here.
class InputHold : public QObject
{
public:
    explicit InputHold(QWidget *window);
    ~InputHold() override;

    // From here to end(), the window's input is held wherever events are
    // processed: in the exchange's event pass and in its failure box.
    void begin();
    void end();
    bool isHolding() const { return m_depth > 0; }
    // One pass of the toolkit's event processing.
    void processEvents();
    // An action of the window that came while holding; it runs in turn.
    void defer(std::function<void()> action);
    // Sends the held input to its widgets and runs the deferred actions,
    // oldest first. What an exchange that one of them starts holds joins
    // the end of the queue and is delivered by that exchange's own call.
    void deliver();

protected:
    bool eventFilter(QObject *receiver, QEvent *event) override;

private:
    struct Held
    {
        QPointer<QWidget> receiver;
        std::unique_ptr<QEvent> event; // or
        std::function<void()> action;
        bool fromWindowSystem = false;
    };

    QWidget *m_window;
    std::deque<Held> m_held;
    int m_depth = 0;
};

#endif // INPUTHOLD_H
