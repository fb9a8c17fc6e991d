// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "logitemdelegate.h"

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
