/*
 * Exercises the draft and the plan of a LayerEditViewModel: setters change the draft's layer, kind
 * and pause command, and add() turns the draft into an entry of the plan when canAdd() allows it.
 * The draft counts layers from 1, while the plan's entries hold the index from 0, so draft layer
 * 20 is stored as 19. jobOf() and modelOf() build small jobs and models without reading a file,
 * and the results are read from insertions() and the change signals. The last two tests check the
 * strings of the kinds and the layer preselected from the player's position.
 */
#include "Stratavue/LayerEdit/LayerEditViewModel.h"

#include "Stratavue/Documents/DocumentSheets.h"

#include "tests/support/JobFactory.h"
#include "tests/support/TestApplication.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

using namespace stratavue;

namespace {

using Kind = LayerEditViewModel::Kind;

// A job whose layer i starts at line 10 × i + 1; the layers listed in `withoutLines` have
// segments that carry no source line.
std::shared_ptr<const PrintJob> jobOf(int layerCount, std::vector<int> withoutLines = {})
{
    PrintJob job;
    for (int i = 0; i < layerCount; ++i) {
        const bool hasLine = std::find(withoutLines.begin(), withoutLines.end(), i) == withoutLines.end();
        const Segment segment = test::moveBetween({}, {}, SegmentKind::unknown, 0.0f, 0.0f, hasLine ? 10 * i + 1 : 0);
        job.layers.push_back(test::layerAt(i, 0.2 * (i + 1), {segment, segment}));
    }
    return std::make_shared<const PrintJob>(std::move(job));
}

// The default draft layer 2 is the lowest one that can be added. The G-code bytes stay empty, so
// these tests cover the plan and not the edited text.
std::unique_ptr<LayerEditViewModel> modelOf(std::shared_ptr<const PrintJob> job, std::int64_t draftLayer = 2,
                                            PauseCommand command = PauseCommand::marlin)
{
    return std::make_unique<LayerEditViewModel>(std::move(job), SharedBytes(), draftLayer, command);
}

std::vector<int> layersOf(const LayerEditViewModel& model)
{
    // Copies the indices in the plan's own order without sorting, so a comparison with the result
    // also checks the order.
    std::vector<int> layers;
    for (const LayerInsertion& insertion : model.insertions())
        layers.push_back(insertion.layer);
    return layers;
}

} // namespace

TEST(LayerEditViewModel, StartsWithAnEmptyPlanForAFilamentChange)
{
    test::ensureApplication();
    auto model = modelOf(jobOf(200), 42, PauseCommand::klipper);
    EXPECT_TRUE(model->insertions().empty());
    EXPECT_EQ(model->draftKind(), Kind::filamentChange);
    EXPECT_EQ(model->draftLayer(), 42);
    EXPECT_EQ(model->pauseCommand(), PauseCommand::klipper);
    EXPECT_EQ(model->layerCount(), 200);
}

