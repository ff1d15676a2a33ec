/*
 * Checks the analysis engine's contract with small detectors whose findings are known in advance
 * and with chunk schedulers that fix or vary the finishing order. A test usually builds a leaning
 * tower job, hands it to an engine with chosen detectors, and collects the streamed progress in a
 * recorder that turns it into a short trace. The engine cuts the layers into chunks of 32, so the
 * layer counts 33, 40 and 200 are picked for where their chunk borders fall. The tests cover the
 * report cache and its keys, the cell budget, merging across chunks, cancelling, and, on Linux,
 * thread priorities. Detectors are shared between threads and therefore guard what they record
 * with a mutex.
 */
#include "TestSupport.h"

#include "GcodeAnalysis/AnalysisEngine.h"
#include "GcodeCore/Cancelled.h"
#include "GcodeCore/ThreadPriority.h"
#include "tests/support/ThreadNice.h"

#include <gtest/gtest.h>
#include <tbb/blocked_range.h>
#include <tbb/info.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <latch>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace stratavue;
using namespace stratavue::testing;

namespace {

// The leaning tower as a shared job read from `name`, with or without a declared layer height.
std::shared_ptr<const PrintJob> tower(int layerCount, const std::string& name, bool withLayerHeight = true)
{
    // Copies the tower into a job of its own, which stays changeable until it is returned as a
    // pointer to const.
    auto job = std::make_shared<PrintJob>(leaningTower(layerCount));
    job->source = name;
    if (!withLayerHeight) {
        // The height is optional, and clearing it makes a job that declares none. The context test
        // expects detectors to be told 0.2 all the same.
        job->layerHeight.reset();
    }
    return job;
}

// Reports one warning (measure = layer index) on each listed layer, and records what the
// engine showed it. Thread-safe: the engine calls it from several chunks at once.
class LayerListDetector final : public RiskDetector {
public:
    struct Seen {
        int index = 0;
        bool hasPrevious = false;
        bool hasBase = false;
    };

    // With `enabled` false the detector still records that it was asked, so a test can tell being
    // skipped from never being consulted.
    explicit LayerListDetector(std::set<int> layers, RiskKind kind = RiskKind::overhang, bool enabled = true)
        : layers_(std::move(layers)), kind_(kind), enabled_(enabled)
    {}

    RiskKind kind() const override { return kind_; }
    bool isEnabled(const AnalysisContext& context) const override
    {
        // The interface's methods are const, so the recorded state is mutable and every access to
        // it takes the lock. One entry is added per call, which lets a test count how often a run
        // asks.
        std::lock_guard lock(mutex_);
        contexts_.push_back(context);
        return enabled_;
    }
    std::vector<Risk> examine(const LayerExamination& examination, const AnalysisContext&) const override
    {
        {
            // Recorded before the layer list is consulted, so that layers without a risk count as
            // examined too. The lock covers only the recording; the rest reads members that stay
            // unchanged after construction.
            std::lock_guard lock(mutex_);
            seen_.push_back({examination.index, examination.previousLayer != nullptr, examination.base != nullptr});
        }
        if (!layers_.contains(examination.index)) {
            return {};
        }
        Risk risk;
        risk.id = Uuid::random();
        risk.kind = kind_;
        risk.severity = Severity::warning;
        risk.layerRange = {examination.index, examination.index};
        risk.sourceLine = 100 + examination.index;
        risk.measure = examination.index;
        return {risk};
    }

    std::vector<AnalysisContext> contexts() const
    {
        std::lock_guard lock(mutex_);
        return contexts_;
    }
    std::vector<Seen> seen() const
    {
        std::lock_guard lock(mutex_);
        auto result = seen_;
        // Chunks may finish in any order, so the copy is sorted by layer. Callers rely on this
        // when they take `back()` as the highest layer examined.
        std::sort(result.begin(), result.end(), [](const Seen& a, const Seen& b) { return a.index < b.index; });
        return result;
    }

private:
    std::set<int> layers_;
    RiskKind kind_;
    bool enabled_;
    mutable std::mutex mutex_;
    mutable std::vector<AnalysisContext> contexts_;
    mutable std::vector<Seen> seen_;
};

// Returns fixed risks; runs a hook first (to stop a run while whole-print detectors work).
class FixedPrintDetector final : public PrintRiskDetector {
public:
    explicit FixedPrintDetector(std::vector<Risk> risks, std::function<void()> hook = {})
        : risks_(std::move(risks)), hook_(std::move(hook))
    {}
    std::vector<Risk> examine(const PrintJob&, const AnalysisContext&) const override
    {
        // The hook is optional, and calling an empty `std::function` would throw. It runs before
        // the risks are returned, so a stop it requests is already in force when the engine gets
        // them.
        if (hook_) {
            hook_();
        }
        return risks_;
    }

private:
    std::vector<Risk> risks_;
    std::function<void()> hook_;
};

// The severity is informational, lower than the warnings of the layer detector, so the two sources
// weigh differently in the score.
Risk printRisk(RiskKind kind, int layer)
{
    Risk risk;
    risk.id = Uuid::random();
    risk.kind = kind;
    risk.severity = Severity::info;
    risk.layerRange = {layer, layer};
    return risk;
}

// Runs the chunks one after another on the calling thread, last chunk first.
void reversedOrder(std::span<const AnalysisEngine::ChunkTask> tasks)
{
    // Everything stays on the calling thread, so the order is fixed: with 33 layers the one-layer
    // chunk [32, 33) runs before [0, 32).
    for (auto task = tasks.rbegin(); task != tasks.rend(); ++task) {
        (*task)();
    }
}

// Runs the chunks one after another on the calling thread, in chunk order.
void inOrder(std::span<const AnalysisEngine::ChunkTask> tasks)
{
    for (const auto& task : tasks) {
        task();
    }
}

// A readable trace of a stream: "F3" a found risk on layer 3, "E12/33" examined, "R" finished.
struct Recorder {
    std::vector<std::string> trace;
    std::vector<AnalysisProgress> elements;
    AnalysisProgressCallback callback()
    {
        // The callback holds `this`, so the recorder must outlive the run and stay where it is. It
        // takes no lock and thus depends on the engine delivering elements one at a time, even
        // when chunks run on several threads.
        return [this](const AnalysisProgress& progress) {
            elements.push_back(progress);
            if (const auto* found = std::get_if<AnalysisProgress::Found>(&progress.value)) {
                // Only the lower end of the range is written: a merged risk on layers 2 to 3
                // appears as a single "F2".
                trace.push_back("F" + std::to_string(found->risk.layerRange.lower));
            } else if (const auto* examined = std::get_if<AnalysisProgress::Examined>(&progress.value)) {
                trace.push_back("E" + std::to_string(examined->layerIndex) + "/" +
                                std::to_string(examined->layerCount));
            } else {
                trace.push_back("R");
            }
        };
    }
    // Valid only after a completed run: `back()` needs at least one element, and `std::get` throws
    // if the last is not the finished report. The reference points into `elements`, so recording
    // further elements may invalidate it.
    const AnalysisReport& report() const { return std::get<AnalysisProgress::Finished>(elements.back().value).report; }
    std::vector<int> examinedIndices() const
    {
        std::vector<int> result;
        for (const auto& element : elements) {
            if (const auto* examined = std::get_if<AnalysisProgress::Examined>(&element.value)) {
                result.push_back(examined->layerIndex);
            }
        }
        return result;
    }
};

// Every detected risk gets a random id, so two runs over the same job can only be compared once
// the ids are taken out.
std::vector<Risk> stripped(std::vector<Risk> risks)
{
    for (auto& risk : risks) {
        risk = withoutId(std::move(risk));
    }
    return risks;
}

} // namespace

