/*
 * Checks the loader from raw bytes to finished job: choosing a format, reading STL, 3MF and
 * G-code, reporting progress, and failing or stopping cleanly. Input comes from fixtures, from
 * archives built in memory and from a small tetrahedron in two formats. A recorder collects the
 * progress events, so tests can check their kinds and number, and a helper turns an expected
 * exception into a value that can be compared.
 */
#include "GcodeCore/Cancelled.h"
#include "GcodeCore/ParseError.h"
#include "GcodeCore/PrintJobLoader.h"
#include "GcodeCore/ZipArchive.h"

#include "tests/GcodeCore/ArchiveBuilder.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace stratavue;
using namespace stratavue::testing;

namespace {

// Despite the name this is a tetrahedron: four corners, four triangles, and 4 mm along each axis.
// The tests below expect 20 layers from it, which is 0.2 mm per layer.
std::string cubeModel()
{
    return R"(<?xml version="1.0"?><model unit="millimeter"><resources><object id="1"><mesh><vertices>)"
           R"(<vertex x="0" y="0" z="0"/><vertex x="4" y="0" z="0"/><vertex x="0" y="4" z="0"/><vertex x="0" y="0" z="4"/>)"
           R"(</vertices><triangles><triangle v1="0" v2="2" v3="1"/><triangle v1="0" v2="1" v3="3"/>)"
           R"(<triangle v1="1" v2="2" v3="3"/><triangle v1="0" v2="3" v3="2"/></triangles></mesh></object></resources>)"
           R"(<build><item objectid="1"/></build></model>)";
}

struct Recorded {
    std::vector<ParseProgress> elements;
    // The callback keeps a pointer to this object, so the recorder must stay in place and outlive
    // the load it is passed to.
    ProgressCallback callback()
    {
        return [this](const ParseProgress& p) { elements.push_back(p); };
    }
    // Counts the events whose variant currently holds T.
    template <typename T>
    std::size_t count() const
    {
        return std::size_t(std::count_if(elements.begin(), elements.end(),
                                         [](const ParseProgress& p) { return std::holds_alternative<T>(p.value); }));
    }
};

// Runs a load that is expected to fail and returns its error. Exceptions of other types pass
// through and fail the test. If nothing is thrown, the failure is recorded first, so the
// placeholder error returned at the end cannot hide it, even in a case that expects an empty file.
ParseError loadError(const std::vector<std::byte>& bytes, const std::filesystem::path& source,
                     Recorded* recorded = nullptr)
{
    Recorded local;
    Recorded& into = recorded ? *recorded : local;
    try {
        PrintJobLoader::load(bytes, source, GcodeParser(), STLSlicer(), into.callback());
    } catch (const ParseError& error) {
        return error;
    }
    ADD_FAILURE() << "no error";
    return ParseError::emptyFile();
}

// Writes the binary STL layout: an 80-byte header, a 4-byte triangle count, then 50 bytes per
// triangle, 284 bytes in all. The count and floats are copied in the machine's byte order, which
// fits STL on a little-endian machine.
std::vector<std::byte> binaryTetrahedron()
{
    const float corners[4][3] = {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {0, 0, 4}};
    const int faces[4][3] = {{0, 2, 1}, {0, 1, 3}, {1, 2, 3}, {0, 3, 2}};
    std::vector<std::byte> bytes(84 + 50 * 4, std::byte{0});
    const std::uint32_t count = 4;
    std::memcpy(bytes.data() + 80, &count, 4);
    for (int f = 0; f < 4; ++f) {
        for (int v = 0; v < 3; ++v) {
            // Each record starts with a 12-byte normal, left at zero, followed by three corners of
            // 12 bytes. Corner 2 of triangle 1 goes to 84 + 50 + 12 + 24 = 170. The last two bytes
            // of a record stay zero.
            std::memcpy(bytes.data() + 84 + 50 * f + 12 + 12 * v, corners[faces[f][v]], 12);
        }
    }
    return bytes;
}

} // namespace

