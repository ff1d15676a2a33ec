/*
 * Runs tables of comment texts through the SlicerComments readers, which tell configuration from
 * markers and pull out layer numbers and nozzle diameters, and heights through ExtrusionBounds.
 * The functions are called directly, without a parser or any state between cases. An empty
 * optional stands for a text that declares nothing usable.
 */
#include "GcodeCore/ExtrusionBounds.h"
#include "GcodeCore/SlicerComments.h"

#include <gtest/gtest.h>

#include <optional>

using namespace stratavue;

TEST(SlicerComments, ConfigurationLines)
{
    struct Case {
        const char* text;
        bool configuration;
    };
    // An equals sign alone is not enough: a key must stand before it, and neither one starting
    // with a digit nor one with a blank and a comma inside counts.
    const Case cases[] = {
        {"before_layer_change_gcode = ", true},
        {"layer_change_gcode = ; CHANGE_LAYER\\n", true},
        {"layer_gcode=;AFTER_LAYER_CHANGE", true},
        {"CHANGE_LAYER", false},
        {"LAYER_CHANGE", false},
        {"LAYER:3", false},
        {"layer 1, Z = 0.300", false}, // Simplify3D's marker
        {"Z_HEIGHT: 0.2", false},
        {"", false},
        {"= value", false},
        {"2nd = value", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SlicerComments::isConfigurationLine(c.text), c.configuration);
    }
}

TEST(SlicerComments, MarkedLayerNumbers)
{
    struct Case {
        const char* text;
        std::optional<long> number;
    };
    // Leading blanks are skipped and reading stops after the digits, so a carriage return or
    // further words do no harm.
    const Case cases[] = {
        {"0", 0}, {"  1  PATH: 2/2", 1}, {"-3", -3}, {"12\r", 12}, {"", std::nullopt}, {" X", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SlicerComments::markedLayerNumber(c.text), c.number);
    }
}

TEST(SlicerComments, NozzleDiameters)
{
    struct Case {
        const char* upper;
        std::optional<float> diameter;
    };
    // The first value of a list counts, and quotes are passed over. The key must match whole, so a
    // longer name on either side declares nothing, and neither does a value of 40.
    const Case cases[] = {
        {"NOZZLE_DIAMETER = 0.4", 0.4f},
        {"NOZZLE_DIAMETER = 0.6,0.4", 0.6f},
        {"NOZZLE_DIAMETER = \"0.25\"", 0.25f},
        {"EXTRUDER_TRAIN.0.NOZZLE.DIAMETER:0.8", 0.8f},
        {"EXTRUDERDIAMETER,0.5", 0.5f},
        {"NOZZLE_DIAMETER_EXTRA = 0.4", std::nullopt},
        {"NOZZLE_DIAMETER = 40", std::nullopt},
        {"NOZZLE_DIAMETER = ", std::nullopt},
        {"MAX_NOZZLE_DIAMETER = 0.4", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.upper);
        EXPECT_EQ(SlicerComments::declaredNozzleDiameter(c.upper), c.diameter);
    }
}

TEST(ExtrusionBounds, FirstLayerUnderside)
{
    struct Case {
        const char* name;
        double z;
        std::optional<double> layerHeight;
        double underside;
    };
    // At Z 0.3 with a height of 0.2, subtracting would leave 0.1, yet the layer is taken to reach
    // the bed. At 5.2 the same height gives 5.0.
    const Case cases[] = {
        {"a first layer on the bed", 0.2, 0.2, 0.0},
        {"a thick first layer on the bed", 0.3, 0.2, 0.0},
        {"a first layer up high is a layer thick", 5.2, 0.2, 5.0},
        {"up high without a layer height", 5.2, std::nullopt, 5.2},
        {"below the bed", -0.1, 0.2, -0.3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(ExtrusionBounds::firstLayerUnderside(c.z, c.layerHeight), c.underside, 1e-9);
    }
}
