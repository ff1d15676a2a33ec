/*
 * Presents the journal's entries to Qt views without keeping rows of its own: row N is read from
 * the journal's entry N at each call. data() splits by role, taking most display texts from
 * JournalTexts and sort keys from sortValue(), so that a cell can show a rounded or localised text
 * while ordering uses the stored value. When the journal signals a change the whole model is
 * reset, and views and proxies read everything again.
 */
#include "Stratavue/Journal/JournalTableModel.h"

#include "Stratavue/Components/SymbolIcon.h"
#include "Stratavue/Journal/JournalStrings.h"
#include "Stratavue/Journal/JournalTexts.h"
#include "Stratavue/Model/AppStrings.h"
#include "Stratavue/Model/PrintJournal.h"

#include <QColor>
#include <QIcon>

namespace stratavue {

namespace {

QIcon outcomeIcon(JournalEntry::Outcome outcome)
{
    const bool failed = outcome == JournalEntry::Outcome::failure;
    // The system's red and green, readable on light and dark rows alike.
    const QColor colour = failed ? QColor(0xe5, 0x39, 0x35) : QColor(0x34, 0xa8, 0x53);
    return symbolIcon(JournalTexts::outcomeSymbol(outcome), colour, 16);
}

QString columnTitle(int column)
{
    switch (column) {
    case JournalTableModel::date:
        return AppStrings::journalColumnDate();
    case JournalTableModel::file:
        return AppStrings::journalColumnFile();
    case JournalTableModel::printer:
        return AppStrings::journalColumnPrinter();
    case JournalTableModel::outcome:
        return AppStrings::journalColumnOutcome();
    case JournalTableModel::mass:
        return AppStrings::journalColumnMass();
    case JournalTableModel::duration:
        return AppStrings::journalColumnDuration();
    default:
        return QString();
    }
}

} // namespace

JournalTableModel::JournalTableModel(PrintJournal& journal, QObject* parent)
    : QAbstractTableModel(parent), journal_(journal)
{
    // The handler takes no detail of what changed, so it resets the whole model. A reset
    // invalidates indexes and clears the selection in attached views; whatever must survive it has
    // to be kept by entry id.
    connect(&journal_, &PrintJournal::entriesChanged, this, [this] {
        beginResetModel();
        endResetModel();
    });
}

int JournalTableModel::rowCount(const QModelIndex& parent) const
{
    // A table has no children: 0 for a valid parent keeps views and proxies from treating cells as
    // tree nodes.
    return parent.isValid() ? 0 : static_cast<int>(journal_.entries().size());
}

int JournalTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columns; }

const JournalEntry& JournalTableModel::entry(int row) const
{
    // at() throws std::out_of_range for a row outside the journal; a negative row turns into a
    // huge index and throws too.
    return journal_.entries().at(static_cast<std::size_t>(row));
}

QVariant JournalTableModel::data(const QModelIndex& index, int role) const
{
    // A row past the last entry yields an empty value here, before entry() would throw.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const JournalEntry& row = entry(index.row());
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        return display(row, column);
    case Qt::DecorationRole:
        return column == outcome ? QVariant(outcomeIcon(row.outcome)) : QVariant();
    case Qt::ToolTipRole:
        // The whole note, verbatim, on the outcome cell.
        return column == outcome && !row.note.isEmpty() ? QVariant(JournalTexts::noteToolTip(row.note)) : QVariant();
    case Qt::TextAlignmentRole:
        return column == mass || column == duration ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                                    : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    case SortRole:
        return sortValue(row, column);
    case IdRole:
        return row.id;
    default:
        return {};
    }
}

QVariant JournalTableModel::display(const JournalEntry& entry, int column) const
{
    switch (column) {
    case date:
        return JournalTexts::dateText(entry.date);
    case file:
        return entry.fileName;
    case printer:
        return entry.printerName;
    case outcome:
        return JournalTexts::outcomeCellText(entry);
    case mass:
        return JournalTexts::massText(entry.grams);
    case duration:
        return JournalTexts::durationText(entry.durationSeconds);
    default:
        return {};
    }
}

// Hands out the stored values behind the shown ones: 12.6 g and 13.4 g both show as 13 g, yet
// still sort in that order. The outcome column falls to the default and has no sort value.
QVariant JournalTableModel::sortValue(const JournalEntry& entry, int column) const
{
    switch (column) {
    case date:
        return entry.date;
    case file:
        return entry.fileName;
    case printer:
        return entry.printerName;
    case mass:
        return entry.grams;
    case duration:
        return entry.durationSeconds;
    default:
        return {};
    }
}

QVariant JournalTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::DisplayRole)
        return columnTitle(section);
    if (role == Qt::TextAlignmentRole)
        return section == mass || section == duration ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                                      : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

} // namespace stratavue
