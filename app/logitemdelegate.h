// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef LOGITEMDELEGATE_H
#define LOGITEMDELEGATE_H

#include <QStyledItemDelegate>
#include <QAbstractItemView>
#include <QVector>

// The communication log only ever appends entries and never changes one, yet
// the list view asks for every entry's size on each layout. Measuring an
// entry's text once, when the view first asks, keeps an append cheap however
// long the log grows; each entry still gets the size the stock delegate gives it.
// A new font, style or screen changes every size, so the sizes are measured again.
class LogItemDelegate : public QStyledItemDelegate
{
public:
    explicit LogItemDelegate(QAbstractItemView *view);

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    mutable QVector<QSize> m_sizes; // by row
};

#endif // LOGITEMDELEGATE_H
