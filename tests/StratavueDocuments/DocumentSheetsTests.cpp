/*
 * Checks two static helpers of the document sheets by value alone, with no window or document
 * opened: the pause command picked from a preset id, and the layer number a layer edit starts on.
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
    // The brand alone does not decide: creality-k1 gives klipper but creality-ender3 gives marlin.
    // Case counts too, so "Prusa-mk4" falls back to marlin like an unknown id.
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

TEST(DocumentSheets, LayerEditStartsOnTheCurrentLayer)
{
    // The second argument counts from 0, the result from 1: 41 gives 42, while 0 would give 1 and
    // is raised to 2.
    EXPECT_EQ(DocumentSheets::layerEditDraftLayer(100, 0), 2) << "at least 2";
    EXPECT_EQ(DocumentSheets::layerEditDraftLayer(100, 99), 100);
    EXPECT_EQ(DocumentSheets::layerEditDraftLayer(100, 41), 42);
    EXPECT_EQ(DocumentSheets::layerEditDraftLayer(1, 0), 2) << "never below 2, even for one layer";
    EXPECT_EQ(DocumentSheets::layerEditDraftLayer(0, 0), 2);
}
