// Small hostile inputs that once cost memory out of all proportion to their size: each must now
// stop at its budget, and the peak memory of reading it must stay far below what the unbounded
// reading took.

#include "GcodeCore/ModelMeshReader.h"
#include "GcodeCore/ParseError.h"
#include "GcodeCore/STLSlicer.h"

#include "tests/GcodeCore/ArchiveBuilder.h"
#include "tests/GcodeCore/GcodeTestSupport.h"
#include "tests/GcodeCore/ResidentMemory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>

using namespace stratavue;
using namespace stratavue::testing;

namespace {

constexpr std::int64_t mebibyte = std::int64_t(1) << 20;

std::string repeated(std::string_view text, std::size_t times)
{
    std::string result;
    result.reserve(text.size() * times);
    for (std::size_t i = 0; i < times; ++i) {
        result += text;
    }
    return result;
}

// A model part: an optional document type, then the resources and build of the model.
std::string modelPart(const std::string& doctype, const std::string& resources,
                      const std::string& build = R"(<item objectid="1"/>)")
{
    return R"(<?xml version="1.0" encoding="UTF-8"?>)"
           "\n" +
           doctype + R"(<model unit="millimeter" xmlns="http://schemas.microsoft.com/3dmanufacturing/core/2015/02">)" +
           "<resources>" + resources + "</resources><build>" + build + "</build></model>\n";
}

// Object 1 with the given vertex elements and one triangle over the first three vertices.
std::string objectWithVertices(const std::string& vertices)
{
    return R"(<object id="1"><mesh><vertices>)" + vertices +
           R"(</vertices><triangles><triangle v1="0" v2="1" v3="2"/></triangles></mesh></object>)";
}

// Every <vertex/> a whole vertex through attribute defaults, thirty of them behind one entity.
const std::string vertexEntities = R"(<!DOCTYPE model [<!ATTLIST vertex x CDATA "1" y CDATA "2" z CDATA "3">)"
                                   R"(<!ENTITY v ")" +
                                   repeated("<vertex/>", 30) +
                                   R"(">]>)"
                                   "\n";

// Every <triangle/> the triangle 0 1 2 through attribute defaults, thirty of them behind one entity.
const std::string triangleEntities = R"(<!DOCTYPE model [<!ATTLIST triangle v1 CDATA "0" v2 CDATA "1" v3 CDATA "2">)"
                                     R"(<!ENTITY t ")" +
                                     repeated("<triangle/>", 30) +
                                     R"(">]>)"
                                     "\n";

// Object 1: three vertices and thirty triangles for each entity reference.
std::string triangleObject(std::size_t entities)
{
    return R"(<object id="1"><mesh><vertices><vertex x="0" y="0" z="0"/><vertex x="1" y="0" z="0"/>)"
           R"(<vertex x="0" y="1" z="0"/></vertices><triangles>)" +
           repeated("&t;", entities) + "</triangles></mesh></object>";
}

std::span<const std::byte> bytesOfText(const std::string& text)
{
    return {reinterpret_cast<const std::byte*>(text.data()), text.size()};
}

// The error `read` throws (none when it returns), with the peak memory it added.
struct Outcome {
    std::optional<ParseError> error;
    std::int64_t peak = 0;
};

Outcome measure(const std::function<void()>& read)
{
    Outcome outcome;
    const auto peak = residentPeakGrowth([&] {
        try {
            read();
        } catch (const ParseError& error) {
            outcome.error = error;
        }
    });
    EXPECT_TRUE(peak.has_value()) << "the kernel's memory high-water mark could not be reset";
    outcome.peak = peak.value_or(0);
    return outcome;
}

} // namespace

