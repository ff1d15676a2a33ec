/*
 * Checks the starting values that the document sheets compute: the pause command for a printer
 * preset, the height for a post-mortem and the layer for a layer edit, each against fixed inputs
 * and expected results.
 */
#include "Stratavue/Documents/DocumentSheets.h"

#include "GcodeCore/PrintJob.h"

#include <gtest/gtest.h>

#include <vector>

using namespace stratavue;

TEST(DocumentSheets, PauseCommandOfAPrinterPreset)
{
    struct Case {
        const char* id;
        PauseCommand command;
    };
    // The match is case-sensitive: "prusa-mk4" gives prusa, but "Prusa-mk4" falls back to marlin,
    // as do the custom and the empty id.
    const Case cases[] = {
        {"prusa-mk4", PauseCommand::prusa},        {"prusa-core-one", PauseCommand::prusa},
        {"bambu-x1c", PauseCommand::bambu},        {"bambu-a1-mini", PauseCommand::bambu},
        {"creality-k1", PauseCommand::klipper},    {"creality-k1-max", PauseCommand::klipper},
        {"creality-ender3", PauseCommand::marlin}, {"custom", PauseCommand::marlin},
        {"Prusa-mk4", PauseCommand::marlin},       {"", PauseCommand::marlin},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(DocumentSheets::pauseCommand(QString::fromLatin1(c.id)), c.command);
    }
}

TEST(DocumentSheets, PostMortemStartsAtHalfTheHeight)
{
    struct Case {
        const char* name;
        std::vector<double> heights;
        double expected;
    };
    // Half of the top height is rounded to a tenth: 12.35 / 2 = 6.175 gives 6.2, and 0.3 / 2 =
    // 0.15 gives 0.2. A job without layers gives 0.
    const std::vector<Case> cases = {
        {"12.35 mm", {0.2, 12.35}, 6.2},
        {"0.3 mm, a half rounded away from zero", {0.3}, 0.2},
        {"no layers", {}, 0.0},
        {"20 mm", {0.2, 0.4, 20.0}, 10.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PrintJob job;
        for (double z : c.heights) {
            Layer layer;
            layer.id = static_cast<int>(job.layers.size());
            layer.z = z;
            job.layers.push_back(layer);
        }
        EXPECT_DOUBLE_EQ(DocumentSheets::postMortemHeight(job), c.expected);
    }
}

TEST(DocumentSheets, LayerEditStartsOnTheCurrentLayer)
{
    // The current layer counts from 0 and the result from 1, so 41 becomes 42; index 0 would give
    // 1 and is raised to 2.
    EXPECT_EQ(DocumentSheets::layerEditDraftLayer(100, 0), 2) << "at least 2";
    EXPECT_EQ(DocumentSheets::layerEditDraftLayer(100, 99), 100);
    EXPECT_EQ(DocumentSheets::layerEditDraftLayer(100, 41), 42);
    EXPECT_EQ(DocumentSheets::layerEditDraftLayer(1, 0), 2) << "never below 2, even for one layer";
    EXPECT_EQ(DocumentSheets::layerEditDraftLayer(0, 0), 2);
}
