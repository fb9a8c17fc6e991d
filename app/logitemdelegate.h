// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef LOGITEMDELEGATE_H
#define LOGITEMDELEGATE_H

#include <QStyledItemDelegate>
#include <QVector>

// The communication log only ever appends entries and never changes one, yet
// the list view asks for every entry's size on each layout. Measuring an
// entry's text once, when the view first asks, keeps an append cheap however
// long the log grows; each entry still gets the size the stock delegate gives it.
class LogItemDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    mutable QVector<QSize> m_sizes; // by row
};

#endif // LOGITEMDELEGATE_H
