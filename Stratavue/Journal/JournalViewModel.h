#pragma once

#include "Stratavue/Model/JournalEntry.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUrl>
#include <QUuid>

#include <optional>
#include <vector>

class QUndoStack;

namespace stratavue {

class PrintJournal;
class StudioSettings;

// What the journal window does with its entries: the selection (entry ids), the hand-off of one
// entry's filament to the companion app, and deletion with undo. GUI thread.
class JournalViewModel final : public QObject {
    Q_OBJECT

public:
    // `journal` and `settings` must outlive the model; without an undo stack, deletions are
    // not undoable.
    JournalViewModel(PrintJournal& journal, StudioSettings& settings, QUndoStack* undoStack, QObject* parent = nullptr);

    PrintJournal& journal() const { return journal_; }

    const QSet<QUuid>& selection() const { return selection_; }
    void setSelection(QSet<QUuid> ids);

    // The journal's entries whose id is among `ids`, in journal order; unknown ids are ignored.
    std::vector<JournalEntry> entries(const QSet<QUuid>& ids) const;
    std::vector<JournalEntry> selectedEntries() const { return entries(selection_); }

    // The companion's consume URL for exactly one entry, when the hand-off is switched on, the
    // companion is installed (asked anew each time) and the mass rounds to at least 1 gram.
    std::optional<QUrl> deductURL(const std::vector<JournalEntry>& entries) const;
    // Opens the URL on the desktop; the journal does not change.
    void openDeductURL(const QUrl& url) const;

    // Deletes the entries (one save each), drops them from the selection and makes the deletion
    // undoable under the "journalDelete" text. An empty list does nothing.
    void remove(const std::vector<JournalEntry>& entries);

signals:
    void selectionChanged();

private:
    PrintJournal& journal_;
    StudioSettings& settings_;
    QPointer<QUndoStack> undoStack_;
    QSet<QUuid> selection_;
};

} // namespace stratavue
