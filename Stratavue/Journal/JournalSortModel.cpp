/*
 * Sorts proxy rows by comparing the source model's SortRole values, with one comparison per kind
 * of column (dates, collated text, numbers), while sort() stops a request for an unsortable column
 * before it reaches the base class, so the previous order stays in force.
 */
#include "Stratavue/Journal/JournalSortModel.h"

#include "Stratavue/Journal/JournalTableModel.h"

#include <QDateTime>

namespace stratavue {

JournalSortModel::JournalSortModel(QObject* parent) : QSortFilterProxyModel(parent)
{
    collator_.setNumericMode(true);
    collator_.setCaseSensitivity(Qt::CaseInsensitive);
    setSortRole(JournalTableModel::SortRole);
    setDynamicSortFilter(true);
}

bool JournalSortModel::isSortable(int column)
{
    return column >= 0 && column < JournalTableModel::columns && column != JournalTableModel::outcome;
}

void JournalSortModel::sort(int column, Qt::SortOrder order)
{
    if (isSortable(column))
        QSortFilterProxyModel::sort(column, order);
}

// Both indexes belong to the source model and share a column, so the left one alone picks the
// comparison.
bool JournalSortModel::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    const QVariant a = left.data(JournalTableModel::SortRole);
    const QVariant b = right.data(JournalTableModel::SortRole);
    switch (left.column()) {
    case JournalTableModel::date:
        return a.toDateTime() < b.toDateTime();
    case JournalTableModel::file:
    case JournalTableModel::printer:
        return collator_.compare(a.toString(), b.toString()) < 0;
    case JournalTableModel::mass:
    case JournalTableModel::duration:
        return a.toDouble() < b.toDouble();
    default:
        return false;
    }
}

} // namespace stratavue
