/*
 * Checks a model that takes a document's bytes and its parsed print job, in either order, and
 * publishes the G-code text, its line index and store, facts about the layers, and a live layer
 * mapper. The mapper depends on both inputs: it is built once there is a text and a job with
 * layers, whichever arrives last. A counting builder replaces the real one, so tests can see when
 * a build happens as well as what it yields. Loads finish asynchronously, so most results are
 * awaited through signals or polled conditions.
 */
#include "DocumentTestSupport.h"

#include "GcodeCore/GcodeParser.h"
#include "GcodeCore/PrintJobLoader.h"
#include "Stratavue/Model/DocumentSourceModel.h"
#include "tests/GcodeCore/ArchiveBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

namespace stratavue {
namespace {

// A mapper builder that counts its runs and maps each layer start line to its number.
class CountingMapperBuilder final : public LiveLayerMapperBuilder {
public:
    // Mutable because build() is const, and atomic so that a build on another thread can count
    // while the test reads.
    mutable std::atomic<int> builds = 0;

    std::optional<LiveLayerMapper> build(const SharedBytes& text, const std::unordered_map<std::int64_t, int>& starts,
                                         std::int64_t layerCount, std::stop_token) const override
    {
        // Counted before the early return, so builds tells how often the builder was called, not
        // how often it gave a mapper.
        ++builds;
        if (layerCount < 1 || starts.empty())
            return std::nullopt;
        LiveLayerMapper mapper;
        for (const auto& [line, layer] : starts)
            mapper.offsets.push_back(line);
        // An unordered map iterates in no fixed order; sorting makes the result comparable.
        std::sort(mapper.offsets.begin(), mapper.offsets.end());
        mapper.byteCount = std::int64_t(text.size());
        return mapper;
    }
};

// Loads the bytes and waits for the model to say it is done.
void loadAndWait(DocumentSourceModel& model, const SharedBytes& data, const std::filesystem::path& url)
{
    bool finished = false;
    // Connected before the load starts, so the signal can't be missed.
    const auto connection = QObject::connect(&model, &DocumentSourceModel::loadFinished, [&] { finished = true; });
    model.load(data, url);
    // An EXPECT, not an ASSERT, so that a timeout still reaches the disconnect below. The lambda
    // refers to a local that is gone once this function returns.
    EXPECT_TRUE(test::waitUntil([&] { return finished; }));
    QObject::disconnect(connection);
}

SharedBytes archiveOf(const std::vector<testing::ArchiveEntry>& entries)
{
    return SharedBytes(testing::buildArchive(entries));
}

TEST(DocumentSourceModel, StartsEmpty)
{
    DocumentSourceModel model;
    EXPECT_FALSE(model.text());
    EXPECT_EQ(model.lineIndex(), GcodeLineIndex{});
    EXPECT_EQ(model.lineStore(), nullptr);
    EXPECT_FALSE(model.isMeshSource());
    EXPECT_TRUE(model.layerStarts().empty());
    EXPECT_TRUE(model.presentKinds().empty());
    EXPECT_FALSE(model.liveMapper());
    EXPECT_EQ(model.layerCount(), 0);
}

TEST(DocumentSourceModel, TextOfEachKindOfDocument)
{
    const SharedBytes cube = test::fileBytes(test::fixturePath("cube-prusaslicer-0.2mm.gcode"));
    const std::string model3d = "<model/>";
    struct Case {
        const char* name;
        SharedBytes data;
        std::filesystem::path url;
        bool isMesh;
        // No value means the document has no text at all, which differs from an empty file: that
        // has a text of zero bytes and zero lines.
        std::optional<SharedBytes> text;
        std::int64_t lineCount;
    };
    // The final newline of "G28\nG1 X1\n" opens no third line, so the count is 2. Plates are
    // ordered by number: comparing characters would put plate_10 before plate_2, yet X2 is
    // expected. An archive with an unreadable G-code entry gives no text, but it isn't taken for a
    // mesh either.
    const std::vector<Case> cases = {
        {"a G-code file is its own text", cube, "cube.gcode", false, cube, 24'023},
        {"plain text of any name", test::bytesOf("G28\nG1 X1\n"), "notes.txt", false, test::bytesOf("G28\nG1 X1\n"), 2},
        {"an empty file", test::bytesOf(""), "empty.gcode", false, test::bytesOf(""), 0},
        {"an STL model", test::fileBytes(test::fixturePath("cube20.stl")), "cube20.stl", true, std::nullopt, 0},
        {"a plate archive gives the entry the reader parses",
         test::fileBytes(test::fixturePath("cube-plate1.gcode.3mf")), "cube.3mf", false, cube, 24'023},
        {"the first plate in name order",
         archiveOf({{"Metadata/plate_10.gcode", "G1 X10\n"}, {"Metadata/plate_2.gcode", "G1 X2\n"}}), "p.3mf", false,
         test::bytesOf("G1 X2\n"), 1},
        {"a 3MF without G-code is a mesh", archiveOf({{"3D/3dmodel.model", model3d}}), "m.3mf", true, std::nullopt, 0},
        {"a G-code entry that cannot be read is neither",
         archiveOf({{"Metadata/plate_1.gcode", "G1 X1\n", 8, false, false, std::nullopt, std::nullopt,
                     std::string("not deflate data")}}),
         "bad.3mf", false, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DocumentSourceModel model;
        int textNotifications = 0;
        QObject::connect(&model, &DocumentSourceModel::textChanged, [&] { ++textNotifications; });
        loadAndWait(model, c.data, c.url);
        EXPECT_EQ(model.isMeshSource(), c.isMesh);
        EXPECT_EQ(model.text(), c.text);
        EXPECT_EQ(model.lineStore() != nullptr, c.text.has_value());
        // A document without text must not announce a change, and one with text announces it once.
        EXPECT_EQ(textNotifications, c.text ? 1 : 0);
        if (model.lineStore()) {
            EXPECT_EQ(model.lineStore()->lineCount(), c.lineCount);
            // The store has to refer to the same bytes as the model's text, not to a second copy
            // of a possibly large file.
            EXPECT_TRUE(model.lineStore()->text().sharesMemoryWith(*model.text()));
            EXPECT_EQ(model.lineIndex(), GcodeLineIndex::of(model.text()->span()));
        }
    }
}

TEST(DocumentSourceModel, AGcodeFileIsHeldOnce)
{
    const SharedBytes data = test::bytesOf("G28\nG1 X1\n");
    DocumentSourceModel model;
    loadAndWait(model, data, "part.gcode");
    ASSERT_TRUE(model.text());
    // Comparing contents would also pass for a copy, so the memory itself is compared.
    EXPECT_TRUE(model.text()->sharesMemoryWith(data));
}

TEST(DocumentSourceModel, ThePlateTextIsThePlateTheReaderParsed)
{
    const SharedBytes archive = test::fileBytes(test::fixturePath("cube-plate1.gcode.3mf"));
    DocumentSourceModel model;
    loadAndWait(model, archive, "cube.3mf");
    ASSERT_TRUE(model.text());
    // One job is read from the archive and the other parsed from the published text. Equal layer
    // start lines mean that line numbers in the job point at the right lines of that text.
    const PrintJob fromArchive =
        PrintJobLoader::jobSynchronously(archive.span(), "cube.3mf", GcodeParser(), STLSlicer());
    const PrintJob fromText = GcodeParser().parseSynchronously(model.text()->span(), "cube.3mf");
    EXPECT_EQ(fromArchive.segmentCount(), fromText.segmentCount());
    EXPECT_EQ(fromArchive.layerStartLines(), fromText.layerStartLines());
}

TEST(DocumentSourceModel, AttachedJobFacts)
{
    const Layer first = test::layerOf(0, 0.2, 3, 10, SegmentKind::infill);
    const Layer second = test::layerOf(1, 0.4, 2, 20, SegmentKind::travel);
    const auto job = std::make_shared<const PrintJob>(test::jobOf({first, second}));
    const auto other = std::make_shared<const PrintJob>(test::jobOf({test::layerOf(0, 0.2, 1, 99)}));

    auto builder = std::make_shared<CountingMapperBuilder>();
    DocumentSourceModel model(builder);
    int mapperNotifications = 0;
    QObject::connect(&model, &DocumentSourceModel::liveMapperChanged, [&] { ++mapperNotifications; });
    model.attach(job);
    // The layer count is there as soon as attach returns, whereas the present kinds are waited
    // for.
    EXPECT_EQ(model.layerCount(), 2);
    ASSERT_TRUE(test::waitUntil([&] { return !model.presentKinds().empty(); }));
    EXPECT_EQ(model.layerStarts(), (std::unordered_map<std::int64_t, int>{{10, 0}, {20, 1}}));
    // Travel comes first although infill is in the earlier layer, so the kinds don't follow the
    // order of appearance.
    EXPECT_EQ(model.presentKinds(), (std::vector<SegmentKind>{SegmentKind::travel, SegmentKind::infill}));
    test::settle();
    EXPECT_EQ(builder->builds, 0); // no text yet

    // The text arrives second: the mapper follows it.
    loadAndWait(model, test::bytesOf("G28\n"), "part.gcode");
    // The mapper is awaited separately, since the end of the load doesn't promise that it has been
    // built.
    ASSERT_TRUE(test::waitUntil([&] { return model.liveMapper().has_value(); }));
    EXPECT_EQ(model.liveMapper()->offsets, (std::vector<std::int64_t>{10, 20}));
    EXPECT_EQ(mapperNotifications, 1);

    model.attach(other); // a second job changes nothing
    test::settle();
    // The other job has one layer, so a count of 2 shows that the first was kept, and the
    // unchanged build count that no work was repeated.
    EXPECT_EQ(model.layerCount(), 2);
    EXPECT_EQ(model.layerStarts().size(), 2u);
    EXPECT_EQ(builder->builds, 1);
}

TEST(DocumentSourceModel, AJobWithoutLayersBuildsNoMapper)
{
    auto builder = std::make_shared<CountingMapperBuilder>();
    DocumentSourceModel model(builder);
    loadAndWait(model, test::bytesOf("G28\n"), "part.gcode");
    model.attach(std::make_shared<const PrintJob>(test::jobOf({})));
    test::settle();
    EXPECT_EQ(model.layerCount(), 0);
    // The builder isn't even called, which is stricter than being called and returning nothing.
    EXPECT_EQ(builder->builds, 0);
    EXPECT_FALSE(model.liveMapper());
    // Still open to a job with layers.
    model.attach(std::make_shared<const PrintJob>(test::jobOf({test::layerOf(0, 0.2, 1, 1)})));
    // A job without layers doesn't take the place of the first job, so this one is accepted.
    EXPECT_EQ(model.layerCount(), 1);
    ASSERT_TRUE(test::waitUntil([&] { return model.liveMapper().has_value(); }));
}

TEST(DocumentSourceModel, MeshesHaveNoText)
{
    auto builder = std::make_shared<CountingMapperBuilder>();
    DocumentSourceModel model(builder);
    loadAndWait(model, test::fileBytes(test::fixturePath("cube20.stl")), "cube20.stl");
    // This job does have a layer, so the missing text is what keeps the mapper from being built.
    model.attach(std::make_shared<const PrintJob>(test::jobOf({test::layerOf(0, 0.2, 1, 1)})));
    test::settle();
    EXPECT_TRUE(model.isMeshSource());
    EXPECT_FALSE(model.text());
    EXPECT_EQ(model.lineStore(), nullptr);
    EXPECT_FALSE(model.liveMapper());
    EXPECT_EQ(builder->builds, 0);
}

TEST(DocumentSourceModel, ACancelledLoadPublishesNothing)
{
    DocumentSourceModel model;
    int notifications = 0;
    // These signals share one member pointer type, which lets a single loop connect them to the
    // same counter.
    for (auto signal : {&DocumentSourceModel::textChanged, &DocumentSourceModel::lineIndexChanged,
                        &DocumentSourceModel::lineStoreChanged, &DocumentSourceModel::loadFinished})
        QObject::connect(&model, signal, [&] { ++notifications; });
    model.load(test::fileBytes(test::fixturePath("cube-prusaslicer-0.2mm.gcode")), "cube.gcode");
    // True as soon as load returns, before any event has been handled.
    EXPECT_TRUE(model.isLoading());
    model.cancelLoad();
    test::settle(std::chrono::milliseconds(200));
    EXPECT_FALSE(model.text());
    EXPECT_EQ(model.lineIndex(), GcodeLineIndex{});
    EXPECT_EQ(model.lineStore(), nullptr);
    // Not even loadFinished is sent, so code that waits for that signal must not expect it after a
    // cancel.
    EXPECT_EQ(notifications, 0);
    EXPECT_FALSE(model.isLoading());
}

TEST(DocumentSourceModel, ClosingMidLoadJoinsTheWorkers)
{
    // Held by pointer so that the test can destroy the model while its load is under way.
    auto model = std::make_unique<DocumentSourceModel>(std::make_shared<CountingMapperBuilder>());
    model->attach(std::make_shared<const PrintJob>(test::jobOf({test::layerOf(0, 0.2, 1, 1)})));
    model->load(test::fileBytes(test::fixturePath("cube-prusaslicer-0.2mm.gcode")), "cube.gcode");
    model->stop();
    model.reset();
    // There is nothing to compare: the test passes if stopping and destroying neither hang nor
    // crash, and settling gives any late delivery to the destroyed model a chance to show itself.
    test::settle();
}

} // namespace
} // namespace stratavue
