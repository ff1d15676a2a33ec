/*
 * Checks the preview picture of a print, from reading the file to the pixels. Loading chooses
 * between G-code, STL and 3MF and keeps the job within a segment budget; drawing thins the
 * extruding segments again with a stride, shades them by layer and puts a caption above. Counts
 * and texts are tested on jobs built in memory, reading on files in temporary folders, and
 * painting by counting pixels of a path colour or a text brightness in fixed areas. Tests that
 * paint call ensureApplication first.
 */
#include "GcodePreview/GcodePreviewRenderer.h"

#include "GcodeCore/GcodeParser.h"
#include "GcodeCore/ParseError.h"
#include "GcodeCore/ZipArchive.h"
#include "tests/GcodeCore/ArchiveBuilder.h"
#include "tests/support/JobFactory.h"
#include "tests/support/TestApplication.h"
#include "tests/support/TestArtifacts.h"

#include <QColor>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <vector>

using namespace stratavue;

namespace {

// The caption gets the wording of its layer count from the caller. This one does not treat the
// singular apart, hence "1 couches" in an expected text below.
QString couches(std::int64_t count) { return QStringLiteral("%1 couches").arg(count); }

// A segment whose index in its job is kept in from.x, so the drawn ones can be named.
Segment numberedSegment(std::size_t index, SegmentKind kind)
{
    const float x = static_cast<float>(index);
    return test::moveBetween({x, 0.0f, 0.0f}, {x, 1.0f, 0.0f}, kind);
}

// `count` segments split evenly over `layerCount` layers; every `travelEvery`-th one (from the
// first) is a travel move when travelEvery is above 0.
PrintJob jobOfSegments(std::size_t count, std::size_t layerCount = 1, std::size_t travelEvery = 0)
{
    PrintJob job;
    // Rounded up, so the last layer takes what is left: 600,000 segments over 7 layers make six
    // layers of 85,715 and one of 85,710. layerCount must be above 0. With a count of 0 the layers
    // are still created, but empty.
    const std::size_t perLayer = (count + layerCount - 1) / layerCount;
    for (std::size_t layer = 0, index = 0; layer < layerCount; ++layer) {
        std::vector<Segment> segments;
        for (std::size_t i = 0; i < perLayer && index < count; ++i, ++index) {
            // The index runs on over the layers, so the pattern does not restart with each one.
            // With travelEvery at 2 the even indices are travel moves; the test for 0 comes first
            // because it guards the modulo.
            const bool travel = travelEvery > 0 && index % travelEvery == 0;
            segments.push_back(numberedSegment(index, travel ? SegmentKind::travel : SegmentKind::infill));
        }
        job.layers.push_back(test::layerAt(0, 0.2 * double(layer + 1), std::move(segments)));
    }
    return PrintJob::assembled(std::move(job));
}

// Collects what the renderer would draw, in drawing order, by reading each number back from
// from.x; no picture is needed for that.
std::vector<std::size_t> drawnIndices(const PrintJob& job)
{
    std::vector<std::size_t> drawn;
    GcodePreviewRenderer::forEachDrawnSegment(
        job, [&](std::size_t, const Segment& segment) { drawn.push_back(static_cast<std::size_t>(segment.from.x)); });
    return drawn;
}

BoundingBox box(glm::vec3 min, glm::vec3 max)
{
    BoundingBox bounds;
    bounds.expand(min);
    bounds.expand(max);
    return bounds;
}

// A length of 1.75 mm filament at 1.24 g/cm³ that weighs `grams`.
double lengthWeighing(double grams) { return grams / (1.24 * std::numbers::pi * 0.875 * 0.875 / 1000.0); }

// True for orange tones: red well above green, and green above blue. Grey has equal channels and
// fails, as does the dark blue background, so text and empty area are not counted as paths.
bool isPathColour(QRgb pixel) { return qRed(pixel) > qGreen(pixel) + 40 && qGreen(pixel) > qBlue(pixel) + 10; }

// The loops include bottom() and right() because QRect defines them as the last row and column
// inside: a height of 120 from row 110 ends at row 229. The area must lie within the picture, as
// pixel() needs valid coordinates.
int pathPixels(const QImage& picture, QRect area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            count += isPathColour(picture.pixel(x, y)) ? 1 : 0;
        }
    }
    return count;
}

