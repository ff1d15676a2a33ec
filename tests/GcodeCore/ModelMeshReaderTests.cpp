/*
 * Checks how a 3MF archive is turned into either the G-code of a plate or a list of triangles in
 * millimetres. Tests build small archives in memory from the XML helpers below and pass them to
 * ModelMeshReader::payload, whose result holds one of the two forms. G-code is preferred when
 * present. Otherwise the main model part is read, components and build items are followed into
 * other parts, and transforms and units are applied along the way. Later tests cover unusable
 * input, the limits on component nesting and total work, and cancellation.
 */
#include "GcodeCore/Cancelled.h"
#include "GcodeCore/ModelMeshReader.h"
#include "GcodeCore/ParseError.h"

#include "tests/GcodeCore/ArchiveBuilder.h"

#include <gtest/gtest.h>

using namespace stratavue;
using namespace stratavue::testing;

namespace {

// A model part with the given resources and build.
std::string model(const std::string& resources, const std::string& build = "", const std::string& unit = "millimeter")
{
    // With the default empty build there are no items to place, and the reader then takes every
    // mesh in the resources. The p prefix is declared here because components name other parts
    // through p:path.
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<model unit=")" +
           unit +
           R"(" xml:lang="en-US" xmlns="http://schemas.microsoft.com/3dmanufacturing/core/2015/02" xmlns:p="http://schemas.microsoft.com/3dmanufacturing/production/2015/06">
<resources>)" +
           resources + "</resources>\n<build>" + build + "</build>\n</model>\n";
}

// Object `id` holding one triangle (0,0,0) (1,0,0) (0,1,0) shifted by `x`.
std::string facetObject(int id, double x = 0, const std::string& attributes = "")
{
    const auto n = [](double v) { return std::to_string(v); };
    // The attributes text goes straight into the object tag, which lets a test set a type such as
    // support.
    return "<object id=\"" + std::to_string(id) + "\" " + attributes + "><mesh><vertices>" + "<vertex x=\"" + n(x) +
           "\" y=\"0\" z=\"0\"/><vertex x=\"" + n(x + 1) + "\" y=\"0\" z=\"0\"/><vertex x=\"" + n(x) +
           "\" y=\"1\" z=\"0\"/></vertices><triangles><triangle v1=\"0\" v2=\"1\" "
           "v3=\"2\"/></triangles></mesh></object>";
}

// The expected counterpart of facetObject: x, y and z are the corner's position and scale is the
// length of the two legs. An inch model without a transform gives facet(0, 0, 0, 25.4).
Triangle facet(float x = 0, float y = 0, float z = 0, float scale = 1)
{
    return Triangle{{x, y, z}, {x + scale, y, z}, {x, y + scale, z}};
}

std::vector<Triangle> meshOf(const std::vector<ArchiveEntry>& entries)
{
    const auto payload = ModelMeshReader::payload(buildArchive(entries));
    // get_if gives null when the payload is a G-code plate. The check is non-fatal because a gtest
    // ASSERT cannot be used in a function that returns a value, and the empty list lets the
    // caller's comparison fail normally.
    const auto* triangles = std::get_if<std::vector<Triangle>>(&payload);
    EXPECT_NE(triangles, nullptr);
    return triangles ? *triangles : std::vector<Triangle>{};
}

std::vector<Triangle> meshOf(const std::string& mainPart)
{
    return meshOf({{.name = "3D/3dmodel.model", .content = mainPart}});
}

// Returns the ParseError so that a test can compare it whole, including its detail. Exceptions of
// unrelated types are not caught here and reach the test.
ParseError payloadError(const std::vector<std::byte>& archive, std::stop_token stop = {})
{
    try {
        (void)ModelMeshReader::payload(archive, stop);
    } catch (const ParseError& error) {
        return error;
    }
    // The failure is recorded here. The error returned after it only satisfies the return type.
    ADD_FAILURE() << "no error";
    return ParseError::emptyFile();
}

} // namespace

