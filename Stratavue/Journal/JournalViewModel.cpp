/*
 * Holds the selected entry ids and carries out what can be done with entries: building a link that
 * hands one entry's mass and material to the companion app, and deleting. The selection is stored
 * as ids and resolved by entries() on demand, so it does not depend on row order. remove() trims
 * the selection itself once the command has run.
 */
#include "Stratavue/Journal/JournalViewModel.h"

#include "Stratavue/Journal/CompanionHandOff.h"
#include "Stratavue/Journal/DeleteEntriesCommand.h"
#include "Stratavue/Model/PrintJournal.h"
#include "Stratavue/Model/StudioSettings.h"

#include <QUndoStack>

namespace stratavue {

JournalViewModel::JournalViewModel(PrintJournal& journal, StudioSettings& settings, QUndoStack* undoStack,
                                   QObject* parent)
    : QObject(parent), journal_(journal), settings_(settings), undoStack_(undoStack)
{}

void JournalViewModel::setSelection(QSet<QUuid> ids)
{
    // Setting the same ids again emits nothing, which keeps listeners that write the selection
    // back from looping.
    if (ids == selection_)
        return;
    selection_ = std::move(ids);
    emit selectionChanged();
}

std::vector<JournalEntry> JournalViewModel::entries(const QSet<QUuid>& ids) const
{
    std::vector<JournalEntry> found;
    for (const JournalEntry& entry : journal_.entries()) {
        if (ids.contains(entry.id))
            found.push_back(entry);
    }
    return found;
}

std::optional<QUrl> JournalViewModel::deductURL(const std::vector<JournalEntry>& entries) const
{
    if (entries.size() != 1 || !settings_.spoolhavenEnabled() || !CompanionHandOff::isInstalled())
        return std::nullopt;
    const JournalEntry& entry = entries.front();
    const std::optional<std::int64_t> grams = CompanionHandOff::wholeGrams(entry.grams);
    if (!grams)
        return std::nullopt;
    return CompanionHandOff::consumeURL(*grams, CompanionHandOff::materialFromLabel(entry.material));
}

void JournalViewModel::openDeductURL(const QUrl& url) const { CompanionHandOff::open(url); }

void JournalViewModel::remove(const std::vector<JournalEntry>& entries)
{
    if (entries.empty())
        return;
    // The undo stack takes ownership on push; without one, redo() is called by hand and the
    // command is freed on return.
    auto command = std::make_unique<DeleteEntriesCommand>(journal_, entries);
    if (undoStack_) {
        undoStack_->push(command.release()); // deletes through the command's first redo
    } else {
        command->redo();
    }
    QSet<QUuid> remaining = selection_;
    for (const JournalEntry& entry : entries)
        remaining.remove(entry.id);
    setSelection(std::move(remaining));
}

} // namespace stratavue
