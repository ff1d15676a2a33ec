#pragma once

#include "Stratavue/Model/JournalEntry.h"

#include <QUndoCommand>

#include <vector>

namespace stratavue {

class PrintJournal;

// Deleting entries from the journal, one save per entry. Undoing appends them again at the end,
// in the same order, one save each, and ends the command: there is nothing to redo, so a
// deletion is never replayed over entries the user has since seen come back. GUI thread.
class DeleteEntriesCommand final : public QUndoCommand {
public:
    // `journal` must outlive the command.
    DeleteEntriesCommand(PrintJournal& journal, std::vector<JournalEntry> entries);

    void redo() override;
    void undo() override;

    const std::vector<JournalEntry>& entries() const { return entries_; }

private:
    PrintJournal& journal_;
    std::vector<JournalEntry> entries_;
};

} // namespace stratavue
