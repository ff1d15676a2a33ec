#pragma once

#include "GcodeRender/GL/PreparedItem.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace stratavue {

// Where a frame drawn in slices stands, and how much of it the next slice draws: the frame's stages in
// order, the first item of the stage not drawn yet (and the indices of it a piece drew already), and
// the measured speed of each stage, from which a batch fits about half a slice's budget. Plain
// bookkeeping: the renderer draws the batches.
class SlicedFrame {
public:
    // The steps of a frame, in order; a frame drawn in slices stops between batches of a step. The lit
    // opaque items of settled meshes come first, so that the picture they make can be kept.
    enum class Stage { shadow, clear, settledOpaque, litOpaque, unlitOpaque, transparent, done };
    using Budget = std::optional<std::chrono::steady_clock::duration>;

    Stage stage() const { return stage_; }
    // Starts a frame at `first`. Its slices start cautiously: its first batches (the nearest layers, the
    // biggest on the screen) may cost far more an index than the last batches of the frame before.
    void start(Stage first);
    // Starts the frame at another stage before anything is drawn (the shadow map, found stale).
    void startAt(Stage first);
    void stop() { stage_ = Stage::done; }
    bool inProgress() const { return stage_ != Stage::done; }
    // Moves on to the next stage, from its first item.
    void nextStage();
    // True before the stage's first batch.
    bool atStageStart() const { return next_ == 0 && nextIndex_ == 0; }
    bool stageDone(std::size_t items) const { return next_ >= items; }

    // The next batch of `items` from where the stage stands: the rest without a budget, else about as
    // many indices as the stage draws in half the budget at its measured speed. An item bigger than
    // that alone is drawn a piece at a time, cut between triangles, so that no batch overruns a slice
    // by much. Valid until the next call.
    std::span<const PreparedItem> nextBatch(std::span<const PreparedItem> items, const Budget& budget);
    // Moves the stage past `indices` indices of `items`, from where it stood.
    void pass(std::span<const PreparedItem> items, std::size_t indices);
    // How long `indices` of the stage take at its measured speed.
    std::chrono::duration<double> expected(std::size_t indices) const;
    // A batch of `indices` took `seconds`: slower at once, faster by at most half a batch, so that a
    // dearer batch (bigger triangles, more pixels) after cheap ones overruns the budget by little.
    void measured(std::size_t indices, double seconds);

private:
    double& speed() { return indicesPerSecond_[static_cast<std::size_t>(stage_)]; }
    double speed() const { return indicesPerSecond_[static_cast<std::size_t>(stage_)]; }

    Stage stage_ = Stage::done;
    std::size_t next_ = 0;      // first item of the stage not drawn yet
    std::size_t nextIndex_ = 0; // its indices drawn already, by a batch that drew a piece of it
    // One speed a stage: an index of the scene costs far more than one of the shadow pass, and one of
    // the transparent items (blended, often large) more again.
    std::array<double, 6> indicesPerSecond_{1'000'000.0, 1'000'000.0, 1'000'000.0,
                                            1'000'000.0, 1'000'000.0, 1'000'000.0};
    std::vector<PreparedItem> batch_;
};

} // namespace stratavue