TEST(AnalysisProgress, FractionOfEachElement)
{
    struct Case {
        std::string name;
        AnalysisProgress progress;
        std::optional<double> expected;
    };
    // The index counts from zero, so the fraction is (index + 1) / count: index 0 of 4 gives 0.25
    // and index 3 of 4 gives 1.0. A count of zero gives no fraction instead of a division by zero,
    // and a found risk says nothing about how far the run has come.
    const std::vector<Case> cases{
        {"examined 0 of 4", {AnalysisProgress::Examined{0, 4}}, 0.25},
        {"examined 3 of 4", {AnalysisProgress::Examined{3, 4}}, 1.0},
        {"no layers", {AnalysisProgress::Examined{3, 0}}, std::nullopt},
        {"found", {AnalysisProgress::Found{Risk{}}}, std::nullopt},
        {"finished", {AnalysisProgress::Finished{AnalysisReport{}}}, 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.progress.fraction(), c.expected);
    }
}

TEST(AnalysisEngine, CacheKeepsTheEightFirstStoredKeysAndReplacesInPlace)
{
    AnalysisEngine engine({}, {});
    std::vector<AnalysisEngine::CacheKey> keys;
    // Nine keys that differ only in their source go into a cache that holds eight, so storing
    // job-8 pushes out job-0.
    for (int i = 0; i < 9; ++i) {
        AnalysisEngine::CacheKey key;
        key.source = "job-" + std::to_string(i) + ".gcode";
        key.profile = MaterialProfile::pla();
        keys.push_back(key);
        AnalysisReport report;
        report.id = Uuid::random();
        engine.store(report, key);
    }
    // Keys are listed from the oldest to the newest stored, here job-1 to job-8.
    EXPECT_EQ(engine.cachedKeys(), std::vector<AnalysisEngine::CacheKey>(keys.begin() + 1, keys.end()));
    EXPECT_FALSE(engine.cachedReport(keys[0]));

    // The first key again becomes the newest; a cached key stored again keeps its place.
    engine.store(AnalysisReport{}, keys[0]);
    // Storing job-0 again pushes out job-1, now the oldest, and leaves the order 2, 3, 4, 5, 6, 7,
    // 8, 0.
    EXPECT_EQ(engine.cachedKeys().back(), keys[0]);
    EXPECT_EQ(engine.cachedKeys().front(), keys[2]);
    AnalysisReport replacement;
    replacement.id = Uuid::random();
    replacement.score = 42;
    engine.store(replacement, keys[4]);
    const auto order = engine.cachedKeys();
    EXPECT_EQ(order.size(), 8u);
    // In that order job-4 stands at index 2. Replacing its report must neither move it to the end
    // nor push another key out.
    EXPECT_EQ(order[2], keys[4]);
    ASSERT_TRUE(engine.cachedReport(keys[4]));
    EXPECT_EQ(engine.cachedReport(keys[4])->id, replacement.id);

    engine.clearCache();
    EXPECT_TRUE(engine.cachedKeys().empty());
}