TEST(LayerEditViewModel, WhichDraftLayersCanBeAdded)
{
    test::ensureApplication();
    struct Case {
        const char* name;
        int layerCount;
        std::vector<int> withoutLines;
        std::vector<std::int64_t> planned; // shown numbers added first
        std::int64_t draft;
        bool canAdd;
        bool taken;
    };
    // `withoutLines` holds indices from 0 and `planned` and `draft` hold shown numbers: {4} with
    // draft 5 is the same layer, and draft 6 is index 5, which has its line. The first layer is
    // refused even though it has a line, so a job of one layer accepts nothing. The largest 64-bit
    // number must be refused as well, not wrapped into a valid index.
    const std::vector<Case> cases = {
        {"one layer, its own number", 1, {}, {}, 1, false, false},
        {"one layer, the next number", 1, {}, {}, 2, false, false},
        {"the first layer", 10, {}, {}, 1, false, false},
        {"layer 0", 10, {}, {}, 0, false, false},
        {"a negative layer", 10, {}, {}, -3, false, false},
        {"one beyond the last", 10, {}, {}, 11, false, false},
        {"far beyond the last", 10, {}, {}, std::numeric_limits<std::int64_t>::max(), false, false},
        {"the second layer", 10, {}, {}, 2, true, false},
        {"the last layer", 10, {}, {}, 10, true, false},
        {"two layers, the second", 2, {}, {}, 2, true, false},
        {"a layer without source line", 10, {4}, {}, 5, false, false},
        {"next to a layer without source line", 10, {4}, {}, 6, true, false},
        {"a planned layer", 10, {}, {7}, 7, false, true},
        {"beside a planned layer", 10, {}, {7}, 8, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto model = modelOf(jobOf(c.layerCount, c.withoutLines));
        for (std::int64_t layer : c.planned) {
            model->setDraftLayer(layer);
            model->add();
        }
        // Set again after the planned additions, because add() leaves the draft layer where it
        // was.
        model->setDraftLayer(c.draft);
        EXPECT_EQ(model->canAdd(), c.canAdd);
        EXPECT_EQ(model->isDraftLayerTaken(), c.taken);
        // Counted after the planned additions, so that the check below sees the effect of this one
        // add() call alone.
        const std::size_t before = model->insertions().size();
        model->add();
        EXPECT_EQ(model->insertions().size(), before + (c.canAdd ? 1 : 0)) << "add does only what canAdd allows";
    }
}

TEST(LayerEditViewModel, ThePlanStaysInLayerOrderWithOneEntryPerLayer)
{
    test::ensureApplication();
    auto model = modelOf(jobOf(40));
    QSignalSpy changes(model.get(), &LayerEditViewModel::insertionsChanged);
    // Added out of order on purpose of the check: 30, 10, 20 must come out as the indices 9, 19,
    // 29, with one signal for each addition.
    for (std::int64_t shown : {30, 10, 20}) {
        model->setDraftLayer(shown);
        model->add();
    }
    EXPECT_EQ(layersOf(*model), (std::vector<int>{9, 19, 29}));
    EXPECT_EQ(changes.count(), 3);

    // The same shown layer again does nothing, whatever the kind or command.
    model->setDraftLayer(20);
    // Layer 20 is already taken, so the changed kind and command must not replace its entry: index
    // 19 stays a filament change and no signal is sent.
    model->setDraftKind(Kind::pause);
    model->setPauseCommand(PauseCommand::bambu);
    model->add();
    EXPECT_EQ(layersOf(*model), (std::vector<int>{9, 19, 29}));
    EXPECT_EQ(changes.count(), 3);
    EXPECT_EQ(model->insertions()[1].action, LayerInsertion::Action::filamentChange());

    // Removing keeps the order of the others; an entry not in the plan changes nothing.
    model->remove(LayerInsertion{19, LayerInsertion::Action::pause(PauseCommand::prusa)});
    // The plan holds a filament change at 19 while the argument is a pause, and the entry still
    // goes: removal matches on the layer, not on the action.
    EXPECT_EQ(layersOf(*model), (std::vector<int>{9, 29}));
    model->remove(LayerInsertion{5, LayerInsertion::Action::filamentChange()});
    EXPECT_EQ(layersOf(*model), (std::vector<int>{9, 29}));
    // Three additions and one removal make 4; the attempt on index 5, which is not planned, sent
    // no signal.
    EXPECT_EQ(changes.count(), 4);
    // After the first removal the entry of index 29 moves to the front, so removing the front
    // twice empties the plan.
    model->remove(model->insertions()[0]);
    model->remove(model->insertions()[0]);
    EXPECT_TRUE(model->insertions().empty());
}

TEST(LayerEditViewModel, AnAddedPauseKeepsTheCommandItWasAddedWith)
{
    test::ensureApplication();
    auto model = modelOf(jobOf(20), 5, PauseCommand::klipper);
    model->setDraftKind(Kind::pause);
    model->add();
    // The entry took its command when it was added, so this change reaches the draft and later
    // pauses but not the Klipper pause already stored at index 4.
    model->setPauseCommand(PauseCommand::prusa);
    model->setDraftLayer(6);
    model->setDraftKind(Kind::filamentChange);
    model->add();
    ASSERT_EQ(model->insertions().size(), 2u);
    EXPECT_EQ(model->insertions()[0], (LayerInsertion{4, LayerInsertion::Action::pause(PauseCommand::klipper)}));
    EXPECT_EQ(model->insertions()[1], (LayerInsertion{5, LayerInsertion::Action::filamentChange()}));
    // The draft choices stay as they were.
    EXPECT_EQ(model->draftLayer(), 6);
    EXPECT_EQ(model->draftKind(), Kind::filamentChange);
    EXPECT_EQ(model->pauseCommand(), PauseCommand::prusa);
}

TEST(LayerEditViewModel, WritesOfTheSameValueNotifyNobody)
{
    test::ensureApplication();
    auto model = modelOf(jobOf(20), 5, PauseCommand::marlin);
    QSignalSpy layer(model.get(), &LayerEditViewModel::draftLayerChanged);
    QSignalSpy kind(model.get(), &LayerEditViewModel::draftKindChanged);
    QSignalSpy command(model.get(), &LayerEditViewModel::pauseCommandChanged);
    // These three writes repeat what the model started with: layer 5 and marlin from the
    // constructor, filament change as the default kind.
    model->setDraftLayer(5);
    model->setDraftKind(Kind::filamentChange);
    model->setPauseCommand(PauseCommand::marlin);
    EXPECT_EQ(layer.count() + kind.count() + command.count(), 0);
    model->setDraftLayer(6);
    model->setDraftKind(Kind::pause);
    model->setPauseCommand(PauseCommand::bambu);
    EXPECT_EQ(layer.count(), 1);
    EXPECT_EQ(kind.count(), 1);
    EXPECT_EQ(command.count(), 1);
}

TEST(LayerEditViewModel, KindsAndTheirRawValues)
{
    EXPECT_EQ(toString(Kind::filamentChange), "filamentChange");
    EXPECT_EQ(toString(Kind::pause), "pause");
    EXPECT_EQ(LayerEditViewModel::allKinds, (std::array<Kind, 2>{Kind::filamentChange, Kind::pause}));
    for (Kind kind : LayerEditViewModel::allKinds)
        EXPECT_EQ(layerEditKindFromString(toString(kind)), kind);
    // The raw values are matched with their letter case; an unknown string gives nullopt, not a
    // default kind.
    EXPECT_EQ(layerEditKindFromString("Pause"), std::nullopt);
}

TEST(LayerEditViewModel, StartingDraftLayerAtTheEndsOfAPrint)
{
    // Playback at the very start preselects 2; at the end of a 200-layer print, 200.
    EXPECT_EQ(DocumentSheets::layerEditDraftLayer(200, 0), 2);
    // The second argument is an index from 0: 199 becomes the shown layer 200, while 0 would
    // become 1, which cannot be added, and is raised to 2.
    EXPECT_EQ(DocumentSheets::layerEditDraftLayer(200, 199), 200);
}
