#include "Stratavue/Journal/DeleteEntriesCommand.h"

#include "Stratavue/Model/AppStrings.h"
#include "Stratavue/Model/PrintJournal.h"

namespace stratavue {

DeleteEntriesCommand::DeleteEntriesCommand(PrintJournal& journal, std::vector<JournalEntry> entries)
    : QUndoCommand(AppStrings::journalDelete()), journal_(journal), entries_(std::move(entries))
{}

void DeleteEntriesCommand::redo()
{
    for (const JournalEntry& entry : entries_)
        journal_.remove(entry);
}

void DeleteEntriesCommand::undo()
{
    for (const JournalEntry& entry : entries_)
        journal_.append(entry);
    // The stack drops an obsolete command once undone: Redo stays unavailable.
    setObsolete(true);
}

} // namespace stratavue