// A file edited in place under the same header estimate must not be served a stale report.
TEST(AnalysisEngine, CacheKeyTellsAnEditedFileApart)
{
    // The key reads the size and modification time of a real file, so one has to exist. The random
    // part of the name keeps test runs at the same time from sharing it.
    const auto path =
        std::filesystem::temp_directory_path() / ("stratavue-engine-key-" + Uuid::random().toString() + ".gcode");
    std::ofstream(path) << "G1 X1 Y1 E1\n";
    PrintJob job;
    job.source = path;
    job.layers.push_back(makeLayer(0, 0.2, {segment({0, 0}, {1, 1}, SegmentKind::perimeterOuter)}));
    const auto original = AnalysisEngine::CacheKey::of(job, MaterialProfile::pla());
    EXPECT_EQ(AnalysisEngine::CacheKey::of(job, MaterialProfile::pla()), original);
    using KeyHash = std::hash<AnalysisEngine::CacheKey>;
    // Equal keys must have equal hashes, otherwise a lookup in a hashed container could miss a
    // stored entry.
    EXPECT_EQ(KeyHash{}(AnalysisEngine::CacheKey::of(job, MaterialProfile::pla())), KeyHash{}(original));
    auto negativeZero = original;
    // Negative zero compares equal to zero but has other bits. A hash taken straight from the bits
    // would differ for two equal keys, so the hash has to treat both zeros alike.
    negativeZero.duration = Seconds{-0.0};
    EXPECT_EQ(negativeZero, original);
    EXPECT_EQ(KeyHash{}(negativeZero), KeyHash{}(original));
    EXPECT_TRUE(original.sourceSize);
    EXPECT_TRUE(original.sourceModified);
    EXPECT_NE(AnalysisEngine::CacheKey::of(job, MaterialProfile::petg()), original);

    PrintJob moreSegments = job;
    // The file and the source name stay the same here; only the job's own content grows from one
    // segment to two, and that alone must change the key.
    moreSegments.layers[0] = makeLayer(
        0, 0.2,
        {segment({0, 0}, {1, 1}, SegmentKind::perimeterOuter), segment({1, 1}, {2, 1}, SegmentKind::perimeterOuter)});
    EXPECT_NE(AnalysisEngine::CacheKey::of(moreSegments, MaterialProfile::pla()), original);

    // Opening the stream truncates the file, and the temporary closes at the end of the statement,
    // so the new text is on disk before the next key is made. The text grows from 12 to 24
    // characters while `job` stays as it was.
    std::ofstream(path) << "G1 X1 Y1 E1\nG1 X2 Y1 E2\n";
    const auto resized = AnalysisEngine::CacheKey::of(job, MaterialProfile::pla());
    EXPECT_NE(resized, original);

    // Same size, only the modification time moves.
    std::filesystem::last_write_time(path, *resized.sourceModified + std::chrono::seconds(5));
    const auto touched = AnalysisEngine::CacheKey::of(job, MaterialProfile::pla());
    EXPECT_EQ(touched.sourceSize, resized.sourceSize);
    EXPECT_NE(touched, resized);
    std::filesystem::remove(path);
}