TEST(ReadingBudgets, ModelElementsAreCountedAcrossParts)
{
    const ModelMeshReader::Limits limits{.triangles = 90'000, .vertices = 90'000};
    const auto partWith = [](std::size_t entities) {
        return modelPart(vertexEntities, objectWithVertices(repeated("&v;", entities)), "");
    };
    struct Case {
        const char* name;
        std::string main;
        std::string part; // what every referenced part holds
        std::optional<ParseError> expected;
    };
    const std::string twoReferences =
        modelPart("",
                  R"(<object id="2"><components><component objectid="1" p:path="/3D/a.model"/>)"
                  R"(<component objectid="1" p:path="/3D/b.model"/></components></object>)",
                  R"(<item objectid="2"/>)");
    const Case cases[] = {
        {"at the budget", partWith(3'000), "", std::nullopt},
        {"entities expanding to 3 million vertices", partWith(100'000), "",
         ParseError::archiveLimit("tooManyVertices")},
        {"two parts sharing the budget", twoReferences, partWith(2'000), ParseError::archiveLimit("tooManyVertices")},
        {"two parts sharing the triangle budget", twoReferences, modelPart(triangleEntities, triangleObject(2'000), ""),
         ParseError::archiveLimit("tooManyTriangles")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ModelMeshReader::Resolver resolve = [&](std::string_view) { return std::optional(byteVectorOf(c.part)); };
        const Outcome outcome =
            measure([&] { (void)ModelMeshReader::triangles(bytesOfText(c.main), resolve, {}, limits); });
        EXPECT_EQ(outcome.error, c.expected);
        // 3 million vertices held would take over 70 MiB.
        EXPECT_LT(outcome.peak, 24 * mebibyte);
    }
}

TEST(ReadingBudgets, RetractionsCountAgainstTheReadingBudget)
{
    const GcodeParser::Configuration configuration{65'536, 10'000};
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"two million retractions", "M83\nG1 X1 Y1 F600\n" + repeated("G1 E-1\n", 2'000'000)},
        {"moves and retractions", "M83\nG1 F600\n" + repeated("G1 X1 E1\nG1 E-1\nG1 X0 E1\nG1 E-1\n", 500'000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<PrintJob> job;
        const Outcome outcome = measure([&] { job = parseText(c.text, configuration); });
        ASSERT_FALSE(outcome.error.has_value());
        ASSERT_TRUE(job.has_value());
        EXPECT_NE(findWarning(*job, ParseWarning::Code::segmentLimitReached), nullptr);
        // Each line read counts, though a run of the same retraction is kept as one: every one
        // draws back 1 mm.
        double retracted = 0.0;
        for (const Retraction& retraction : allRetractions(*job)) {
            retracted += retraction.length;
        }
        EXPECT_EQ(std::int64_t(allSegments(*job).size()) + std::int64_t(retracted), configuration.maximumSegments + 1);
        // Two million retractions held would take over 48 MiB.
        EXPECT_LT(outcome.peak, 16 * mebibyte);
    }
}

// A plate of one move then the same extruder-only line over and over, read whole within the
// application's limit: its memory does not grow with the lines.
TEST(ReadingBudgets, AFloodOfExtruderOnlyMovesTakesNoMemoryPerLine)
{
    const std::string text = "M83\nG1 X1 Y1 E1 F600\n" + repeated("G1 E-1\n", 4'000'000);
    std::optional<PrintJob> job;
    const Outcome outcome = measure([&] { job = parseText(text); });
    ASSERT_FALSE(outcome.error.has_value());
    ASSERT_TRUE(job.has_value());
    EXPECT_EQ(findWarning(*job, ParseWarning::Code::segmentLimitReached), nullptr);
    EXPECT_EQ(job->motionEvents.size(), 1u);
    std::printf("4,000,000 extruder-only lines (%.1f MiB of text): %.2f MiB at the peak\n",
                double(text.size()) / double(mebibyte), double(outcome.peak) / double(mebibyte));
    // Four million events and retractions held one by one would take over 200 MiB.
    EXPECT_LT(outcome.peak, 32 * mebibyte);
}

TEST(ReadingBudgets, HeaderCommentsAreReadByABoundedPrefix)
{
    const std::string move = "\nG1 X1 Y1 E1 F600\n";
    struct Case {
        const char* name;
        std::string text;
        std::size_t colors;
        bool slicerDetected;
    };
    const Case cases[] = {
        {"5 million colour pieces", "; filament_colour = " + repeated("0;", 5'000'000) + move, 32, false},
        {"a 10 MB comment", "; generated by PrusaSlicer 2.7.1 " + std::string(10'000'000, 'x') + move, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<PrintJob> job;
        const Outcome outcome = measure([&] { job = parseText(c.text); });
        ASSERT_FALSE(outcome.error.has_value());
        ASSERT_TRUE(job.has_value());
        EXPECT_EQ(job->filament.toolColors.size(), c.colors);
        EXPECT_EQ(job->slicer.has_value(), c.slicerDetected);
        EXPECT_EQ(job->layers.size(), 1u);
        // Splitting 5 million pieces would take over 80 MiB; each copy of the line 10 MB.
        EXPECT_LT(outcome.peak, 16 * mebibyte);
    }
}

TEST(ReadingBudgets, TheSlicerCapsASlabWhileCuttingIt)
{
    // A million thin triangles all crossing the first slab's plane; one tall triangle makes 50 slabs.
    constexpr std::size_t thin = 1'000'000;
    std::vector<Triangle> triangles(thin, Triangle{{0, 0, 0}, {10, 0, 0.3f}, {10, 0.001f, 0.3f}});
    triangles.push_back(Triangle{{20, 0, 0}, {21, 0, 10}, {20, 1, 10}});
    const STLSlicer slicer(STLSlicer::Configuration{0.2, 3000.0f, 1'000});
    std::optional<PrintJob> job;
    const Outcome outcome = measure([&] { job = slicer.makePrintJob(triangles, "thin.stl", {}, {}); });
    ASSERT_FALSE(outcome.error.has_value());
    ASSERT_TRUE(job.has_value());
    EXPECT_EQ(job->warnings, std::vector{ParseWarning::segmentLimitReached(1'000)});
    EXPECT_EQ(job->segmentCount(), 1'001);
    // The slicer's per-triangle indices take about 28 bytes a triangle; the slab's million
    // segments would add 48 more.
    EXPECT_LT(outcome.peak, std::int64_t(thin) * 40);
}

TEST(ReadingBudgets, OversizedXMLTokensAreRefused)
{
    const ModelMeshReader::Limits limits{.tokenBytes = mebibyte};
    const std::size_t huge = 16 * std::size_t(mebibyte);
    const std::string facet = objectWithVertices(R"(<vertex x="0" y="0" z="0"/><vertex x="1" y="0" z="0"/>)"
                                                 R"(<vertex x="0" y="1" z="0"/>)");
    struct Case {
        const char* name;
        std::string part;
        std::optional<ParseError> expected;
    };
    const ParseError refused = ParseError::archiveLimit("tokenTooLarge");
    const Case cases[] = {
        {"attribute value",
         modelPart("", objectWithVertices(R"(<vertex x=")" + std::string(huge, '1') + R"(" y="0" z="0"/>)")), refused},
        {"comment holding markup", modelPart("", "<!--" + repeated("<a>", huge / 3) + "-->" + facet), refused},
        {"character data section, handed on in pieces",
         modelPart("", facet + "<![CDATA[" + repeated("<a>", huge / 3) + "]]>"), std::nullopt},
        {"processing instruction", modelPart("", "<?note " + repeated("<a>", huge / 3) + "?>" + facet), refused},
        {"entity value", modelPart(R"(<!DOCTYPE model [<!ENTITY e ")" + repeated("<a>", huge / 3) + R"(">]>)", facet),
         refused},
        {"the first tag of the part",
         "<model a=\"" + std::string(huge, 'a') + "\"><resources>" + facet + "</resources></model>", refused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = measure([&] { (void)ModelMeshReader::triangles(bytesOfText(c.part), {}, {}, limits); });
        EXPECT_EQ(outcome.error, c.expected);
        // Held whole, the token takes its 16 MiB in the parser's buffer and more in its copies.
        EXPECT_LT(outcome.peak, 8 * mebibyte);
    }

    // Text content is handed on as it comes and never held whole, so it is not refused.
    const std::string text = R"(<?xml version="1.0" encoding="UTF-8"?>)"
                             "\n"
                             R"(<model unit="millimeter"><metadata name="Description">)" +
                             std::string(huge, 'a') + "</metadata><resources>" + facet +
                             R"(</resources><build><item objectid="1"/></build></model>)";
    EXPECT_EQ(ModelMeshReader::triangles(bytesOfText(text), {}, {}, limits).size(), 1u);
}