TEST(PrintJobLoader, FormatByContentThenName)
{
    const auto zip = buildArchive({{.name = "a.gcode", .content = "G1 X1"}});
    const auto binary = binaryTetrahedron();
    const auto ascii = byteVectorOf("solid t\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendsolid\n");
    struct Case {
        const char* name;
        std::vector<std::byte> bytes;
        const char* source;
        PrintJobLoader::Format expected;
    };
    using enum PrintJobLoader::Format;
    // Content decides first: an archive or a binary STL is recognised under any name. Text STL is
    // recognised only with an stl extension, in either case, and is otherwise taken as G-code. An
    // empty file has only its name to go by, and three bytes of the ZIP signature are not enough.
    const Case cases[] = {
        {"zip named stl", zip, "model.stl", threeMF},
        {"zip named gcode", zip, "print.gcode", threeMF},
        {"binary stl named gcode", binary, "print.gcode", stl},
        {"binary stl without extension", binary, "print", stl},
        {"ascii stl without stl extension", ascii, "model.txt", gcode},
        {"ascii stl", ascii, "model.STL", stl},
        {"empty 3mf", {}, "box.3MF", threeMF},
        {"plain gcode", byteVectorOf("G1 X1\n"), "print.gcode", gcode},
        {"three bytes of signature", byteVectorOf("PK\x03"), "x", gcode},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PrintJobLoader::format(c.bytes, c.source), c.expected);
    }
    EXPECT_EQ(toString(threeMF), "threeMF");
    EXPECT_EQ(formatFromString("stl"), stl);
    // The format's name is threeMF, so the file extension is not accepted in its place.
    EXPECT_EQ(formatFromString("3mf"), std::nullopt);
}

TEST(PrintJobLoader, BinaryAndASCIICubesGiveTheSameJob)
{
    const auto binary =
        PrintJobLoader::jobSynchronously(readFixture("cube20.stl"), "cube20.stl", GcodeParser(), STLSlicer());
    const auto ascii = PrintJobLoader::jobSynchronously(readFixture("cube20-ascii.stl"), "cube20-ascii.stl",
                                                        GcodeParser(), STLSlicer());
    EXPECT_EQ(binary.bounds, (BoundingBox{{0, 0, 0}, {20, 20, 20}}));
    EXPECT_EQ(ascii.bounds, binary.bounds);
    // A 20 mm cube gives 100 layers of 0.2 mm.
    ASSERT_EQ(binary.layers.size(), 100u);
    // The loop indexes both jobs by the first one's layer count, so unequal counts must end the
    // test here.
    ASSERT_EQ(ascii.layers.size(), binary.layers.size());
    for (std::size_t k = 0; k < binary.layers.size(); ++k) {
        EXPECT_EQ(ascii.layers[k].segments.size(), binary.layers[k].segments.size()) << k;
        EXPECT_EQ(ascii.layers[k].z, binary.layers[k].z);
    }
    // The durations may differ by up to a millisecond, while the layer heights above must match
    // exactly.
    EXPECT_NEAR(ascii.estimatedDuration.count(), binary.estimatedDuration.count(), 1e-3);
    EXPECT_EQ(binary.warnings, std::vector<ParseWarning>{});
}

