#pragma once

#include <QCollator>
#include <QSortFilterProxyModel>

namespace stratavue {

// The journal's rows in the order the table's header asks for, never changing the journal's
// own order: dates and numbers by value, texts as the user's language sorts them (digits by
// value, case aside). The outcome column does not sort. Equal rows keep journal order. GUI thread.
class JournalSortModel final : public QSortFilterProxyModel {
    Q_OBJECT

public:
    explicit JournalSortModel(QObject* parent = nullptr);

    static bool isSortable(int column);
    // Sorts only by a sortable column; a request for another is ignored.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    QCollator collator_;
};

} // namespace stratavue
