#pragma once

#include <QAbstractTableModel>
#include <QUuid>

namespace stratavue {

class PrintJournal;
struct JournalEntry;

// The journal's entries as table rows, in journal order, one column per field shown. It follows
// the journal: every change resets it. GUI thread.
class JournalTableModel final : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { date, file, printer, outcome, mass, duration };
    static constexpr int columns = 6;
    enum Role {
        SortRole = Qt::UserRole, // the raw value the column sorts by
        IdRole,                  // the entry's id (QUuid)
    };

    // `journal` must outlive the model.
    explicit JournalTableModel(PrintJournal& journal, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    const JournalEntry& entry(int row) const;

private:
    QVariant display(const JournalEntry& entry, int column) const;
    QVariant sortValue(const JournalEntry& entry, int column) const;

    PrintJournal& journal_;
};

} // namespace stratavue
