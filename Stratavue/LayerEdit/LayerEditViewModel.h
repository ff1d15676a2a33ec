#pragma once

#include "GcodeCore/LayerInsertion.h"
#include "GcodeCore/PauseCommand.h"
#include "GcodeCore/PrintJob.h"
#include "GcodeText/SharedBytes.h"

#include <QObject>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace stratavue {

// The plan of pauses and filament changes of one layer-edit sheet: the insertions, always in
// ascending layer order and one per layer at most, and the choices of the next one. The job
// and its G-code text are fixed for the plan's life. Setters notify only on a change. GUI
// thread only.
class LayerEditViewModel : public QObject {
    Q_OBJECT
public:
    // What the next insertion will be, in the order offered to the user.
    enum class Kind : std::uint8_t { filamentChange, pause };
    static constexpr std::array<Kind, 2> allKinds{Kind::filamentChange, Kind::pause};

    // `draftLayer` counts from 1 as shown to the user. `job` was read from `source`.
    LayerEditViewModel(std::shared_ptr<const PrintJob> job, SharedBytes source, std::int64_t draftLayer,
                       PauseCommand pauseCommand, QObject* parent = nullptr);

    const std::vector<LayerInsertion>& insertions() const { return insertions_; }

    std::int64_t draftLayer() const { return draftLayer_; }
    void setDraftLayer(std::int64_t layer);
    Kind draftKind() const { return draftKind_; }
    void setDraftKind(Kind kind);
    PauseCommand pauseCommand() const { return pauseCommand_; }
    void setPauseCommand(PauseCommand command);

    std::int64_t layerCount() const { return static_cast<std::int64_t>(job_->layers.size()); }
    const PrintJob& job() const { return *job_; }
    const std::shared_ptr<const PrintJob>& sharedJob() const { return job_; }
    const SharedBytes& source() const { return source_; }

    // The draft layer can take an insertion: it is neither the first layer nor beyond the
    // last, it is not planned yet and it has a source line to insert before.
    bool canAdd() const;
    // The draft layer is planned already.
    bool isDraftLayerTaken() const;

    // Plans the draft (a pause with the current command, or a filament change) before the
    // draft layer; nothing when canAdd() is false. The draft choices are kept.
    void add();
    // Drops the plan's entry for the insertion's layer, if any.
    void remove(const LayerInsertion& insertion);

signals:
    void insertionsChanged();
    void draftLayerChanged();
    void draftKindChanged();
    void pauseCommandChanged();

private:
    // The zero-based index of the draft layer when it lies within the job's layers.
    std::optional<int> draftIndex() const;

    std::shared_ptr<const PrintJob> job_;
    SharedBytes source_;
    std::vector<LayerInsertion> insertions_;
    std::int64_t draftLayer_;
    Kind draftKind_ = Kind::filamentChange;
    PauseCommand pauseCommand_;
};

// The kind's raw value ("filamentChange", "pause").
std::string_view toString(LayerEditViewModel::Kind kind);
// Accepts exactly the raw values of toString.
std::optional<LayerEditViewModel::Kind> layerEditKindFromString(std::string_view text);

} // namespace stratavue
