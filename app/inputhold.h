// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef INPUTHOLD_H
#define INPUTHOLD_H

#include <QObject>
#include <QPointer>

#include <deque>
#include <memory>

class QEvent;
class QWidget;

// Holds what the user does to one window while a blocking exchange runs its
// event pass, so that no click, key, wheel turn, context menu or close acts
// inside the exchange, and hands it to the window afterwards, in order.
class InputHold : public QObject
{
public:
    explicit InputHold(QWidget *window);
    ~InputHold() override;

    // One pass of the toolkit's event processing; the window's user input
    // that comes up in it is held.
    void processEvents();
    // Sends the held input to its widgets, oldest first. Input held by an
    // exchange that a delivered click starts joins the end of the queue and
    // is delivered by that exchange's own call.
    void deliver();

protected:
    bool eventFilter(QObject *receiver, QEvent *event) override;

private:
    struct Held
    {
        QPointer<QWidget> receiver;
        std::unique_ptr<QEvent> event;
        bool fromWindowSystem;
    };

    QWidget *m_window;
    std::deque<Held> m_held;
};

#endif // INPUTHOLD_H