TEST(ModelMeshReader, GcodeWinsAndTheModelIsNeverRead)
{
    // The model text is broken on purpose: reading it would raise an error. The plates are listed
    // with 10 before 2, and the expected content "two" shows that the lowest number wins, not the
    // archive order or the order of the names as text.
    const auto archive = buildArchive({{.name = "3D/3dmodel.model", .content = "<model><unclosed"},
                                       {.name = "Metadata/plate_10.gcode", .content = "ten"},
                                       {.name = "Metadata/plate_2.gcode", .content = "two"}});
    const auto payload = ModelMeshReader::payload(archive);
    const auto* plate = std::get_if<ModelMeshReader::GcodePlate>(&payload);
    ASSERT_NE(plate, nullptr);
    EXPECT_EQ(textOf(plate->bytes), "two");
    EXPECT_EQ(plate->plateCount, 2);
}

TEST(ModelMeshReader, ThePlateArchiveFixtureCarriesItsGcode)
{
    const auto payload = ModelMeshReader::payload(readFixture("cube-plate1.gcode.3mf"));
    const auto* plate = std::get_if<ModelMeshReader::GcodePlate>(&payload);
    ASSERT_NE(plate, nullptr);
    EXPECT_EQ(plate->plateCount, 1);
    // The embedded G-code must come out byte for byte equal to the separate fixture.
    EXPECT_EQ(plate->bytes, readFixture("cube-prusaslicer-0.2mm.gcode"));
}

