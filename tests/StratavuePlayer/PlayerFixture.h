#pragma once

#include "GcodeCore/PrintJob.h"
#include "GcodeRender/PrintJobScene.h"
#include "Stratavue/Model/InMemoryKeyStore.h"
#include "Stratavue/Model/StudioSettings.h"
#include "Stratavue/Player/DocumentViewState.h"
#include "Stratavue/Player/PlayerController.h"
#include "Stratavue/Player/PlayerScene.h"

#include "tests/support/TemporarySettings.h"
#include "tests/support/TestApplication.h"

#include <memory>
#include <string>
#include <vector>

namespace stratavue::test {

// A print job with its scene, settings on a temporary file and the player over them with its
// window's view state, as a document has once its file is read.
struct PlayerFixture {
    TemporaryStore store;
    InMemoryKeyStore keys;
    StudioSettings settings{*store.settings, keys};
    std::shared_ptr<const PrintJob> job;
    std::shared_ptr<PrintJobScene> scene = std::make_shared<PrintJobScene>();
    PrintJobPlayerScene playerScene{*scene};
    std::unique_ptr<PlayerController> controller;
    DocumentViewState view; // the window's side of the player

    // Reads a file of the shared fixtures (the test fails when it is missing).
    explicit PlayerFixture(const std::string& fixtureName);
    // A made-up job, shown layer by layer in its scene.
    explicit PlayerFixture(PrintJob made);
};

// `layers` layers 0.2 mm apart of extruding moves along x from `fromX` to `toX` at y 0 … 10.
PrintJob boxJob(float fromX, float toX, int layers = 5);

} // namespace stratavue::test