TEST(AnalysisEngine, RunsWithNothingToExamineYieldOnlyTheReport)
{
    struct Case {
        std::string name;
        std::shared_ptr<const PrintJob> job;
        AnalysisEngine::DetectorList detectors;
        bool degraded;
    };
    // Would report layer 1 if it were ever shown it, so an empty report proves that a disabled
    // detector is left out.
    auto disabled = std::make_shared<LayerListDetector>(std::set<int>{1}, RiskKind::overhang, false);
    auto empty = std::make_shared<PrintJob>();
    empty->source = "empty.gcode";
    // Both cases skip the layers for different reasons. A job without layers has no typed
    // extrusion and counts as degraded; the tower has some, so switching its detectors off does
    // not degrade the report.
    const std::vector<Case> cases{
        {"job without layers", empty, AnalysisEngine::defaultDetectors(), true},
        {"every detector disabled", tower(5, "disabled.gcode"), {disabled}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AnalysisEngine engine(c.detectors, {});
        Recorder recorder;
        engine.analyze(c.job, MaterialProfile::pla(), recorder.callback());
        // Not even an examined element may come, since no chunk has anything to do.
        EXPECT_EQ(recorder.trace, std::vector<std::string>{"R"});
        EXPECT_TRUE(recorder.report().risks.empty());
        EXPECT_EQ(recorder.report().score, 100);
        EXPECT_EQ(recorder.report().isDegraded, c.degraded);
        EXPECT_EQ(recorder.report().source, c.job->source);
    }
    // The detector was asked whether it is enabled, but no layer reached it.
    EXPECT_TRUE(disabled->seen().empty());
}

TEST(AnalysisEngine, LayersWithinBudgetArePaidForByTheGridsCells)
{
    struct Case {
        const char* name;
        int layerCount;
        LayerGrid grid;
        std::int64_t budget;
        int expected;
    };
    const LayerGrid small = testGrid(100, 50); // 5,000 cells
    const LayerGrid widest = testGrid(8'000, 8'000);
    // The result is the budget divided by the grid's cells, rounded down, at most the layer count
    // and at least one for a job that has layers. With 5,000 cells, 199,999 pays for 39 layers and
    // 15,000 for 3, while 10 would pay for none and is raised to 1. The widest grid has 64,000,000
    // cells, so its 1,000 layers come to 64,000,000,000 cells, which needs 64-bit arithmetic.
    const Case cases[] = {
        {"well within", 40, small, 1'000'000, 40},
        {"exactly all", 40, small, 200'000, 40},
        {"one cell short of all", 40, small, 199'999, 39},
        {"a few layers", 40, small, 15'000, 3},
        {"less than one layer still examines one", 40, small, 10, 1},
        {"a job without layers", 0, small, 10, 0},
        {"the widest grid under the application's budget", 25'000, widest, AnalysisEngine::maximumExaminedCells, 1'000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AnalysisEngine::layersWithinBudget(c.layerCount, c.grid, c.budget), c.expected);
    }
}

// A budget of five layers' cells: the run examines layers 0 … 4 only, its progress rises to the
// end of those, the whole-print detectors still see the job, and the report says where it stopped.
TEST(AnalysisEngine, ARunStopsAtItsBudgetAndSaysWhere)
{
    const auto job = tower(40, "budget.gcode");
    // Taken from the engine itself, so that the budgets below are counted in the cells the run
    // will really use.
    const LayerGrid grid = AnalysisEngine::gridFor(*job);
    // Widened before the multiplication, so that the product is computed in 64 bits.
    const std::int64_t cellsPerLayer = std::int64_t(grid.width) * grid.height;
    struct Case {
        const char* name;
        std::int64_t budget;
        int examined;
        std::optional<AnalysisReport::BudgetStop> stop;
    };
    // The first budget pays for five and a half layers, and the half must not buy a sixth. The
    // second pays for exactly 40, which is a complete run and therefore records no stop.
    const Case cases[] = {
        {"five layers paid for", 5 * cellsPerLayer + cellsPerLayer / 2, 5, AnalysisReport::BudgetStop{5, 40}},
        {"every layer paid for", 40 * cellsPerLayer, 40, std::nullopt},
        {"the application's budget", AnalysisEngine::maximumExaminedCells, 40, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Layer 2 lies within the five-layer budget and layer 7 beyond it, so the risks in the
        // report show where the examination ended.
        auto detector = std::make_shared<LayerListDetector>(std::set<int>{2, 7});
        // The whole-print risk sits on layer 30, past the stop. It must turn up in every case,
        // because the budget limits only the layer-by-layer examination.
        AnalysisEngine engine(
            {detector}, {std::make_shared<FixedPrintDetector>(std::vector<Risk>{printRisk(RiskKind::longLayer, 30)})},
            inOrder, c.budget);
        Recorder recorder;
        engine.analyze(job, MaterialProfile::pla(), recorder.callback());
        // Fatal on failure, because the next line takes the last element and needs the list not to
        // be empty.
        ASSERT_EQ(detector->seen().size(), std::size_t(c.examined));
        EXPECT_EQ(detector->seen().back().index, c.examined - 1);
        EXPECT_EQ(recorder.examinedIndices().back(), c.examined - 1);
        std::optional<double> lastFraction;
        for (const auto& element : recorder.elements) {
            if (std::holds_alternative<AnalysisProgress::Examined>(element.value))
                lastFraction = element.fraction();
        }
        // With a budget of five layers the last index is 4, and only a count of 5 gives (4 + 1) /
        // 5 = 1.0. The progress must therefore count against the layers paid for, not the job's
        // 40.
        EXPECT_EQ(lastFraction, 1.0);
        std::vector<int> layers;
        for (const Risk& risk : recorder.report().risks)
            layers.push_back(risk.layerRange.lower);
        // Only which layers are reported matters here, so the report's own order is taken out of
        // the comparison.
        std::sort(layers.begin(), layers.end());
        EXPECT_EQ(layers, c.examined > 7 ? std::vector<int>({2, 7, 30}) : std::vector<int>({2, 30}));
        EXPECT_EQ(recorder.report().budgetStop, c.stop);
        // The stored report keeps where it stopped.
        EXPECT_EQ(engine.cachedReport(AnalysisEngine::CacheKey::of(*job, MaterialProfile::pla()))->budgetStop, c.stop);
    }
}

// 33 layers make chunks [0, 32) and [32, 33). Finishing in reverse, the later chunk's risks
// and progress come first; progress still counts the layers examined so far.
TEST(AnalysisEngine, ReversedFinishingOrderStreamsChunkByChunkAndCountsLayersSoFar)
{
    // Layers 2 and 3 are neighbours inside the first chunk, while 31 and 32 are neighbours on
    // either side of the chunk border.
    auto detector = std::make_shared<LayerListDetector>(std::set<int>{2, 3, 31, 32});
    AnalysisEngine engine({detector},
                          {std::make_shared<FixedPrintDetector>(
                              std::vector<Risk>{printRisk(RiskKind::longLayer, 7), printRisk(RiskKind::longLayer, 8)})},
                          reversedOrder);
    Recorder recorder;
    engine.analyze(tower(33, "thirty-three.gcode"), MaterialProfile::pla(), recorder.callback());
    // The one-layer chunk comes first and counts as one layer examined, hence index 0; the other
    // 32 bring it to 32. Risks merge within a chunk before they are streamed, so layer 3 has no
    // entry of its own, but 31 and 32 come from different chunks and are streamed separately. The
    // two whole-print risks arrive as one.
    const std::vector<std::string> expected{"F32", "E0/33", "F2", "F31", "E32/33", "F7", "R"};
    EXPECT_EQ(recorder.trace, expected);

    std::vector<double> fractions;
    for (const auto& element : recorder.elements) {
        if (auto fraction = element.fraction()) {
            fractions.push_back(*fraction);
        }
    }
    // One of 33 layers, then all 33, then the finished report, which counts as 1.0. Found risks
    // carry no fraction and drop out.
    EXPECT_EQ(fractions, (std::vector<double>{1.0 / 33.0, 1.0, 1.0}));

    // The report merges across the chunk border: 2–3, 31–32 and the whole-print 7–8.
    const auto& report = recorder.report();
    std::vector<std::pair<RiskKind, LayerRange>> risks;
    for (const auto& risk : report.risks) {
        risks.emplace_back(risk.kind, risk.layerRange);
    }
    const std::vector<std::pair<RiskKind, LayerRange>> expectedRisks{
        {RiskKind::overhang, {2, 3}}, {RiskKind::overhang, {31, 32}}, {RiskKind::longLayer, {7, 8}}};
    EXPECT_EQ(risks, expectedRisks);
    // Scored after merging: the two overhang warnings together cost 10 and the single
    // informational risk costs 1, leaving 89.
    EXPECT_EQ(report.score, 100 - 10 - 1);
    // The merged risk on layers 31 to 32 takes its measure from layer 32, the larger, and its
    // source line from layer 31, where it begins: 100 + 31 = 131.
    EXPECT_EQ(report.risks[1].measure, 32.0);
    EXPECT_EQ(report.risks[1].sourceLine, 131);
}

TEST(AnalysisEngine, ReportIsTheSameWhateverTheThreadsAndTheFinishingOrder)
{
    const auto job = tower(200, "tower-200.gcode");
    // One thread gives the reference that the other schedules are measured against.
    AnalysisEngine sequential(AnalysisEngine::defaultDetectors(), AnalysisEngine::defaultPrintDetectors(),
                              AnalysisEngine::threadScheduler(1));
    const AnalysisReport reference = sequential.report(job, MaterialProfile::petg());
    // Without any risks the comparisons below would hold trivially.
    ASSERT_FALSE(reference.risks.empty());
    for (const int threads : {2, 8}) {
        SCOPED_TRACE(threads);
        // A new engine starts with an empty cache. Reusing the first one would return its stored
        // report and compare that with itself.
        AnalysisEngine engine(AnalysisEngine::defaultDetectors(), AnalysisEngine::defaultPrintDetectors(),
                              AnalysisEngine::threadScheduler(threads));
        const auto report = engine.report(job, MaterialProfile::petg());
        EXPECT_EQ(stripped(report.risks), stripped(reference.risks));
        EXPECT_EQ(report.score, reference.score);
        EXPECT_EQ(report.isDegraded, reference.isDegraded);
        // A different id confirms that this report comes from a run of its own.
        EXPECT_NE(report.id, reference.id);
    }
    AnalysisEngine reversed(AnalysisEngine::defaultDetectors(), AnalysisEngine::defaultPrintDetectors(), reversedOrder);
    const auto report = reversed.report(job, MaterialProfile::petg());
    EXPECT_EQ(stripped(report.risks), stripped(reference.risks));
    EXPECT_EQ(report.score, reference.score);

    // What the tower holds, merged over its layers.
    auto has = [&](RiskKind kind, int layer) {
        // Neighbouring layers are merged into ranges, so a layer is looked up inside a range, with
        // both ends included.
        return std::any_of(reference.risks.begin(), reference.risks.end(), [&](const Risk& r) {
            return r.kind == kind && r.layerRange.lower <= layer && layer <= r.layerRange.upper;
        });
    };
    EXPECT_TRUE(has(RiskKind::bridge, 40));
    EXPECT_TRUE(has(RiskKind::island, 50));
    EXPECT_TRUE(has(RiskKind::speedSpike, 60));
}

#ifdef __linux__
// Run by a thread below the interface (an analysis in the window), the chunks run below it too,
// on whichever threads take them.
TEST(AnalysisEngine, ChunksRunAtThePriorityOfTheThreadThatRunsTheAnalysis)
{
    // A higher nice value means a lower priority, so "below the interface" shows as a value
    // greater than this one.
    const int mine = test::niceOfThisThread();
    std::mutex mutex;
    std::set<int> nices;
    // All 64 tasks are copies of one closure and share the mutex and the set by reference.
    std::vector<AnalysisEngine::ChunkTask> tasks(64, [&] {
        const int nice = test::niceOfThisThread();
        {
            const std::lock_guard lock(mutex);
            nices.insert(nice);
        }
        // Long enough that the scheduler's helpers all come to take some.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2);
        while (std::chrono::steady_clock::now() < until) {
        }
    });
    // The priority is lowered on a thread made for this purpose, because it could not be raised
    // again and the remaining tests run on the current one.
    std::thread caller([&] {
        lowerCurrentThreadPriority();
        AnalysisEngine::threadScheduler(4)(tasks);
    });
    // After the join no task is running any more, so the set is read without the lock.
    caller.join();
    ASSERT_FALSE(nices.empty());
    // The set is ordered, so its first value belongs to the least lowered thread. If that one lies
    // above `mine`, every chunk ran lowered.
    EXPECT_GT(*nices.begin(), mine) << "a chunk ran at the interface's priority";
}

// Busy for a while on every layer, and records the nice value of the threads that examine them.
class NiceRecordingDetector final : public RiskDetector {
public:
    RiskKind kind() const override { return RiskKind::overhang; }
    bool isEnabled(const AnalysisContext&) const override { return true; }
    std::vector<Risk> examine(const LayerExamination&, const AnalysisContext&) const override
    {
        const int nice = test::niceOfThisThread();
        {
            // Released before the busy wait, so that the threads spin side by side instead of
            // queuing for the lock.
            const std::lock_guard lock(mutex_);
            nices_.insert(nice);
        }
        // Long enough that every thread that may help comes to take chunks.
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(300);
        while (std::chrono::steady_clock::now() < until) {
        }
        return {};
    }
    std::set<int> nices() const
    {
        const std::lock_guard lock(mutex_);
        return nices_;
    }

private:
    mutable std::mutex mutex_;
    mutable std::set<int> nices_;
};

// The nice values of the threads other than the caller that run some of a parallel loop on TBB's
// shared workers, as the window's own loops do.
std::set<int> niceOfTbbWorkers()
{
    // The calling thread takes part in the loop as well. It is left out so that an empty result
    // really means that no worker helped.
    const auto caller = std::this_thread::get_id();
    std::mutex mutex;
    std::set<int> nices;
    // A grain of 1 lets the loop be split into as many as 256 pieces, and the wait in each piece
    // leaves the workers time to join in.
    tbb::parallel_for(tbb::blocked_range<int>(0, 256, 1), [&](const tbb::blocked_range<int>&) {
        if (std::this_thread::get_id() != caller) {
            const std::lock_guard lock(mutex);
            nices.insert(test::niceOfThisThread());
        }
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(500);
        while (std::chrono::steady_clock::now() < until) {
        }
    });
    return nices;
}

// An analysis run below the interface runs below it, and leaves every thread that outlives it at the
// priority it had: TBB's workers, shared with the window's own parallel loops, and the window's thread.
// A lowered thread cannot be raised again without privileges, so nothing of the analysis may lower a
// thread it does not own.
TEST(AnalysisEngine, ALoweredAnalysisLeavesEveryOtherThreadAtItsPriority)
{
    // With one processor oneTBB starts no worker: the window's loops run on its own thread, and no
    // worker's priority is there to check.
    if (tbb::info::default_concurrency() < 2)
        GTEST_SKIP() << "one processor: oneTBB has no worker thread";
    const int mine = test::niceOfThisThread();
    // Must come before the analysis. On Linux a new thread starts with the nice value of the
    // thread that creates it, so workers first started from the lowered caller would be low from
    // birth and the later comparison would mean nothing.
    ASSERT_FALSE(niceOfTbbWorkers().empty()) << "TBB's workers are started, as in the application";
    auto detector = std::make_shared<NiceRecordingDetector>();
    // No scheduler is passed, so the one checked here is the engine's default.
    AnalysisEngine engine({detector}, AnalysisEngine::defaultPrintDetectors());
    // The 640 layers make 20 chunks, enough work to draw in helper threads. The caller is joined
    // before the check, so its own lowered value is not among the threads listed afterwards.
    std::thread caller([&] {
        lowerCurrentThreadPriority();
        (void)engine.report(tower(640, "lowered.gcode"), MaterialProfile::pla());
    });
    caller.join();

    const auto nices = detector->nices();
    ASSERT_FALSE(nices.empty());
    EXPECT_GT(*nices.begin(), mine) << "a layer was examined at the interface's priority";
    // Lists the threads still alive after the analysis, so a helper that was lowered and then kept
    // would be found here even if the next loop never used it.
    for (const auto& [thread, nice] : test::niceOfEveryThread()) {
        EXPECT_EQ(nice, mine) << "thread " << thread << " stayed lowered after the analysis";
    }
    // The same kind of loop runs again after the analysis, to look at the workers that the
    // window's own loops would get.
    for (const int nice : niceOfTbbWorkers()) {
        EXPECT_EQ(nice, mine) << "the window's parallel loop ran on a lowered worker";
    }
}
#endif

TEST(AnalysisEngine, ParallelProgressRisesToTheLastLayerOncePerChunk)
{
    const int layerCount = 200; // chunks of 32, 32, 32, 32, 32, 32 and 8
    // Layers 63 and 64 lie on either side of a chunk border; 0 and 150 stand alone.
    auto detector = std::make_shared<LayerListDetector>(std::set<int>{0, 63, 64, 150});
    AnalysisEngine engine({detector}, {}, AnalysisEngine::threadScheduler(8));
    Recorder recorder;
    engine.analyze(tower(layerCount, "progress.gcode"), MaterialProfile::pla(), recorder.callback());
    const auto indices = recorder.examinedIndices();
    // One element per chunk: six chunks of 32 make 192 layers, and the last 8 make the seventh.
    ASSERT_EQ(indices.size(), 7u);
    EXPECT_TRUE(std::is_sorted(indices.begin(), indices.end(), std::less_equal<>{}) &&
                std::adjacent_find(indices.begin(), indices.end()) == indices.end());
    EXPECT_EQ(indices.back(), layerCount - 1);
    // If the chunk of 8 finishes second, for example, 40 layers are done and the index is 39: 40
    // is no multiple of 32, but 40 − 8 is.
    for (const int index : indices) {
        // Layers examined so far are a sum of whole chunks: a multiple of 32, or one with the last 8.
        EXPECT_TRUE((index + 1) % 32 == 0 || (index + 1 - 8) % 32 == 0) << index;
    }
    EXPECT_EQ(recorder.trace.back(), "R");
    EXPECT_EQ(std::count(recorder.trace.begin(), recorder.trace.end(), "R"), 1);
    EXPECT_EQ(detector->seen().size(), std::size_t(layerCount));
    // Four layers were reported but 63 and 64 merge across their border, which leaves 0, 63 to 64,
    // and 150.
    EXPECT_EQ(recorder.report().risks.size(), 3u);
}

TEST(AnalysisEngine, DetectorsAreShownTheContextAndTheLayerBelow)
{
    struct Case {
        std::string name;
        std::shared_ptr<const PrintJob> job;
        double layerHeight;
        bool degraded;
    };
    // The shared job is const, so its contents are copied into one that can be changed.
    auto untyped = std::make_shared<PrintJob>(*tower(40, "untyped.gcode"));
    for (auto& layer : untyped->layers) {
        std::vector<Segment> segments(layer.segments.begin(), layer.segments.end());
        for (auto& s : segments) {
            // Travels keep their kind and every other segment loses its own, so the job still
            // extrudes but nothing says what the extrusion is for.
            s.kind = s.kind == SegmentKind::travel ? SegmentKind::travel : SegmentKind::unknown;
        }
        // Segments are copied out, changed and put back as a new list, rather than changed in
        // place.
        layer.segments = SegmentList(std::move(segments));
    }
    // Starts from the untyped job, so the one segment changed below is the only typed extrusion in
    // all 40 layers. It sits on layer 37, near the end, so a look at the first layers alone would
    // miss it.
    auto oneWall = std::make_shared<PrintJob>(*untyped);
    oneWall->source = "one-wall.gcode";
    {
        std::vector<Segment> segments(oneWall->layers[37].segments.begin(), oneWall->layers[37].segments.end());
        segments[1].kind = SegmentKind::perimeterOuter;
        oneWall->layers[37].segments = SegmentList(std::move(segments));
    }
    auto travelExtrusion = std::make_shared<PrintJob>(*untyped);
    travelExtrusion->source = "travel-extrusion.gcode";
    {
        std::vector<Segment> segments(travelExtrusion->layers[3].segments.begin(),
                                      travelExtrusion->layers[3].segments.end());
        // The other side of the rule: extrusion on a travel move does not make the job typed, so
        // this one stays degraded.
        segments[0].extrusion = 1.0f; // extruding travel does not count as typed extrusion
        travelExtrusion->layers[3].segments = SegmentList(std::move(segments));
    }
    const std::vector<Case> cases{
        {"typed tower", tower(40, "typed.gcode"), 0.2, false},
        {"no layer height", tower(40, "no-height.gcode", false), 0.2, false},
        {"only unknown extrusion", untyped, 0.2, true},
        {"one extruding wall", oneWall, 0.2, false},
        {"extruding travel", travelExtrusion, 0.2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto detector = std::make_shared<LayerListDetector>(std::set<int>{});
        AnalysisEngine engine({detector}, {});
        const auto report = engine.report(c.job, MaterialProfile::abs());
        EXPECT_EQ(report.isDegraded, c.degraded);
        EXPECT_EQ(AnalysisEngine::containsExtrusion(*c.job), !c.degraded);
        const auto contexts = detector->contexts();
        // The 40 layers fall into two chunks, yet whether the detector is enabled is settled once
        // for the whole run.
        ASSERT_EQ(contexts.size(), 1u); // asked once per run
        AnalysisContext expected{MaterialProfile::abs(), 40, c.layerHeight, c.degraded};
        // Taken from the engine's own function, so this checks that the value reaches the
        // detector, not how it is found.
        expected.firstTypedExtrusion = AnalysisEngine::firstTypedExtrusion(*c.job);
        EXPECT_EQ(contexts[0], expected);
        const auto seen = detector->seen();
        ASSERT_EQ(seen.size(), 40u);
        for (const auto& s : seen) {
            // Only layer 0 has nothing below it. Layer 32 is the first of the second chunk and
            // must still be shown layer 31, although another chunk examines that one.
            EXPECT_EQ(s.hasPrevious, s.index > 0) << s.index;
            EXPECT_EQ(s.hasBase, s.index > 0) << s.index;
        }
    }
}

TEST(AnalysisEngine, ACachedKeyYieldsOnlyTheStoredReport)
{
    auto detector = std::make_shared<LayerListDetector>(std::set<int>{5});
    AnalysisEngine engine({detector}, {});
    const auto job = tower(40, "cached.gcode");
    Recorder first;
    engine.analyze(job, MaterialProfile::pla(), first.callback());
    ASSERT_EQ(first.trace.back(), "R");
    ASSERT_EQ(engine.cachedKeys().size(), 1u);
    // The number of layers shown in the first run. It must not grow in the second, which would
    // mean that the cached job was examined again.
    const auto calls = detector->seen().size();

    Recorder second;
    engine.analyze(job, MaterialProfile::pla(), second.callback());
    EXPECT_EQ(second.trace, std::vector<std::string>{"R"});
    // Each full run makes a new id, so an equal one shows that the stored report itself was
    // returned.
    EXPECT_EQ(second.report().id, first.report().id);
    EXPECT_EQ(second.report().duration, first.report().duration);
    EXPECT_EQ(second.report().risks, first.report().risks);
    EXPECT_EQ(detector->seen().size(), calls);

    EXPECT_EQ(engine.report(job, MaterialProfile::pla()).id, first.report().id);
    std::stop_source stop;
    stop.request_stop();
    // A stop requested beforehand wins even when the report lies ready in the cache.
    EXPECT_THROW(engine.report(job, MaterialProfile::pla(), stop.get_token()), Cancelled);

    // Another profile is another key.
    Recorder other;
    engine.analyze(job, MaterialProfile::petg(), other.callback());
    // More than one element means that layers were examined, since a report from the cache arrives
    // alone.
    EXPECT_GT(other.trace.size(), 1u);
    EXPECT_EQ(engine.cachedKeys().size(), 2u);
}

TEST(AnalysisEngine, CancellingMidwayDeliversNothingMoreAndCachesNothing)
{
    struct Case {
        std::string name;
        AnalysisEngine::ChunkScheduler scheduler;
    };
    // With eight threads other chunks may already be done when the stop is requested, and their
    // results must be held back. The other two schedulers check that chunks still waiting deliver
    // nothing either.
    const std::vector<Case> cases{
        {"8 threads", AnalysisEngine::threadScheduler(8)},
        {"1 thread", AnalysisEngine::threadScheduler(1)},
        {"reversed", reversedOrder},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AnalysisEngine engine(AnalysisEngine::defaultDetectors(), AnalysisEngine::defaultPrintDetectors(), c.scheduler);
        const auto job = tower(200, "cancelled.gcode");
        std::stop_source stop;
        std::size_t deliveredAtStop = 0;
        Recorder recorder;
        auto record = recorder.callback();
        EXPECT_THROW(engine.analyze(
                         job, MaterialProfile::pla(),
                         [&](const AnalysisProgress& progress) {
                             // Checked on every element before it is recorded, so a delivery after
                             // the stop fails at the element that came too late.
                             EXPECT_FALSE(stop.stop_requested());
                             record(progress);
                             if (std::holds_alternative<AnalysisProgress::Examined>(progress.value)) {
                                 stop.request_stop();
                                 // Taken after the element is recorded, so the examined element
                                 // that triggers the stop is included in the count.
                                 deliveredAtStop = recorder.elements.size();
                             }
                         },
                         stop.get_token()),
                     Cancelled);
        EXPECT_EQ(recorder.elements.size(), deliveredAtStop);
        EXPECT_EQ(recorder.examinedIndices().size(), 1u);
        EXPECT_TRUE(engine.cachedKeys().empty());

        // The next run for the same key runs in full.
        Recorder again;
        engine.analyze(job, MaterialProfile::pla(), again.callback());
        // All seven chunks of the 200 layers run again, so the cancelled run left nothing behind
        // that shortens or blocks this one.
        EXPECT_EQ(again.examinedIndices().size(), 7u);
        EXPECT_EQ(engine.cachedKeys().size(), 1u);
    }
}

TEST(AnalysisEngine, CancellingDuringWholePrintDetectorsCachesNothing)
{
    std::stop_source stop;
    auto second = std::make_shared<FixedPrintDetector>(std::vector<Risk>{printRisk(RiskKind::speedDrop, 1)});
    // The first whole-print detector requests the stop from its hook and still returns a risk.
    // Neither that risk nor the second detector's may be delivered.
    AnalysisEngine engine({std::make_shared<LayerListDetector>(std::set<int>{1})},
                          {std::make_shared<FixedPrintDetector>(std::vector<Risk>{printRisk(RiskKind::longLayer, 3)},
                                                                [&] { stop.request_stop(); }),
                           second},
                          inOrder);
    Recorder recorder;
    EXPECT_THROW(
        engine.analyze(tower(40, "print-cancel.gcode"), MaterialProfile::pla(), recorder.callback(), stop.get_token()),
        Cancelled);
    // The chunks' elements came; nothing of the whole-print detectors and no report.
    EXPECT_EQ(recorder.trace, (std::vector<std::string>{"F1", "E31/40", "E39/40"}));
    EXPECT_TRUE(engine.cachedKeys().empty());
}

TEST(AnalysisEngine, TwoRunsForOneKeyAtOnceBothFinish)
{
    for (const int threads : {1, 8}) {
        SCOPED_TRACE(threads);
        AnalysisEngine engine(AnalysisEngine::defaultDetectors(), AnalysisEngine::defaultPrintDetectors(),
                              AnalysisEngine::threadScheduler(threads));
        const auto job = tower(200, "concurrent.gcode");
        // Both threads wait here for each other, so that the two runs overlap as far as possible.
        std::latch start(2);
        // Each run writes only to its own slot, so the two threads need no lock between them.
        std::optional<AnalysisReport> reports[2];
        int examined[2] = {0, 0};
        {
            // The inner scope ends the threads: a `std::jthread` joins when destroyed, so both
            // runs are over before the reports are read.
            std::jthread runs[2];
            for (int i = 0; i < 2; ++i) {
                runs[i] = std::jthread([&, i] {
                    start.arrive_and_wait();
                    engine.analyze(job, MaterialProfile::pla(), [&, i](const AnalysisProgress& progress) {
                        if (std::holds_alternative<AnalysisProgress::Examined>(progress.value)) {
                            ++examined[i];
                        } else if (const auto* f = std::get_if<AnalysisProgress::Finished>(&progress.value)) {
                            reports[i] = f->report;
                        }
                    });
                });
            }
        }
        ASSERT_TRUE(reports[0] && reports[1]);
        EXPECT_EQ(stripped(reports[0]->risks), stripped(reports[1]->risks));
        EXPECT_FALSE(reports[0]->risks.empty());
        const auto keys = engine.cachedKeys();
        // Both runs store under the same key, so the cache ends up with one entry, not two.
        ASSERT_EQ(keys.size(), 1u);
        const auto cachedId = engine.cachedReport(keys[0])->id;
        EXPECT_TRUE(cachedId == reports[0]->id || cachedId == reports[1]->id);
        // Both ran in full, unless one started after the other had finished and was served
        // from the cache.
        for (int i = 0; i < 2; ++i) {
            // Seven progress elements mean a full run over 200 layers. None is accepted only
            // together with the cached id, which shows that the report came from the cache.
            EXPECT_TRUE(examined[i] == 7 || (examined[i] == 0 && reports[i]->id == cachedId)) << examined[i];
        }
    }
}

// Chunks share the scheduler's threads: never more threads than asked, whatever the chunk count.
TEST(AnalysisEngine, ThreadSchedulerRunsChunksOnBoundedThreads)
{
    for (const int threads : {1, 3}) {
        SCOPED_TRACE(threads);
        std::mutex mutex;
        std::set<std::thread::id> seen;
        int chunks = 0;
        auto scheduler = AnalysisEngine::threadScheduler(threads);
        // Stands between the engine and the real scheduler, wrapping each chunk to note the thread
        // that runs it.
        auto recording = [&](std::span<const AnalysisEngine::ChunkTask> tasks) {
            std::vector<AnalysisEngine::ChunkTask> wrapped;
            for (const auto& task : tasks) {
                // The task is captured by copy, while the mutex and the counters are shared by
                // reference.
                wrapped.push_back([&, task] {
                    {
                        std::lock_guard lock(mutex);
                        seen.insert(std::this_thread::get_id());
                        ++chunks;
                    }
                    task();
                });
            }
            // `wrapped` is local, so this relies on the scheduler having run every task by the
            // time it returns.
            scheduler(wrapped);
        };
        AnalysisEngine engine(AnalysisEngine::defaultDetectors(), {}, recording);
        (void)engine.report(tower(200, "bounded.gcode"), MaterialProfile::pla());
        EXPECT_EQ(chunks, 7);
        EXPECT_GE(seen.size(), 1u);
        // Only an upper bound holds: a fast thread may take several chunks, and a helper may come
        // too late to get any.
        EXPECT_LE(seen.size(), std::size_t(threads));
        if (threads == 1) {
            // With a single thread no helper is used, and the chunks run on the thread that asked
            // for the report.
            EXPECT_EQ(*seen.begin(), std::this_thread::get_id());
        }
    }
}