TEST(ModelMeshReader, ModelsAreComposed)
{
    struct Case {
        const char* name;
        std::vector<ArchiveEntry> entries;
        std::vector<Triangle> expected;
    };
    // Object 2, at x = 5, is written before object 1, so the case without build items can tell
    // ascending ids from document order.
    const std::string twoAndOne = facetObject(2, 5) + facetObject(1);
    // A transform is twelve numbers: three rows of three, then the translation. In the case with
    // the unreadable x, dropping it and the empty piece between two spaces leaves exactly twelve,
    // so the move by 10, 20, 30 applies. In the components case the point (1, 0, 0) is first moved
    // to (2, 0, 0) by the component, then turned and raised by the build item to (0, 2, 5). The
    // component whose part is missing adds nothing and raises no error.
    const Case cases[] = {
        {"inch unit",
         {{.name = "3D/3dmodel.model", .content = model(facetObject(1), "<item objectid=\"1\"/>", "inch")}},
         {facet(0, 0, 0, 25.4f)}},
        {"build item translation",
         {{.name = "3D/3dmodel.model",
           .content = model(facetObject(1), R"(<item objectid="1" transform="1 0 0 0 1 0 0 0 1 10 20 30"/>)")}},
         {facet(10, 20, 30)}},
        {"eleven numbers are the identity",
         {{.name = "3D/3dmodel.model",
           .content = model(facetObject(1), R"(<item objectid="1" transform="1 0 0 0 1 0 0 0 1 10 20"/>)")}},
         {facet()}},
        {"unreadable pieces are dropped",
         {{.name = "3D/3dmodel.model",
           .content = model(facetObject(1), R"(<item objectid="1" transform="1 0 0 0 x 1 0 0 0 1 10  20 30"/>)")}},
         {facet(10, 20, 30)}},
        {"no build item: every mesh by ascending id",
         {{.name = "3D/3dmodel.model", .content = model(twoAndOne)}},
         {facet(), facet(5)}},
        {"support objects are skipped, solid supports read",
         {{.name = "3D/3dmodel.model",
           .content = model(facetObject(1, 0, "type=\"support\"") + facetObject(2, 3, "type=\"solidsupport\""))}},
         {facet(3)}},
        {"main part found in any letter case",
         {{.name = "0/first.model", .content = model(facetObject(1, 7))},
          {.name = "3D/3DModel.MODEL", .content = model(facetObject(1))}},
         {facet()}},
        {"components across parts, placed then moved",
         {{.name = "3D/3dmodel.model",
           .content =
               model(R"(<object id="9"><components>)"
                     R"(<component objectid="1" p:path="/3D/Objects/part.model" transform="1 0 0 0 1 0 0 0 1 1 0 0"/>)"
                     R"(<component objectid="1" p:path="/3D/missing.model"/>)"
                     R"(<component objectid="4" transform="2 0 0 0 2 0 0 0 2 0 0 0"/>)"
                     R"(</components></object>)" +
                         facetObject(4),
                     R"(<item objectid="9" transform="0 1 0 -1 0 0 0 0 1 0 0 5"/>)")},
          {.name = "3D/Objects/Part.model", .content = model(facetObject(1))}},
         {Triangle{{0, 1, 5}, {0, 2, 5}, {-1, 1, 5}}, Triangle{{0, 0, 5}, {0, 2, 5}, {-2, 0, 5}}}},
        {"a bad vertex keeps its place",
         {{.name = "3D/3dmodel.model",
           .content = model(
               R"(<object id="1"><mesh><vertices><vertex x="abc" y="0" z="0"/><vertex x="0" y="0" z="0"/>)"
               R"(<vertex x="1" y="0" z="0"/><vertex x="0" y="1" z="0"/></vertices><triangles>)"
               R"(<triangle v1="0" v2="1" v3="2"/><triangle v1="1" v2="2" v3="3"/></triangles></mesh></object>)")}},
         {facet()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Triangles are compared exactly and in order, so the order in which items and components
        // are visited is part of what is checked.
        EXPECT_EQ(meshOf(c.entries), c.expected);
    }
}

TEST(ModelMeshReader, EachPartIsReadInItsOwnUnit)
{
    // The main part places object 1 of a second part, moved by one unit of the main part.
    struct Case {
        const char* name;
        const char* mainUnit;
        const char* partUnit;
        Triangle expected; // in millimetres
    };
    // The offset of 1 is scaled by the main part's unit and the triangle's legs by the unit of the
    // part that holds it. A micron part under a centimetre model is therefore moved by 10 mm but
    // has legs of 0.001 mm.
    const Case cases[] = {
        {"millimetre part under an inch model", "inch", "millimeter", facet(25.4f, 0, 0, 1)},
        {"inch part under a millimetre model", "millimeter", "inch", facet(1, 0, 0, 25.4f)},
        {"micron part under a centimetre model", "centimeter", "micron", facet(10, 0, 0, 0.001f)},
        {"same unit in both", "inch", "inch", facet(25.4f, 0, 0, 25.4f)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto mesh = meshOf(
            {{.name = "3D/3dmodel.model",
              .content = model(R"(<object id="9"><components><component objectid="1" p:path="/3D/Objects/part.model" )"
                               R"(transform="1 0 0 0 1 0 0 0 1 1 0 0"/></components></object>)",
                               R"(<item objectid="9"/>)", c.mainUnit)},
             {.name = "3D/Objects/part.model", .content = model(facetObject(1), "", c.partUnit)}});
        // The corners below are read from mesh[0], so a wrong count must end the test here.
        ASSERT_EQ(mesh.size(), 1u);
        for (int corner = 0; corner < 3; ++corner) {
            const glm::vec3& actual = corner == 0 ? mesh[0].a : corner == 1 ? mesh[0].b : mesh[0].c;
            const glm::vec3& expected = corner == 0 ? c.expected.a : corner == 1 ? c.expected.b : c.expected.c;
            for (int axis = 0; axis < 3; ++axis) {
                // Unit factors are multiplied together before the result is compared as floats, so
                // each coordinate gets a small tolerance.
                EXPECT_NEAR(actual[axis], expected[axis], 1e-4f) << "corner " << corner << " axis " << axis;
            }
        }
    }
}

TEST(ModelMeshReader, AnUnusableVertexKeepsItsPlace)
{
    // Vertex 1 cannot be used: the triangle over it is left out, and the triangle over vertex 4
    // still finds (0, 0, 1) there.
    const auto meshWithSecondVertex = [](const std::string& vertex) {
        // The given vertex takes index 1, between the origin and (1, 0, 0). If it were removed
        // instead of kept as unusable, the later indices would shift by one: index 2 would mean
        // (0, 1, 0) and index 4 would not exist.
        return model(R"(<object id="1"><mesh><vertices><vertex x="0" y="0" z="0"/>)" + vertex +
                     R"(<vertex x="1" y="0" z="0"/><vertex x="0" y="1" z="0"/><vertex x="0" y="0" z="1"/></vertices>)"
                     R"(<triangles><triangle v1="0" v2="1" v3="2"/><triangle v1="0" v2="2" v3="4"/></triangles>)"
                     R"(</mesh></object>)");
    };
    struct Case {
        const char* name;
        std::string vertex;
    };
    // All five forms must act alike, whether the number is not finite, too large for a double, not
    // a number at all, or the z attribute is absent.
    const Case cases[] = {
        {"infinite", R"(<vertex x="inf" y="0" z="0"/>)"},       {"not a number", R"(<vertex x="0" y="nan" z="0"/>)"},
        {"out of range", R"(<vertex x="0" y="0" z="1e999"/>)"}, {"unreadable", R"(<vertex x="abc" y="0" z="0"/>)"},
        {"missing a coordinate", R"(<vertex x="0" y="0"/>)"},
    };
    const std::vector expected{Triangle{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(meshOf(meshWithSecondVertex(c.vertex)), expected);
    }
}

TEST(ModelMeshReader, APartIsReadOnceUnderEverySpelling)
{
    std::string components;
    // Twenty spellings of one path: 0 to 19 extra leading slashes, with the letter case
    // alternating.
    for (int slashes = 0; slashes < 20; ++slashes) {
        components += R"(<component objectid="1" p:path=")" + std::string(std::size_t(slashes), '/') +
                      (slashes % 2 == 0 ? "3D/Objects/Part.model" : "3d/objects/part.MODEL") + R"("/>)";
    }
    const auto main = byteVectorOf(
        model(R"(<object id="9"><components>)" + components + "</components></object>", R"(<item objectid="9"/>)"));
    std::vector<std::string> requested;
    const auto part = byteVectorOf(model(facetObject(1)));
    // Records each request, so the test sees both how often a part is fetched and under which
    // spelling. Returning a copy of part keeps it available for another call.
    const ModelMeshReader::Resolver resolve = [&](std::string_view path) {
        requested.emplace_back(path);
        return std::optional(part);
    };
    EXPECT_EQ(ModelMeshReader::triangles(main, resolve), std::vector<Triangle>(20, facet()));
    // One request for twenty components: the path is brought to lower case without leading slashes
    // before the lookup. The triangles are still placed once per component.
    EXPECT_EQ(requested, std::vector<std::string>{"3d/objects/part.model"});

    // Through the archive, every spelling finds the one entry.
    EXPECT_EQ(meshOf({{.name = "3D/3dmodel.model", .content = textOf(main)},
                      {.name = "3D/Objects/Part.model", .content = model(facetObject(1))}}),
              std::vector<Triangle>(20, facet()));
}

TEST(ModelMeshReader, Failures)
{
    // Object 1 contains itself, so following its components would never end without a check for
    // cycles.
    const auto self = model(R"(<object id="1"><components><component objectid="1"/></components></object>)",
                            R"(<item objectid="1"/>)");
    // Object 0 is a mesh and each object n from 1 to 8 places object n − 1. The build item chooses
    // the depth: objectid 8 goes through eight levels of components, objectid 7 through seven.
    std::string nested = facetObject(0);
    for (int level = 1; level <= 8; ++level) {
        nested += "<object id=\"" + std::to_string(level) + "\"><components><component objectid=\"" +
                  std::to_string(level - 1) + "\"/></components></object>";
    }
    struct Case {
        const char* name;
        std::vector<std::byte> archive;
        ParseError expected;
    };
    // The expected values include the detail text, so cases sharing an error kind are still told
    // apart. The triangle with index 7 over a single vertex is not reported as such: it is left
    // out, and the error is that no triangles remain.
    const Case cases[] = {
        {"no payload", buildArchive({{.name = "Metadata/thumbnail.png", .content = "png"}}),
         ParseError::corruptArchive("noPayload")},
        {"broken model XML", buildArchive({{.name = "3D/3dmodel.model", .content = "<model><resources>"}}),
         ParseError::corruptArchive("malformedModelXML")},
        {"empty model part", buildArchive({{.name = "3D/3dmodel.model", .content = ""}}),
         ParseError::corruptArchive("malformedModelXML")},
        {"vertex index out of range",
         buildArchive(
             {{.name = "3D/3dmodel.model",
               .content = model(R"(<object id="1"><mesh><vertices><vertex x="0" y="0" z="0"/></vertices>)"
                                R"(<triangles><triangle v1="0" v2="0" v3="7"/></triangles></mesh></object>)")}}),
         ParseError::malformed3MF("noTriangles")},
        {"component of itself", buildArchive({{.name = "3D/3dmodel.model", .content = self}}),
         ParseError::corruptArchive("componentCycle")},
        {"eight levels of components",
         buildArchive({{.name = "3D/3dmodel.model", .content = model(nested, R"(<item objectid="8"/>)")}}),
         ParseError::archiveLimit("componentDepth")},
        {"not an archive", byteVectorOf("solid cube, no archive at all"), ParseError::corruptArchive("noEndRecord")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(payloadError(c.archive), c.expected);
    }
    // Seven levels are allowed.
    EXPECT_EQ(meshOf(model(nested, R"(<item objectid="7"/>)")), std::vector{facet()});
}

TEST(ModelMeshReader, ExponentialFanOutIsBoundedAndCancellable)
{
    // Each level places the one below it 30 times: 30^7 placements from a few kilobytes.
    std::string resources = R"(<object id="0"><mesh><vertices/><triangles/></mesh></object>)";
    // Seven levels stay within the allowed depth, so the expected error is tooComplex and not
    // componentDepth. Fully expanded, 30^7 is about 21.9 billion placements.
    for (int level = 1; level <= 7; ++level) {
        resources += "<object id=\"" + std::to_string(level) + "\"><components>";
        for (int i = 0; i < 30; ++i) {
            resources += "<component objectid=\"" + std::to_string(level - 1) + "\"/>";
        }
        resources += "</components></object>";
    }
    const auto archive =
        buildArchive({{.name = "3D/3dmodel.model", .content = model(resources, R"(<item objectid="7"/>)")}});
    std::stop_source stop;
    // The stop is requested before the call, so Cancelled has to win over the complexity error
    // that the same archive gives without a stop.
    stop.request_stop();
    EXPECT_THROW(ModelMeshReader::payload(archive, stop.get_token()), Cancelled);
    EXPECT_EQ(payloadError(archive), ParseError::archiveLimit("tooComplex"));
}

TEST(ModelMeshReader, TransformText)
{
    using Transform = ModelMeshReader::Transform;
    // Parsing needs exactly twelve usable numbers separated by spaces. Thirteen are refused, and
    // so is a text with inf in it. A tab does not separate, so "1\t0" is one piece and fewer than
    // twelve numbers remain. When parsing gives no value for an item, the reader uses the
    // identity, as the case with eleven numbers shows.
    EXPECT_EQ(Transform::parse("1 0 0 0 1 0 0 0 1 0 0 0"), Transform::identity());
    EXPECT_FALSE(Transform::parse("1 0 0 0 1 0 0 0 1 0 0 0 0").has_value());
    EXPECT_FALSE(Transform::parse("1 0 0 0 1 0 0 0 1 0 0 inf").has_value());
    EXPECT_FALSE(Transform::parse("1\t0 0 0 1 0 0 0 1 0 0 0").has_value());
    const Transform moveX{{1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0}};
    const Transform scale2{{2, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0}};
    // The transform on the left is applied first. The origin moved to 1 and then doubled ends at
    // 2, while doubled first and then moved it ends at 1. Swapping the two would misplace
    // components under a build item.
    EXPECT_EQ(moveX.then(scale2).apply({0, 0, 0}), (std::array<double, 3>{2, 0, 0}));
    EXPECT_EQ(scale2.then(moveX).apply({0, 0, 0}), (std::array<double, 3>{1, 0, 0}));
}
