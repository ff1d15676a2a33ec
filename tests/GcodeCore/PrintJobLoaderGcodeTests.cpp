// Loader tests that read real slicer G-code through the G-code parser.

#include "GcodeCore/PrintJobLoader.h"

#include "tests/GcodeCore/ArchiveBuilder.h"

#include <gtest/gtest.h>

using namespace stratavue;
using namespace stratavue::testing;

TEST(PrintJobLoaderGcode, PlateArchiveGivesTheSameJobAsItsGcode)
{
    // The plain G-code is the reference. Both files go through the same loader with the same
    // parser and slicer, so only the packaging differs.
    const auto plain = PrintJobLoader::jobSynchronously(readFixture("cube-prusaslicer-0.2mm.gcode"),
                                                        "cube-prusaslicer-0.2mm.gcode", GcodeParser(), STLSlicer());
    const auto archived = PrintJobLoader::jobSynchronously(readFixture("cube-plate1.gcode.3mf"),
                                                           "cube-plate1.gcode.3mf", GcodeParser(), STLSlicer());
    ASSERT_TRUE(archived.slicer.has_value());
    EXPECT_EQ(archived.slicer->flavor, SlicerInfo::Flavor::prusaSlicer);
    // Makes sure there is real content; two empty jobs would also pass the comparisons below.
    EXPECT_GE(archived.layers.size(), 100u);
    EXPECT_EQ(archived.durationSource, PrintJob::DurationSource::slicer);
    EXPECT_DOUBLE_EQ(archived.estimatedDuration.count(), 1727.0);

    // The fields are compared one by one, not the jobs as a whole, because the two were loaded
    // under different source names.
    EXPECT_EQ(archived.layers, plain.layers);
    EXPECT_EQ(archived.bounds, plain.bounds);
    EXPECT_EQ(archived.estimatedDuration, plain.estimatedDuration);
    EXPECT_EQ(archived.filament, plain.filament);
    EXPECT_EQ(archived.filamentLength, plain.filamentLength);
    EXPECT_EQ(archived.warnings, plain.warnings);
    EXPECT_EQ(archived.usedTools, plain.usedTools);
    EXPECT_EQ(archived.printerModel, plain.printerModel);
}

TEST(PrintJobLoaderGcode, ArchiveStreamCountsTheBytesOfTheGcodeEntry)
{
    const auto gcode = readFixture("cube-prusaslicer-0.2mm.gcode");
    const auto archive = readFixture("cube-plate1.gcode.3mf");
    std::vector<ParseProgress> elements;
    PrintJobLoader::load(archive, "cube-plate1.gcode.3mf", GcodeParser(GcodeParser::Configuration{1'000, 40'000'000}),
                         STLSlicer(), [&](const ParseProgress& p) { elements.push_back(p); });
    // Calling front or back on an empty vector is undefined, so the test has to stop here if
    // nothing was reported.
    ASSERT_FALSE(elements.empty());
    EXPECT_TRUE(std::holds_alternative<ParseProgress::HeaderReady>(elements.front().value));
    EXPECT_TRUE(std::holds_alternative<ParseProgress::Finished>(elements.back().value));
    std::size_t readings = 0;
    std::size_t layers = 0;
    for (const auto& element : elements) {
        if (const auto* reading = std::get_if<ParseProgress::Reading>(&element.value)) {
            ++readings;
            // The total is the size of the unpacked G-code, not of the archive, so progress is
            // measured against the text that is parsed.
            EXPECT_EQ(reading->totalBytes, std::int64_t(gcode.size()));
        }
        layers += std::holds_alternative<ParseProgress::LayerCompleted>(element.value) ? 1 : 0;
    }
    EXPECT_GE(readings, 20u);
    // std::get throws if the last element is of another kind, since the check above only records a
    // failure.
    const auto& job = *std::get<ParseProgress::Finished>(elements.back().value).job;
    // One layer event must have been sent for each layer of the finished job.
    EXPECT_EQ(layers, job.layers.size());
}
