// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "inputhold.h"

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

namespace {

template<typename Event>
QEvent *copyOf(const QEvent *event)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return event->clone();
#else
    return new Event(*static_cast<const Event *>(event));
#endif
}

// A copy of `event` when it is something the user did, else null. Touch and
// tablet input that no widget here takes comes back as mouse events, which
// are held; holding the originals would stop that.
QEvent *userInputCopy(const QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseMove:
        // A move without a button only hovers; one with a button drags on
        // from a press that is held.
        if (static_cast<const QMouseEvent *>(event)->buttons() == Qt::NoButton)
            return nullptr;
        return copyOf<QMouseEvent>(event);
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        return copyOf<QMouseEvent>(event);
    case QEvent::Wheel:
        return copyOf<QWheelEvent>(event);
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        return copyOf<QKeyEvent>(event);
    case QEvent::Shortcut:
        return copyOf<QShortcutEvent>(event);
    case QEvent::InputMethod:
        return copyOf<QInputMethodEvent>(event);
    case QEvent::ContextMenu:
        return copyOf<QContextMenuEvent>(event);
    case QEvent::Close:
        return copyOf<QCloseEvent>(event);
    default:
        return nullptr;
    }
}

// The toolkit passes a wheel turn that a widget leaves (a spin box's text
// field does) on to the widget's parents only when it comes from the window
// system, which a copy sent later no longer does.
void sendWheelTurn(QWidget *receiver, const QWheelEvent &turn)
{
    QPointF position = turn.position();
    for (QWidget *widget = receiver; widget; widget = widget->parentWidget()) {
        QWheelEvent copy(position, turn.globalPosition(), turn.pixelDelta(), turn.angleDelta(),
                         turn.buttons(), turn.modifiers(), turn.phase(), turn.inverted());
        if (QCoreApplication::sendEvent(widget, &copy) && copy.isAccepted())
            return;
        if (widget->isWindow() || widget->testAttribute(Qt::WA_NoMousePropagation))
            return;
        position += widget->pos();
    }
}

} // namespace

InputHold::InputHold(QWidget *window)
    : m_window(window)
{
}

InputHold::~InputHold() = default;

// An application filter, and only while holding: it sees each event before
// the widget does, whether the window system, a posted event or the window's
// own close sends it. QEventLoop::ExcludeUserInputEvents would not do: it
// lets posted input and closes through, and leaves the window system's input
// to the next event loop, which after a failed exchange is the failure box's,
// and that one drops input to the window it blocks.
void InputHold::begin()
{
    if (m_depth++ == 0)
        QCoreApplication::instance()->installEventFilter(this);
}

void InputHold::end()
{
    if (--m_depth == 0)
        QCoreApplication::instance()->removeEventFilter(this);
}

void InputHold::processEvents()
{
    QCoreApplication::processEvents();
}

void InputHold::defer(std::function<void()> action)
{
    Held held;
    held.receiver = m_window;
    held.action = std::move(action);
    m_held.push_back(std::move(held));
}

void InputHold::deliver()
{
    while (!m_held.empty()) {
        const Held held = std::move(m_held.front());
        m_held.pop_front();
        if (!held.receiver)
            continue;
        if (held.action)
            held.action();
        // A close event alone only asks; close() asks again and closes.
        else if (held.event->type() == QEvent::Close)
            held.receiver->close();
        else if (held.event->type() == QEvent::Wheel && held.fromWindowSystem)
            sendWheelTurn(held.receiver, *static_cast<const QWheelEvent *>(held.event.get()));
        else
            QCoreApplication::sendEvent(held.receiver, held.event.get());
    }
}

bool InputHold::eventFilter(QObject *receiver, QEvent *event)
{
    if (!receiver->isWidgetType() || static_cast<QWidget *>(receiver)->window() != m_window)
        return false;
    QEvent *copy = userInputCopy(event);
    if (!copy)
        return false;
    Held held;
    held.receiver = static_cast<QWidget *>(receiver);
    held.event.reset(copy);
    held.fromWindowSystem = event->spontaneous();
    m_held.push_back(std::move(held));
    // Taken input goes no further up the widgets; a refused close keeps the
    // window open.
    event->setAccepted(event->type() != QEvent::Close);
    return true;
}
