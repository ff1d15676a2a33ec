#pragma once

#include "GcodeCore/ParseProgress.h"
#include "Stratavue/Model/DocumentScene.h"

#include <functional>
#include <memory>

namespace stratavue {

// A load's stream with its layers prepared ahead and in parallel: the parse runs on a thread of its
// own and hands its values over (at most a thousand waiting); the calling thread takes them in
// batches, prepares the batch's completed layers over TBB's pool and delivers every value in the
// parse's order. So the parser never waits for a layer's mesh, and the meshes are made on every core.
// No Qt here: TBB's headers and Qt's keywords do not mix.
class LayerPreparingStream {
public:
    struct Value {
        ParseProgress progress;
        std::shared_ptr<const DocumentScene::PreparedLayer> prepared; // none when not prepared
    };

    // Runs `parse` with the callback it is to report its stream through, and delivers each value to
    // `deliver` on the calling thread. A layer whose preparation throws is delivered unprepared. Rethrows
    // what the parse threw (Cancelled included) once every value before it was delivered; when
    // `deliver` throws, the parse is stopped (its callback throws Cancelled) and joined first.
    static void run(const std::function<void(const ProgressCallback&)>& parse,
                    const DocumentScene::LayerPreparer& prepare, const std::function<void(Value)>& deliver);
};

} // namespace stratavue
