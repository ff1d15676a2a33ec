/*
 * Holds the plan and the draft of its next entry, and decides whether that draft may join. The
 * setters store a draft value without judging it; canAdd() does the judging, and add() relies on
 * it before building the entry. Draft layers count from 1 while planned insertions hold zero-based
 * indexes, and draftIndex() is the bridge between the two.
 */
#include "Stratavue/LayerEdit/LayerEditViewModel.h"

#include "GcodeCore/GcodeInsertionWriter.h"
#include "Stratavue/Model/ChangedValue.h"

#include <algorithm>

namespace stratavue {

LayerEditViewModel::LayerEditViewModel(std::shared_ptr<const PrintJob> job, SharedBytes source, std::int64_t draftLayer,
                                       PauseCommand pauseCommand, QObject* parent)
    : QObject(parent), job_(std::move(job)), source_(std::move(source)), draftLayer_(draftLayer),
      pauseCommand_(pauseCommand)
{
    // A null job is replaced by an empty one, so job_ can be dereferenced everywhere; the layer
    // count is then 0 and canAdd() is false.
    if (!job_)
        job_ = std::make_shared<const PrintJob>();
}

void LayerEditViewModel::setDraftLayer(std::int64_t layer)
{
    if (assignIfChanged(draftLayer_, layer))
        emit draftLayerChanged();
}

void LayerEditViewModel::setDraftKind(Kind kind)
{
    if (assignIfChanged(draftKind_, kind))
        emit draftKindChanged();
}

void LayerEditViewModel::setPauseCommand(PauseCommand command)
{
    if (assignIfChanged(pauseCommand_, command))
        emit pauseCommandChanged();
}

// With 10 layers, draft 10 gives index 9, while 0 and 11 give none. The range test comes before
// the narrowing to int.
std::optional<int> LayerEditViewModel::draftIndex() const
{
    if (draftLayer_ < 1 || draftLayer_ > layerCount())
        return std::nullopt;
    return static_cast<int>(draftLayer_ - 1);
}

bool LayerEditViewModel::isDraftLayerTaken() const
{
    const std::optional<int> index = draftIndex();
    return index && std::any_of(insertions_.begin(), insertions_.end(),
                                [&](const LayerInsertion& planned) { return planned.layer == *index; });
}

// The range test has to come first: it guarantees that draftIndex() holds a value when it is
// dereferenced for the insertion line. Draft layer 1 is refused although it has a valid index.
bool LayerEditViewModel::canAdd() const
{
    if (layerCount() < 2 || draftLayer_ < 2 || draftLayer_ > layerCount())
        return false;
    if (isDraftLayerTaken())
        return false;
    return GcodeInsertionWriter::insertionLine(*draftIndex(), *job_).has_value();
}

void LayerEditViewModel::add()
{
    if (!canAdd())
        return;
    const LayerInsertion::Action action = draftKind_ == Kind::pause ? LayerInsertion::Action::pause(pauseCommand_)
                                                                    : LayerInsertion::Action::filamentChange();
    const LayerInsertion insertion{*draftIndex(), action};
    // Kept sorted: the new entry goes before the first later layer.
    const auto at = std::upper_bound(insertions_.begin(), insertions_.end(), insertion.layer,
                                     [](int layer, const LayerInsertion& planned) { return layer < planned.layer; });
    insertions_.insert(at, insertion);
    emit insertionsChanged();
}

// Matches by layer alone and ignores the action, which is enough because a layer has at most one
// entry.
void LayerEditViewModel::remove(const LayerInsertion& insertion)
{
    const auto removed =
        std::erase_if(insertions_, [&](const LayerInsertion& planned) { return planned.layer == insertion.layer; });
    if (removed > 0)
        emit insertionsChanged();
}

std::string_view toString(LayerEditViewModel::Kind kind)
{
    switch (kind) {
    case LayerEditViewModel::Kind::filamentChange:
        return "filamentChange";
    case LayerEditViewModel::Kind::pause:
        return "pause";
    }
    // Reached only for a value outside the enumeration; it falls back to the default draft kind.
    return "filamentChange";
}

// Compares with the names from toString(), so both directions stay in step; a new kind must also
// be listed in allKinds to be recognised.
std::optional<LayerEditViewModel::Kind> layerEditKindFromString(std::string_view text)
{
    for (LayerEditViewModel::Kind kind : LayerEditViewModel::allKinds) {
        if (toString(kind) == text)
            return kind;
    }
    return std::nullopt;
}

} // namespace stratavue