// Counts light pixels of any hue, which is how the caption's text is found on the dark background.
int brightPixels(const QImage& picture, QRect area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            count += qGray(picture.pixel(x, y)) > 200 ? 1 : 0;
        }
    }
    return count;
}

} // namespace

// The stride is the count divided by 40,000, rounded down, and at least 1: 79,999 still gives 1
// and 80,000 gives 2. Rounding down means that up to almost twice the budget can be drawn, but not
// 80,000.
TEST(GcodePreviewRenderer, StrideKeepsTheDrawnSegmentsNearTheBudget)
{
    struct Case {
        const char* name;
        std::size_t segments;
        std::size_t stride;
    };
    const Case cases[] = {
        {"none", 0, 1},
        {"one", 1, 1},
        {"just under the budget", 39'999, 1},
        {"the budget", 40'000, 1},
        {"just under twice the budget", 79'999, 1},
        {"twice the budget", 80'000, 2},
        {"the parsed budget", 600'000, 15},
        {"the largest print", 40'000'000, 1'000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t stride = GcodePreviewRenderer::stride(c.segments);
        EXPECT_EQ(stride, c.stride);
        // The division also needs a stride of at least 1 when the job has no segments.
        EXPECT_LT(c.segments / stride, 80'000u);
    }
}

// The last segment of each group is the one drawn. A stride of 2 starts at indices 1 and 3, a
// stride of 15 at 14 and 29.
TEST(GcodePreviewRenderer, DrawsEveryStrideThExtrudingSegmentOverTheWholeJob)
{
    struct Case {
        const char* name;
        PrintJob job;
        std::size_t drawn;
        std::size_t firstDrawn;
        std::size_t secondDrawn;
    };
    // The count has to run on across layers. Over 7 layers, a count restarted in each would draw 7
    // × 5,714 = 39,998 segments instead of 40,000. In the travel case the extruding indices are 1,
    // 3, 5, 7 and so on, and every second of them gives 3 and 7.
    const Case cases[] = {
        {"below the budget: every segment", jobOfSegments(39'999), 39'999, 0, 1},
        {"twice the budget: every second", jobOfSegments(80'000), 40'000, 1, 3},
        {"the parsed budget: every fifteenth", jobOfSegments(600'000, 7), 40'000, 14, 29},
        // 100,000 segments give a stride of 2 over the 50,000 extruding ones (the odd indices).
        {"travel moves are counted for the stride, never drawn", jobOfSegments(100'000, 3, 2), 25'000, 3, 7},
        {"just under twice the budget: all of them", jobOfSegments(79'999, 4), 79'999, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::size_t> drawn = drawnIndices(c.job);
        // Must stop the test on a mismatch, because the next lines read the first two elements.
        ASSERT_EQ(drawn.size(), c.drawn);
        EXPECT_EQ(drawn[0], c.firstDrawn);
        EXPECT_EQ(drawn[1], c.secondDrawn);
        EXPECT_LT(drawn.size(), 80'000u);
    }
}

// The shade rises evenly from 0.55 to 1.0 over the layers: the middle of three gives 0.55 + 0.45 ×
// 1/2 = 0.775. A single layer has no span to divide by and takes the dark end.
TEST(GcodePreviewRenderer, LayersAreShadedFromDarkToFull)
{
    struct Case {
        const char* name;
        std::size_t layer;
        std::size_t layerCount;
        double shade;
    };
    const Case cases[] = {
        {"a single layer is darkest", 0, 1, 0.55}, {"first of two", 0, 2, 0.55},   {"last of two", 1, 2, 1.0},
        {"middle of three", 1, 3, 0.775},          {"last of 240", 239, 240, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(GcodePreviewRenderer::layerShade(c.layer, c.layerCount), c.shade, 1e-12);
    }
}

// A part of the caption without a value disappears together with its separator, as the cases
// without slicer, version, filament or size show.
TEST(GcodePreviewRenderer, CaptionNamesTheFileAndSumsUpThePrint)
{
    struct Case {
        const char* name;
        std::optional<SlicerInfo> slicer;
        std::size_t layers;
        BoundingBox bounds;
        double grams;
        const char* info;
    };
    const SlicerInfo prusa{SlicerInfo::Flavor::prusaSlicer, "PrusaSlicer", "2.8.1"};
    const SlicerInfo unversioned{SlicerInfo::Flavor::cura, "Cura", std::nullopt};
    // Chosen so that rounding shows in both directions: 70.0 - 10.2 = 59.8 becomes 60, and 36.4 -
    // 5.0 = 31.4 becomes 31.
    const BoundingBox part = box({10.2f, 5.0f, 0.2f}, {70.0f, 36.4f, 48.0f});
    const Case cases[] = {
        {"every part", prusa, 240, part, 12.4, "PrusaSlicer 2.8.1 · 240 couches · 60 × 31 × 48 mm · 12 g"},
        {"without slicer the layers come first", std::nullopt, 240, part, 12.4, "240 couches · 60 × 31 × 48 mm · 12 g"},
        {"a slicer without version shows its name alone", unversioned, 3, part, 12.4,
         "Cura · 3 couches · 60 × 31 × 48 mm · 12 g"},
        {"no mass part without filament", prusa, 1, part, 0.0, "PrusaSlicer 2.8.1 · 1 couches · 60 × 31 × 48 mm"},
        {"a print that deposits nothing has no size", std::nullopt, 0, BoundingBox::empty(), 0.0, "0 couches"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PrintJob job = jobOfSegments(c.layers, std::max<std::size_t>(c.layers, 1));
        // Needed for the case with 0 layers: jobOfSegments is asked for at least one, as it
        // divides by that number, and the empty layer it makes is removed here.
        job.layers.resize(c.layers);
        job.source = "/prints/part.gcode";
        job.slicer = c.slicer;
        // The size is the printed part's, not that of the nozzle's path the scene frames.
        job.partBounds = c.bounds;
        // A box that would read "1 × 1 × 1 mm" if the caption took the wrong bounds.
        job.bounds = box({0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f});
        // The mass is not stored but follows from the length: 12.4 g correspond to roughly 4.16 m
        // of filament, and 0 g to none.
        job.filamentLength = lengthWeighing(c.grams);
        EXPECT_EQ(GcodePreviewRenderer::title(job), QStringLiteral("part.gcode"));
        EXPECT_EQ(GcodePreviewRenderer::info(job, couches), QString::fromUtf8(c.info));
    }
}

// The extension alone selects the reader, without regard to case for STL; whatever the content,
// other names go to the G-code reader, which then judges it.
TEST(GcodePreviewRenderer, ReadsByExtensionWithinTheBudgets)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::filesystem::path dir = folder.path().toStdString();
    const std::filesystem::path model = test::fixturePath("cube20.stl");
    const std::filesystem::path gcode = test::fixturePath("cube-prusaslicer-0.2mm.gcode");
    std::filesystem::copy_file(model, dir / "model.STL");
    std::filesystem::copy_file(model, dir / "model.gcode");
    std::filesystem::copy_file(gcode, dir / "print");

    const PrintJob sliced = GcodePreviewRenderer::load(dir / "model.STL");
    // The cube is 20 mm high: 20 / 0.2 = 100 layers.
    EXPECT_EQ(sliced.layers.size(), 100u) << "an upper-case .STL is a model sliced in 0.2 mm layers";
    EXPECT_EQ(sliced.source, dir / "model.STL");

    const PrintJob read = GcodePreviewRenderer::load(dir / "print");
    EXPECT_EQ(read.layers.size(), 100u) << "a file without extension is G-code";
    EXPECT_EQ(read.slicer.value_or(SlicerInfo{}).name, "PrusaSlicer");

    struct Case {
        const char* name;
        std::filesystem::path file;
        ParseError::Code code;
    };
    const Case failures[] = {
        {"a model named .gcode is read as G-code", dir / "model.gcode", ParseError::Code::notTextGcode},
        {"a missing file", dir / "missing.stl", ParseError::Code::unreadable},
        {"a folder", dir, ParseError::Code::unreadable},
    };
    for (const Case& c : failures) {
        SCOPED_TRACE(c.name);
        try {
            (void)GcodePreviewRenderer::load(c.file);
            // Reached only when load returned without throwing, which would otherwise pass
            // unnoticed.
            ADD_FAILURE() << "no error";
        } catch (const ParseError& error) {
            EXPECT_EQ(error.code(), c.code) << error.codeName();
        }
    }
}

TEST(GcodePreviewRenderer, ReadsPlateArchivesAndModelsOf3MF)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::filesystem::path dir = folder.path().toStdString();
    using namespace stratavue::testing;
    const auto plateArchive = readFixture("cube-plate1.gcode.3mf");
    // Rebuilds the fixture without its G-code, leaving an archive that holds just the model. The
    // same project can then be read once as a plate and once as a model to slice.
    std::vector<ArchiveEntry> modelParts;
    {
        ZipArchive archive(plateArchive);
        for (const auto& entry : archive.entries()) {
            // Looks for the text anywhere in the name, so entries that only start like the G-code
            // file, with a further ending, are dropped as well.
            if (entry.name.find(".gcode") == std::string::npos) {
                modelParts.push_back({.name = entry.name, .content = textOf(archive.data(entry))});
            }
        }
    }
    // The stream is closed when the lambda returns, so the file is complete before the returned
    // path is loaded.
    const auto write = [&](const char* name, const std::vector<std::byte>& bytes) {
        std::ofstream out(dir / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return dir / name;
    };

    const PrintJob plate = GcodePreviewRenderer::load(test::fixturePath("cube-plate1.gcode.3mf"));
    EXPECT_EQ(plate.layers.size(), 100u) << "the plate's G-code";
    EXPECT_EQ(plate.slicer.value_or(SlicerInfo{}).name, "PrusaSlicer");
    EXPECT_EQ(plate.source.filename(), "cube-plate1.gcode.3mf");

    const PrintJob model = GcodePreviewRenderer::load(write("cube.3MF", buildArchive(modelParts)));
    EXPECT_EQ(model.layers.size(), 100u) << "the model sliced in 0.2 mm layers";
    // A slicer is known only from G-code, so its absence shows that the model was sliced here.
    EXPECT_FALSE(model.slicer.has_value());
    EXPECT_NEAR(model.bounds.size().z, 20.0f, 0.2f);

    // Within the preview's limits: what a plate unpacks to, and the model's triangles.
    std::string manyFacets = "<model unit=\"millimeter\"><resources><object id=\"1\"><mesh><vertices>"
                             "<vertex x=\"0\" y=\"0\" z=\"0\"/><vertex x=\"1\" y=\"0\" z=\"0\"/>"
                             "<vertex x=\"0\" y=\"1\" z=\"1\"/></vertices><triangles>";
    // Runs up to and including the limit, which makes one triangle too many. All of them reuse the
    // same three vertices, so only the number of triangles is out of range.
    for (std::int64_t i = 0; i <= GcodePreviewRenderer::largestModelTriangles; ++i) {
        manyFacets += "<triangle v1=\"0\" v2=\"1\" v3=\"2\"/>";
    }
    manyFacets += "</triangles></mesh></object></resources><build><item objectid=\"1\"/></build></model>";
    struct Case {
        const char* name;
        std::filesystem::path file;
        ParseError expected;
    };
    // The plate is one byte over the limit for unpacked content. It consists of semicolons, which
    // compress well, so the file on disk stays small while its content is too large.
    const Case failures[] = {
        {"a plate larger than a preview unpacks",
         write("large.gcode.3mf",
               buildArchive(
                   {{.name = "Metadata/plate_1.gcode",
                     .content = std::string(std::size_t(GcodePreviewRenderer::largestArchiveContent) + 1, ';')}})),
         ParseError::archiveLimit("archiveTooLarge")},
        {"more triangles than a preview reads",
         write("many.3mf", buildArchive({{.name = "3D/3dmodel.model", .content = manyFacets}})),
         ParseError::archiveLimit("tooManyTriangles")},
        {"a model without triangles",
         write("lattice.3mf", buildArchive({{.name = "3D/3dmodel.model", .content = "<model/>"}})),
         ParseError::malformed3MF("noTriangles")},
        {"no archive", write("text.3mf", byteVectorOf("G1 X1 Y1\n")), ParseError::corruptArchive("tooSmall")},
    };
    for (const Case& c : failures) {
        SCOPED_TRACE(c.name);
        try {
            (void)GcodePreviewRenderer::load(c.file);
            ADD_FAILURE() << "no error";
        } catch (const ParseError& error) {
            // Compares the whole error with its detail, since the first two cases share the same
            // kind and differ in the limit they name.
            EXPECT_EQ(error, c.expected) << error.what();
        }
    }
}

// Loads a file with more segments than a preview keeps and compares it with a full parse. Thinning
// may remove segments, but the layer count, bounds, filament mass, duration and caption have to
// stay those of the whole print.
TEST(GcodePreviewRenderer, PreviewsAPrintLargerThanTheBudgetWhole)
{
    test::ensureApplication();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::filesystem::path file = std::filesystem::path(folder.path().toStdString()) / "tall.gcode";
    // 350 layers of 0.25 mm, each a 40 mm square walled by 2,000 short moves: 700,000 segments.
    constexpr int layerCount = 350;
    // 4 sides × 500 moves make 2,000 per layer, and 350 layers make 700,000. Each move is 40 / 500
    // = 0.08 mm long.
    constexpr int movesPerSide = 500;
    {
        std::ofstream out(file);
        // M83 makes extrusion relative, so each E0.004 below is the amount of its own move and
        // need not grow along the file.
        out << "; generated by PrusaSlicer 2.8.1\nG21\nG90\nM83\n";
        for (int layer = 0; layer < layerCount; ++layer) {
            out << ";LAYER_CHANGE\n;Z:" << 0.25 * (layer + 1) << "\nG1 Z" << 0.25 * (layer + 1)
                << " F1200\nG0 X80 Y80\n";
            out << ";TYPE:External perimeter\n";
            for (int side = 0; side < 4; ++side) {
                for (int step = 1; step <= movesPerSide; ++step) {
                    // Walks the square from its first corner back to it. For side 1 and step 250,
                    // along is 20, which gives X120 Y100: halfway up the right-hand side. Steps
                    // start at 1 because the travel move already stands on the corner.
                    const double along = 40.0 * step / movesPerSide;
                    const double x = side == 0 ? along : side == 1 ? 40.0 : side == 2 ? 40.0 - along : 0.0;
                    const double y = side == 0 ? 0.0 : side == 1 ? along : side == 2 ? 40.0 : 40.0 - along;
                    out << "G1 X" << 80.0 + x << " Y" << 80.0 + y << " E0.004\n";
                }
            }
        }
    }
    const PrintJob preview = GcodePreviewRenderer::load(file);
    // The application's reading of the same file, whose summary the caption must agree with.
    const PrintJob whole = GcodeParser().parseSynchronously(file, [](const ParseProgress&) {});
    // Without this the file could fit the budget, and the comparisons below would pass with
    // nothing thinned.
    ASSERT_GT(whole.segmentCount(), std::size_t(GcodePreviewRenderer::parsedSegmentBudget));

    EXPECT_EQ(preview.layers.size(), std::size_t(layerCount));
    EXPECT_EQ(preview.layers.size(), whole.layers.size());
    EXPECT_EQ(preview.bounds, whole.bounds);
    EXPECT_EQ(preview.partBounds, whole.partBounds);
    EXPECT_DOUBLE_EQ(preview.filamentMass(), whole.filamentMass());
    EXPECT_EQ(preview.estimatedDuration.count(), whole.estimatedDuration.count());
    const QString caption = GcodePreviewRenderer::info(preview, couches);
    EXPECT_EQ(caption, GcodePreviewRenderer::info(whole, couches));
    EXPECT_TRUE(caption.contains(QStringLiteral("350 couches"))) << caption.toStdString();
    // 350 layers of 0.25 mm make a print 87.5 mm tall, from the bed to the top of the last layer.
    EXPECT_TRUE(caption.contains(QStringLiteral("40 × 40 × 88 mm"))) << caption.toStdString();
    // The thinning is intended for a preview, so it must not appear as the warning about a reached
    // segment limit.
    EXPECT_TRUE(std::ranges::none_of(preview.warnings, [](const ParseWarning& warning) {
        return warning.code() == ParseWarning::Code::segmentLimitReached;
    }));

    // A thinned share of the layers is kept, from the first to near the top.
    EXPECT_LE(preview.segmentCount(), std::size_t(GcodePreviewRenderer::parsedSegmentBudget));
    // A lower bound as well, so that thinning does not leave far fewer segments than the budget
    // permits.
    EXPECT_GE(preview.segmentCount(), std::size_t(GcodePreviewRenderer::parsedSegmentBudget) / 4);
    const auto keptLayers =
        std::ranges::count_if(preview.layers, [](const Layer& layer) { return !layer.segments.empty(); });
    // Integer division: at least 87 of the 350 layers must still hold segments.
    EXPECT_GE(keptLayers, layerCount / 4);
    EXPECT_FALSE(preview.layers.front().segments.empty());
    std::size_t highestKept = 0;
    for (std::size_t i = 0; i < preview.layers.size(); ++i) {
        if (!preview.layers[i].segments.empty()) {
            highestKept = i;
            // A kept layer starts with the same segment as in the full parse, at the same position
            // in the list, so emptied layers keep their place and heights do not shift.
            EXPECT_EQ(preview.layers[i].segments.span()[0], whole.layers[i].segments.span()[0]);
        }
    }
    // 350 - 4 = 346, so one of the last four layers, indices 346 to 349, must have kept its
    // segments.
    EXPECT_GE(highestKept, std::size_t(layerCount) - 4);

    const QImage picture = GcodePreviewRenderer::picture(preview, GcodePreviewRenderer::canvasSize, couches);
    test::keepPicture(picture, QStringLiteral("GcodePreview"), QStringLiteral("tall-print-thinned"));
    // The print's top reaches the top of the drawing area: the whole height is drawn.
    EXPECT_GT(pathPixels(picture, QRect(0, 110, 900, 120)), 100);
}

// Reads the fixed areas of the full-size canvas: the caption in rows 0 to 109 and the paths from
// row 110 on. A change of the layout moves these numbers.
TEST(GcodePreviewRenderer, DrawsARealPrintFramedUnderItsCaption)
{
    test::ensureApplication();
    const PrintJob job = GcodePreviewRenderer::load(test::fixturePath("bracket-prusaslicer-0.2mm.gcode"));
    const QImage picture = GcodePreviewRenderer::picture(job, GcodePreviewRenderer::canvasSize, couches);
    ASSERT_EQ(picture.size(), GcodePreviewRenderer::canvasSize);
    test::keepPicture(picture, QStringLiteral("GcodePreview"), QStringLiteral("bracket-prusaslicer"));

    EXPECT_EQ(picture.pixel(2, 2), QColor::fromRgbF(0.118f, 0.141f, 0.188f).rgb()) << "the background";
    EXPECT_GT(pathPixels(picture, QRect(0, 110, 900, 650)), 20'000) << "the paths fill the area under the caption";
    EXPECT_EQ(pathPixels(picture, QRect(0, 0, 900, 110)), 0) << "no path crosses the caption band";
    EXPECT_GT(brightPixels(picture, QRect(40, 20, 400, 40)), 200) << "the title";
    // The caption is drawn whole: nothing of it reaches the right edge.
    EXPECT_EQ(brightPixels(picture, QRect(860, 0, 40, 110)), 0);

    // The same job at a small size: the picture takes the size asked for and still shows
    // something.
    const QImage small = GcodePreviewRenderer::picture(job, QSize(256, 216), couches);
    EXPECT_EQ(small.size(), QSize(256, 216));
    EXPECT_TRUE(test::hasDrawing(small));
}

TEST(GcodePreviewRenderer, APurgeLineFarFromThePrintIsLeftOutWhole)
{
    test::ensureApplication();
    // A small square print, framed by its bounds, and a purge line along the plate's front edge
    // far outside them (slicers keep it out of the object's bounds).
    const auto square = [] {
        std::vector<Segment> segments;
        const glm::vec3 corners[] = {{100, 100, 0.2f}, {120, 100, 0.2f}, {120, 120, 0.2f}, {100, 120, 0.2f}};
        // The modulo joins the last corner to the first, which closes the square.
        for (int i = 0; i < 4; ++i)
            segments.push_back(test::moveBetween(corners[i], corners[(i + 1) % 4], SegmentKind::perimeterOuter));
        return segments;
    };
    const auto makeJob = [&](bool purge) {
        PrintJob job;
        std::vector<Segment> first = square();
        // Put before the square, as a printer lays it down first. It runs from x 0 to 200 at y -3,
        // while the frame covers 100 to 120 in both directions.
        if (purge)
            first.insert(first.begin(), test::moveBetween({0, -3, 0.2f}, {200, -3, 0.2f}, SegmentKind::skirt));
        job.layers.push_back(test::layerAt(0, 0.2, std::move(first)));
        job.layers.push_back(test::layerAt(1, 0.4, square()));
        job = PrintJob::assembled(std::move(job));
        job.source = "/prints/square.gcode";
        // Set after assembling, so both jobs are framed by the same box whether or not they
        // contain the purge line. Equal frames are what makes the two pixel counts comparable.
        job.bounds = box({100, 100, 0}, {120, 120, 0.4f});
        return job;
    };
    const QImage withPurge = GcodePreviewRenderer::picture(makeJob(true), GcodePreviewRenderer::canvasSize, couches);
    const QImage without = GcodePreviewRenderer::picture(makeJob(false), GcodePreviewRenderer::canvasSize, couches);
    test::keepPicture(withPurge, QStringLiteral("GcodePreview"), QStringLiteral("purge-line-left-out"));
    EXPECT_GT(pathPixels(without, QRect(0, 110, 900, 650)), 100) << "the print is drawn";
    // Equal counts say more than an empty margin would: a clipped remainder of the line would add
    // pixels somewhere in the picture.
    EXPECT_EQ(pathPixels(withPurge, QRect(0, 0, 900, 760)), pathPixels(without, QRect(0, 0, 900, 760)))
        << "no stroke of the purge line, neither at the caption band nor at the edges";

    // The real temperature tower: its purge line no longer runs up to the caption band.
    const PrintJob tower = GcodePreviewRenderer::load(test::fixturePath("examples/temperature-tower.gcode"));
    const QImage picture = GcodePreviewRenderer::picture(tower, GcodePreviewRenderer::canvasSize, couches);
    test::keepPicture(picture, QStringLiteral("GcodePreview"), QStringLiteral("temperature-tower"));
    EXPECT_EQ(pathPixels(picture, QRect(600, 110, 300, 150)), 0);
}

TEST(GcodePreviewRenderer, TheFiguresLineShowsOnlyWhereItCanBeRead)
{
    test::ensureApplication();
    PrintJob job = GcodePreviewRenderer::load(test::fixturePath("bracket-prusaslicer-0.2mm.gcode"));
    struct Case {
        const char* name;
        QSize size;
        bool figures;
    };
    const Case cases[] = {{"256 pixels", QSize(256, 216), false},
                          {"512 pixels", QSize(512, 432), true},
                          {"the canvas", GcodePreviewRenderer::canvasSize, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage picture = GcodePreviewRenderer::picture(job, c.size, couches);
        test::keepPicture(picture, QStringLiteral("GcodePreview"), QStringLiteral("caption-%1").arg(c.size.width()));
        // The rows of the figures line, between the title's descent and the band's end.
        const double scale = c.size.height() / double(GcodePreviewRenderer::canvasSize.height());
        // Rounded inwards, the start up and the height down, so that neither the title above nor
        // the paths below fall into the strip. At full size it covers rows 64 to 87.
        const QRect figuresRow(0, int(std::ceil(64 * scale)), c.size.width(), int(std::floor(24 * scale)));
        // Taken from a corner that carries no text, so the count of written pixels needs no fixed
        // colour.
        const QRgb background = picture.pixel(1, 1);
        int written = 0;
        for (int y = figuresRow.top(); y <= figuresRow.bottom(); ++y) {
            for (int x = figuresRow.left(); x <= figuresRow.right(); ++x)
                written += picture.pixel(x, y) != background ? 1 : 0;
        }
        // Both directions are checked: at 256 pixels the strip must be empty, and not merely hard
        // to read.
        EXPECT_EQ(written > 0, c.figures) << written;
    }
}

TEST(GcodePreviewRenderer, APrintWithoutExtentShowsTheCaptionOnly)
{
    test::ensureApplication();
    PrintJob job = jobOfSegments(10);
    job.source = "/prints/flat.gcode";
    // The job keeps its ten segments but has no box to frame them, so no path is drawn and the
    // caption still appears.
    job.bounds = BoundingBox::empty();
    const QImage picture = GcodePreviewRenderer::picture(job, GcodePreviewRenderer::canvasSize, couches);
    EXPECT_EQ(pathPixels(picture, QRect(QPoint(0, 0), picture.size())), 0);
    EXPECT_GT(brightPixels(picture, QRect(40, 20, 300, 40)), 100);
}

// Every print, skirt and brim included, keeps the margin free on every side of the drawing area.
TEST(GcodePreviewRenderer, EveryFixtureKeepsItsMarginWithItsSkirtAndBrim)
{
    test::ensureApplication();
    const std::filesystem::path fixtures = test::fixturePath("README.md").parent_path();
    std::vector<std::filesystem::path> files;
    // The directory iterator does not descend, so the two subfolders are listed separately.
    for (const auto& folder : {fixtures, fixtures / "real", fixtures / "examples"}) {
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            const std::string extension = entry.path().extension().string();
            if (entry.is_regular_file() && (extension == ".gcode" || extension == ".stl"))
                files.push_back(entry.path());
        }
    }
    // Guards against a pass without content: with a wrong folder the loop below would have little
    // or nothing to check.
    ASSERT_GE(files.size(), 14u);
    const QSize canvas = GcodePreviewRenderer::canvasSize;
    const double band = GcodePreviewRenderer::captionBandHeight;
    const double margin = GcodePreviewRenderer::projectionMargin;
    const double areaHeight = canvas.height() - band;
    // The pen's half width and its antialiasing.
    constexpr double pen = 2.0;
    const QRgb background = QColor::fromRgbF(0.118f, 0.141f, 0.188f).rgb();
    for (const auto& file : files) {
        SCOPED_TRACE(file.filename().string());
        const PrintJob job = GcodePreviewRenderer::load(file);
        const QImage picture = GcodePreviewRenderer::picture(job, canvas, couches);
        // Grows into the smallest rectangle around all drawn pixels. It starts empty, and uniting
        // an empty QRect with a pixel gives just that pixel.
        QRect drawn;
        // Starts below the caption band, so the text does not count as part of the drawing.
        for (int y = static_cast<int>(band); y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                if (picture.pixel(x, y) != background)
                    drawn |= QRect(x, y, 1, 1);
            }
        }
        ASSERT_FALSE(drawn.isEmpty());
        EXPECT_GE(drawn.left(), margin * canvas.width() - pen);
        // right() is the last column inside the rectangle; adding 1 gives its outer edge, which is
        // what the margin is measured from. The same holds for bottom().
        EXPECT_LE(drawn.right() + 1, canvas.width() * (1.0 - margin) + pen);
        // The vertical margin is a share of the area under the caption, not of the whole canvas,
        // and is counted from the lower end of the band.
        EXPECT_GE(drawn.top(), band + margin * areaHeight - pen);
        EXPECT_LE(drawn.bottom() + 1, canvas.height() - margin * areaHeight + pen);
        if (file.filename() == "cube-cura-0.2mm.gcode")
            test::keepPicture(picture, QStringLiteral("GcodePreview"), QStringLiteral("cube-cura-with-brim"));
    }
}