TEST(PrintJobLoader, ModelStreamsHaveNoReadingElements)
{
    struct Case {
        const char* name;
        std::vector<std::byte> bytes;
        const char* source;
    };
    // The same tetrahedron in both formats, so one set of expected counts serves both cases.
    const Case cases[] = {
        {"stl", binaryTetrahedron(), "t.stl"},
        {"3mf model", buildArchive({{.name = "3D/3dmodel.model", .content = cubeModel()}}), "t.3mf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Recorded recorded;
        PrintJobLoader::load(c.bytes, c.source, GcodeParser(), STLSlicer(), recorded.callback());
        // A stream holds at least a header, a layer and the finished job. Stopping here also keeps
        // front and back valid.
        ASSERT_GE(recorded.elements.size(), 3u);
        EXPECT_TRUE(std::holds_alternative<ParseProgress::HeaderReady>(recorded.elements.front().value));
        EXPECT_EQ(recorded.count<ParseProgress::HeaderReady>(), 1u);
        EXPECT_EQ(recorded.count<ParseProgress::Reading>(), 0u);
        EXPECT_EQ(recorded.count<ParseProgress::LayerCompleted>(), 20u);
        EXPECT_EQ(recorded.count<ParseProgress::Finished>(), 1u);
        // The finished job has to be the last event, with a layer count that matches the layer
        // events sent before it.
        const auto* finished = std::get_if<ParseProgress::Finished>(&recorded.elements.back().value);
        ASSERT_NE(finished, nullptr);
        EXPECT_EQ(finished->job->layers.size(), 20u);
        EXPECT_EQ(finished->job->source, c.source);
    }
}

TEST(PrintJobLoader, Failures)
{
    struct Case {
        const char* name;
        std::vector<std::byte> bytes;
        const char* source;
        ParseError expected;
    };
    // Empty input gives a different error by name: an stl or gcode file is empty, a 3mf is a
    // corrupt archive. The tall model spans 1,000,000 mm, which would be 5 million layers of 0.2
    // mm. The flat STL has a triangle but no height, so it ends without printable moves. The
    // binary data case passes its length of 8, because a string built from the literal alone would
    // stop at the first zero byte.
    const Case cases[] = {
        {"empty stl", {}, "m.stl", ParseError::emptyFile()},
        {"empty 3mf", {}, "m.3mf", ParseError::corruptArchive("tooSmall")},
        {"3mf that is not an archive", byteVectorOf(std::string(100, 'x')), "m.3mf",
         ParseError::corruptArchive("noEndRecord")},
        {"truncated archive",
         [] {
             // A ZIP's end record sits at the end of the file, so cutting the archive in half
             // removes it.
             auto bytes = readFixture("cube-plate1.gcode.3mf");
             bytes.resize(bytes.size() / 2);
             return bytes;
         }(),
         "cube.gcode.3mf", ParseError::corruptArchive("noEndRecord")},
        {"zip named gcode without payload", buildArchive({{.name = "notes.txt", .content = "hi"}}), "print.gcode",
         ParseError::corruptArchive("noPayload")},
        {"broken model", buildArchive({{.name = "3D/3dmodel.model", .content = "<model><object"}}), "m.3mf",
         ParseError::corruptArchive("malformedModelXML")},
        {"model without triangles", buildArchive({{.name = "3D/3dmodel.model", .content = "<model/>"}}), "m.3mf",
         ParseError::malformed3MF("noTriangles")},
        {"a 3MF model a kilometre tall",
         buildArchive({{.name = "3D/3dmodel.model",
                        .content = R"(<model><resources><object id="1"><mesh><vertices><vertex x="0" y="0" z="0"/>)"
                                   R"(<vertex x="1" y="0" z="0"/><vertex x="0" y="1" z="1000000"/></vertices>)"
                                   R"(<triangles><triangle v1="0" v2="1" v3="2"/></triangles></mesh></object>)"
                                   R"(</resources></model>)"}}),
         "m.3mf", ParseError::malformed3MF("tooManyLayers")},
        {"stl text without facets", byteVectorOf("solid nothing\nendsolid\n"), "m.stl",
         ParseError::malformedSTL("noTriangles")},
        {"flat stl", byteVectorOf("vertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\n"), "m.stl",
         ParseError::noPrintableMoves()},
        {"empty gcode", {}, "p.gcode", ParseError::emptyFile()},
        {"binary data", byteVectorOf(std::string("G1 X1\n\0\0", 8)), "p.gcode", ParseError::notTextGcode()},
        {"no moves", byteVectorOf("; only a comment\nM104 S200\n"), "p.gcode", ParseError::noPrintableMoves()},
        {"empty plate in an archive", buildArchive({{.name = "Metadata/plate_1.gcode", .content = ""}}), "p.3mf",
         ParseError::emptyFile()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Recorded recorded;
        EXPECT_EQ(loadError(c.bytes, c.source, &recorded), c.expected);
        // Some events may arrive before an error, but a finished job must not be among them.
        EXPECT_EQ(recorded.count<ParseProgress::Finished>(), 0u);
    }
    Recorded recorded;
    // The error itself is already checked in the table; this looks at the events, and an empty
    // file must not produce even a header.
    loadError({}, "m.stl", &recorded);
    EXPECT_TRUE(recorded.elements.empty());
}

TEST(PrintJobLoader, PlatesInNumericOrder)
{
    // Plate 10 is stored first and would also come first when sorted as text, so only a numeric
    // order picks plate 2. The broken model shows that it is not parsed when G-code is present.
    const auto archive =
        buildArchive({{.name = "Metadata/plate_10.gcode", .content = "G1 Z0.2 F600\nG1 X20 Y20 E1 F1200\n"},
                      {.name = "Metadata/plate_2.gcode", .content = "G1 Z0.2 F600\nG1 X10 Y10 E1 F1200\n"},
                      {.name = "3D/3dmodel.model", .content = "<broken"}});
    const auto job = PrintJobLoader::jobSynchronously(archive, "plates.gcode.3mf", GcodeParser(), STLSlicer());
    // Plate 2 moves to X10 and plate 10 to X20, so the maximum tells which one was loaded.
    EXPECT_EQ(job.bounds.max.x, 10.0f);
    ASSERT_FALSE(job.warnings.empty());
    // The warning carries the number of plates found and comes after those from parsing.
    EXPECT_EQ(job.warnings.back(), ParseWarning::multiplePlates(2));
    EXPECT_EQ(job.source, "plates.gcode.3mf");
}

TEST(PrintJobLoader, EmbeddedGcode)
{
    const auto plate = readFixture("cube-plate1.gcode.3mf");
    EXPECT_TRUE(PrintJobLoader::containsEmbeddedGcode(plate));
    EXPECT_EQ(PrintJobLoader::embeddedGcode(plate), readFixture("cube-prusaslicer-0.2mm.gcode"));

    const auto modelOnly = buildArchive({{.name = "3D/3dmodel.model", .content = cubeModel()}});
    // The entry has a G-code name but a compression method that cannot be unpacked, which
    // separates finding an entry from extracting it.
    const auto brokenEntry = buildArchive({{.name = "plate_1.gcode", .content = "G1", .method = 12}});
    struct Case {
        const char* name;
        std::vector<std::byte> bytes;
        bool contains;
    };
    const Case cases[] = {
        {"plain gcode", readFixture("cube-prusaslicer-0.2mm.gcode"), false},
        {"corrupt archive", std::vector<std::byte>(plate.begin(), plate.begin() + 1000), false},
        {"model only", modelOnly, false},
        {"entry that cannot be extracted", brokenEntry, true},
        {"upper-case suffix", buildArchive({{.name = "PLATE.GCODE", .content = "G1"}}), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PrintJobLoader::containsEmbeddedGcode(c.bytes), c.contains);
        // Extraction succeeds wherever an entry is found, except for the broken one. There the
        // result is empty and no exception is thrown.
        EXPECT_EQ(PrintJobLoader::embeddedGcode(c.bytes).has_value(), c.contains && c.bytes != brokenEntry);
    }
}

TEST(PrintJobLoader, Cancellation)
{
    std::stop_source stop;
    // The stop is requested before any load starts, so the result does not depend on how fast the
    // loader runs.
    stop.request_stop();
    const auto model = buildArchive({{.name = "3D/3dmodel.model", .content = cubeModel()}});
    EXPECT_THROW(PrintJobLoader::job(model, "m.3mf", GcodeParser(), STLSlicer(), stop.get_token()), Cancelled);
    EXPECT_THROW(PrintJobLoader::job(binaryTetrahedron(), "m.stl", GcodeParser(), STLSlicer(), stop.get_token()),
                 Cancelled);
    Recorded recorded;
    EXPECT_THROW(
        PrintJobLoader::load(model, "m.3mf", GcodeParser(), STLSlicer(), recorded.callback(), stop.get_token()),
        Cancelled);
    // A load that is already stopped must not send any event, not even the header.
    EXPECT_TRUE(recorded.elements.empty());
}

TEST(PrintJobLoader, Zip64ArchivesAreRead)
{
    // The cube plate archive's own parts, written again as a CAD exporter writes them: ZIP64.
    const auto original = readFixture("cube-plate1.gcode.3mf");
    ZipArchive source(original);
    std::vector<ArchiveEntry> parts;
    for (const auto& entry : source.entries()) {
        // Each part is unpacked and kept as text, so the list can be written again into a new
        // archive, whole or in part.
        parts.push_back({.name = entry.name, .content = textOf(source.data(entry))});
    }
    const auto plain = PrintJobLoader::jobSynchronously(original, "cube.gcode.3mf", GcodeParser(), STLSlicer());
    const auto plate =
        PrintJobLoader::jobSynchronously(buildZip64Archive(parts), "cube.gcode.3mf", GcodeParser(), STLSlicer());
    EXPECT_EQ(plate.layers.size(), plain.layers.size());
    EXPECT_EQ(plate.estimatedDuration, plain.estimatedDuration);

    // Drops every part with .gcode anywhere in its name, not just at the end. This has to come
    // after the first rebuilt archive is made, since the same list is reused. Without G-code the
    // loader falls back to slicing the model.
    std::erase_if(parts, [](const ArchiveEntry& part) { return part.name.find(".gcode") != std::string::npos; });
    const auto model =
        PrintJobLoader::jobSynchronously(buildZip64Archive(parts), "cube.3mf", GcodeParser(), STLSlicer());
    EXPECT_FALSE(model.layers.empty());
    // The sliced height may differ from the cube's 20 mm by up to 0.2 mm.
    EXPECT_NEAR(model.bounds.size().z, 20.0f, 0.2f);
}
