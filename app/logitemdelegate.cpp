// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "logitemdelegate.h"

#include <QEvent>

LogItemDelegate::LogItemDelegate(QAbstractItemView *view)
    : QStyledItemDelegate(view)
{
    // The view lays its items out anew on these events; it must find no stale size then.
    view->installEventFilter(this);
}

bool LogItemDelegate::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != parent())
        return QStyledItemDelegate::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::ScreenChangeInternal: // another screen may have another resolution
        m_sizes.clear();
        break;
    default:
        break;
    }
    return false;
}

QSize LogItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const int row = index.row();
    if (row < m_sizes.size())
        return m_sizes.at(row);
    const QSize size = QStyledItemDelegate::sizeHint(option, index);
    if (row == m_sizes.size())
        m_sizes.append(size);
    return size;
}
