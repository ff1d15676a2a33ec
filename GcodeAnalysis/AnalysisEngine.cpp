/*
 * Runs a print job through per-layer detectors in parallel chunks, then through whole-print
 * detectors, and caches the resulting report. analyze first looks up a key made from job and
 * profile. On a miss it builds a shared run state, and tasks push raw risks into a mutex-guarded
 * list that the calling thread drains and streams. All raw risks are consolidated once more for
 * the report, which is stored before it is delivered. A requested stop makes chunks return
 * quietly, and the calling thread turns that into Cancelled.
 */
#include "GcodeAnalysis/AnalysisEngine.h"

#include "GcodeAnalysis/BridgeDetector.h"
#include "GcodeAnalysis/ChunkThreads.h"
#include "GcodeAnalysis/FirstLayerDetector.h"
#include "GcodeAnalysis/FlowDetector.h"
#include "GcodeAnalysis/IslandDetector.h"
#include "GcodeAnalysis/LayerFootprints.h"
#include "GcodeAnalysis/LayerGrid.h"
#include "GcodeAnalysis/LayerSupport.h"
#include "GcodeAnalysis/LayerTimeDetector.h"
#include "GcodeAnalysis/OverhangDetector.h"
#include "GcodeAnalysis/RiskConsolidation.h"
#include "GcodeAnalysis/SeamDetector.h"
#include "GcodeAnalysis/SpeedSpikeDetector.h"
#include "GcodeAnalysis/StatisticalDetector.h"
#include "GcodeAnalysis/ThinWallDetector.h"
#include "GcodeCore/Cancelled.h"
#include "GcodeCore/HashCombine.h"
#include "GcodeCore/SpiralTurns.h"
#include "GcodeCore/ThreadPriority.h"

#include <tbb/info.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <cassert>
#include <chrono>
#include <iterator>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

namespace stratavue {

namespace {

// Halving the cell side makes about four times as many cells per layer, so the cell budget pays
// for about a quarter of the layers.
constexpr float gridResolution = 0.1f; // mm
constexpr float gridMargin = 1.0f;     // mm

// Layers [lower, upper) of one finished chunk, with their risks as the detectors gave them, not
// yet consolidated.
struct ChunkResult {
    int lower = 0;
    int upper = 0;
    std::vector<Risk> risks;
};

// Everything the chunk tasks of one run share, kept alive by each task.
struct RunState {
    std::shared_ptr<const PrintJob> job;
    AnalysisContext context;
    AnalysisEngine::DetectorList enabled;
    LayerGrid grid;
    std::stop_token stop;
    // Tasks compare their own thread with this one to decide whether they may drain results.
    std::thread::id caller;

    std::mutex mutex;                  // guards finished
    std::vector<ChunkResult> finished; // results not yet consumed, in finishing order
};

// The consumer side of a run: only ever touched on the calling thread.
class RunConsumer {
public:
    RunConsumer(const AnalysisProgressCallback& onProgress, std::stop_token stop, int layerCount)
        : onProgress_(onProgress), stop_(std::move(stop)), layerCount_(layerCount)
    {}

    // Delivers one element, or throws Cancelled once stop has been requested.
    void deliver(AnalysisProgress progress)
    {
        // Checked before each element, so a callback that requests a stop gets no further element
        // from here.
        if (stop_.stop_requested()) {
            throw Cancelled();
        }
        if (onProgress_) {
            onProgress_(progress);
        }
    }

    // Consolidates just this batch for streaming. The report consolidates the raw risks of all
    // batches together, so its list can differ from what was streamed.
    void deliverFound(std::vector<Risk> raw)
    {
        for (auto& risk : consolidateRisks(std::move(raw))) {
            deliver(AnalysisProgress{AnalysisProgress::Found{std::move(risk)}});
        }
    }

    // Consumes the chunk results finished so far, in finishing order. Re-entry (a callback
    // that waits on parallel work may pick up another chunk on this thread) is a no-op.
    void drain(RunState& run)
    {
        if (draining_) {
            return;
        }
        draining_ = true;
        // Clears the flag on the way out even when a delivery throws.
        struct Reset {
            bool& flag;
            ~Reset() { flag = false; }
        } reset{draining_};
        // Goes round again after consuming, since other threads may have added results meanwhile;
        // ends once a swap comes back empty.
        for (;;) {
            std::vector<ChunkResult> ready;
            {
                std::lock_guard lock(run.mutex);
                // Swapping keeps the lock short: the callbacks run after it is released, and other
                // threads can push results while they do.
                ready.swap(run.finished);
            }
            if (ready.empty()) {
                return;
            }
            for (auto& chunk : ready) {
                consume(std::move(chunk));
            }
        }
    }

    int examinedLayers() const { return examined_; }
    std::vector<Risk>& rawRisks() { return raw_; }

private:
    void consume(ChunkResult chunk)
    {
        // Copied rather than moved, because the same risks are handed to deliverFound on the next
        // line.
        raw_.insert(raw_.end(), chunk.risks.begin(), chunk.risks.end());
        deliverFound(std::move(chunk.risks));
        // Progress counts the layers examined so far, whatever order the chunks finish in,
        // so the fraction a consumer derives from it is true.
        examined_ += chunk.upper - chunk.lower;
        // The index is the count less one, because AnalysisProgress::fraction adds one back: 32 of
        // 100 layers examined gives index 31 and a fraction of 0.32.
        deliver(AnalysisProgress{AnalysisProgress::Examined{examined_ - 1, layerCount_}});
    }

    // Held by reference, so the callback must outlive the consumer; analyze keeps the consumer as
    // a local for that reason to hold.
    const AnalysisProgressCallback& onProgress_;
    std::stop_token stop_;
    int layerCount_ = 0;
    int examined_ = 0;
    bool draining_ = false;
    std::vector<Risk> raw_;
};

// Runs work on the calling thread, with no TBB worker helping its parallel loops when the thread is
// lowered.
template <typename Work>
decltype(auto) onCallerAlone(Work&& work)
{
    if (!currentThreadPriorityLowered()) {
        return std::forward<Work>(work)();
    }
    // TBB's workers are shared with the window's own parallel loops and keep the priority they run
    // at: a lowered analysis lets none of them in, its parallel loops running on the caller alone.
    tbb::task_arena callerOnly(1, 1);
    // The arena has a single slot and reserves it for the calling thread, so work runs here and
    // its result is passed back.
    return callerOnly.execute(std::forward<Work>(work));
}

// Uses the error_code overload, so a missing or unreadable file gives no value instead of an
// exception.
std::optional<std::uintmax_t> fileSize(const std::filesystem::path& path)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error) {
        return std::nullopt;
    }
    return size;
}

// Fails the same way as fileSize: no value, no exception.
std::optional<std::filesystem::file_time_type> modificationTime(const std::filesystem::path& path)
{
    std::error_code error;
    const auto time = std::filesystem::last_write_time(path, error);
    if (error) {
        return std::nullopt;
    }
    return time;
}

} // namespace

AnalysisEngine::CacheKey AnalysisEngine::CacheKey::of(const PrintJob& job, const MaterialProfile& profile)
{
    CacheKey key;
    key.source = job.source;
    key.profile = profile;
    key.layerCount = int(job.layers.size());
    key.duration = job.estimatedDuration;
    key.segmentCount = job.segmentCount();
    key.declared = job.declaredLimits;
    key.filamentDiameter = job.filament.diameter;
    // A job without a source file leaves size and time unset, and the key then rests on the
    // remaining fields.
    if (!job.source.empty()) {
        key.sourceSize = fileSize(job.source);
        key.sourceModified = modificationTime(job.source);
    }
    return key;
}

// The cache member needs a hasher inside the engine class, while std::hash for the nested key can
// only be specialised after that class is complete. This type bridges the two.
std::size_t AnalysisEngine::KeyHash::operator()(const CacheKey& key) const noexcept
{
    return std::hash<CacheKey>{}(key);
}

} // namespace stratavue

std::size_t std::hash<stratavue::AnalysisEngine::CacheKey>::operator()(
    const stratavue::AnalysisEngine::CacheKey& key) const noexcept
{
    using namespace stratavue;
    // Equal keys must give equal hashes, so nothing may be mixed in here that CacheKey's
    // comparison ignores. Collisions are harmless, as the map still compares the keys.
    std::size_t seed = 0;
    hashCombine(seed, key.source.native());
    hashCombine(seed, key.profile);
    hashCombine(seed, key.layerCount);
    hashCombine(seed, hashableNumber(key.duration.count()));
    hashCombine(seed, key.segmentCount);
    // A missing size hashes like an empty file's; the comparison of the optionals still tells them
    // apart.
    hashCombine(seed, key.sourceSize.value_or(0));
    hashCombine(seed, key.sourceModified ? key.sourceModified->time_since_epoch().count() : 0);
    for (const auto& limit : {key.declared.outerWallSpeed, key.declared.maxVolumetricSpeed, key.declared.minLayerTime,
                              key.declared.supportContactDistance}) {
        // An absent limit is hashed as -1 so that it still takes its place in the sequence.
        hashCombine(seed, limit ? hashableNumber(*limit) : hashableNumber(-1.0));
    }
    hashCombine(seed, hashableNumber(key.filamentDiameter));
    return seed;
}

namespace stratavue {

// An empty scheduler is replaced here, so analyze can call scheduler_ without testing it.
AnalysisEngine::AnalysisEngine(DetectorList detectors, PrintDetectorList printDetectors, ChunkScheduler scheduler,
                               std::int64_t examinedCellBudget)
    : detectors_(std::move(detectors)), printDetectors_(std::move(printDetectors)),
      scheduler_(scheduler ? std::move(scheduler) : threadScheduler()), examinedCellBudget_(examinedCellBudget)
{}

const AnalysisEngine::DetectorList& AnalysisEngine::defaultDetectors()
{
    // Built once, on first use, and shared by the engines that take the defaults, so one
    // detector's examine can run on several threads at a time.
    static const DetectorList detectors{
        std::make_shared<OverhangDetector>(),   std::make_shared<BridgeDetector>(),
        std::make_shared<IslandDetector>(),     std::make_shared<LayerTimeDetector>(),
        std::make_shared<ThinWallDetector>(),   std::make_shared<SeamDetector>(),
        std::make_shared<SpeedSpikeDetector>(), std::make_shared<FlowDetector>(),
        std::make_shared<FirstLayerDetector>(),
    };
    return detectors;
}

const AnalysisEngine::PrintDetectorList& AnalysisEngine::defaultPrintDetectors()
{
    static const PrintDetectorList detectors{std::make_shared<StatisticalDetector>(PrintAnalysis::Options{})};
    return detectors;
}

LayerGrid AnalysisEngine::gridFor(const PrintJob& job)
{
    const BoundingBox& bounds = job.bounds;
    // One grid in x and y serves all layers, so a cell means the same spot of the bed at any
    // height.
    return LayerGrid::covering({bounds.min.x, bounds.min.y}, {bounds.max.x, bounds.max.y}, gridResolution, gridMargin);
}

int AnalysisEngine::layersWithinBudget(int layerCount, const LayerGrid& grid, std::int64_t cellBudget)
{
    // Multiplied in 64 bits to avoid overflowing int, and kept at 1 or more so an empty grid
    // cannot cause a division by zero.
    const std::int64_t cellsPerLayer = std::max<std::int64_t>(1, std::int64_t(grid.width) * std::int64_t(grid.height));
    // A grid of 2000 by 2000 cells costs 4,000,000 per layer, so a budget of 64,000,000,000 pays
    // for 16,000 layers; a job of 20,000 stops there and one of 500 is examined whole.
    const std::int64_t affordable = std::max<std::int64_t>(1, cellBudget / cellsPerLayer);
    return int(std::min<std::int64_t>(layerCount, affordable));
}

AnalysisContext AnalysisEngine::contextFor(const PrintJob& job, const MaterialProfile& profile)
{
    // Filled by position: the order must match the first five fields of AnalysisContext.
    AnalysisContext context{profile, int(job.layers.size()), job.layerHeight.value_or(0.2), !containsExtrusion(job),
                            hasNominalTimes(job)};
    context.declared = job.declaredLimits;
    context.filamentDiameter = job.filament.diameter;
    // The cut into layers does not follow a spiral's turns: what holds a point up is the path one
    // turn earlier, not the layer before.
    if (const auto rise = SpiralTurns::rise(job.layers)) {
        // A spiral rising 0.2 mm per turn with 0.2 mm layers gets a reach of 0.4 mm. For other
        // jobs the reach stays zero unless a gap is declared below.
        context.supportReach = *rise + context.layerHeight;
    }
    if (const auto gap = job.declaredLimits.supportContactDistance) {
        // A part's lowest layer over a support lies its own thickness and the declared gap above
        // the support's top.
        context.supportReach = std::max(context.supportReach, *gap + context.layerHeight);
    }
    context.firstTypedExtrusion = firstTypedExtrusion(job);
    context.isSpiralVase = job.isSpiralVase;
    return context;
}

SegmentRef AnalysisEngine::firstTypedExtrusion(const PrintJob& job)
{
    for (std::size_t layer = 0; layer < job.layers.size(); ++layer) {
        const auto segments = job.layers[layer].segments.span();
        for (std::size_t i = 0; i < segments.size(); ++i) {
            const Segment& segment = segments[i];
            // The same test as in containsExtrusion; the two must stay in step, so that a job
            // marked degraded is also one with no typed extrusion found here.
            if (segment.kind != SegmentKind::travel && segment.kind != SegmentKind::unknown &&
                segment.extrusion > 0.0f) {
                return SegmentRef(std::int64_t(layer), std::int64_t(i));
            }
        }
    }
    // Equal to the reference of a job whose very first segment is a typed extrusion. Both are
    // harmless to isStartCode, as no segment comes before {0, 0}.
    return {};
}

AnalysisEngine::DetectorList AnalysisEngine::enabledDetectors(const DetectorList& detectors,
                                                              const AnalysisContext& context)
{
    DetectorList enabled;
    // Copies the shared pointers, so the run's list keeps its detectors alive by itself.
    std::ranges::copy_if(detectors, std::back_inserter(enabled),
                         [&](const auto& detector) { return detector->isEnabled(context); });
    return enabled;
}

std::optional<std::vector<Risk>> AnalysisEngine::examineLayers(const PrintJob& job, const LayerGrid& grid,
                                                               const AnalysisContext& context,
                                                               const DetectorList& detectors, int first, int last,
                                                               std::stop_token stop,
                                                               const std::function<void()>& afterLayer)
{
    const std::span<const Layer> layers = job.layers;
    std::vector<Risk> risks;
    // Local to this call: a chunk takes no state from another chunk, which is what lets chunks run
    // in any order.
    LayerSupport support(layers, grid, context.layerHeight, context.supportReach);
    for (int i = first; i < last; ++i) {
        if (stop.stop_requested()) {
            // Drops the risks found so far; a half-examined chunk is never reported.
            return std::nullopt;
        }
        const Layer& layer = layers[std::size_t(i)];
        LayerFootprints footprints(layer, grid);
        // The layer before is looked up only when this one is off the bed, so standsOnBed has to
        // be true for layer 0, where i - 1 would be out of range.
        const bool onBed = LayerSupport::standsOnBed(layers, std::size_t(i), context.layerHeight);
        const LayerExamination examination{i,
                                           layer,
                                           job.duration(i),
                                           onBed ? nullptr : &layers[std::size_t(i - 1)],
                                           footprints.structure,
                                           support.base(i),
                                           grid,
                                           onBed,
                                           layers};
        for (const auto& detector : detectors) {
            auto found = detector->examine(examination, context);
            risks.insert(risks.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
        }
        // Comes after base(i) and the detectors. The footprint is moved away here, so
        // footprints.supporting must not be read afterwards.
        support.keep(i, std::move(footprints.supporting));
        if (afterLayer) {
            afterLayer();
        }
    }
    return risks;
}

AnalysisEngine::ChunkScheduler AnalysisEngine::threadScheduler(int threadCount)
{
    // Made once and captured, so repeated calls of the returned scheduler go through the same
    // ChunkThreads.
    const ChunkThreads threads(threadCount >= 1 ? threadCount : tbb::info::default_concurrency());
    return [threads](std::span<const ChunkTask> tasks) { threads.run(tasks); };
}

bool AnalysisEngine::containsExtrusion(const PrintJob& job)
{
    for (const Layer& layer : job.layers) {
        for (const Segment& segment : layer.segments) {
            if (segment.kind != SegmentKind::travel && segment.kind != SegmentKind::unknown &&
                segment.extrusion > 0.0f) {
                return true;
            }
        }
    }
    return false;
}

bool AnalysisEngine::hasNominalTimes(const PrintJob& job)
{
    // A model cut by the application: no slicer, and no move read from a line of G-code or
    // depositing filament. Every move of a G-code file carries its source line.
    if (job.slicer || job.layers.empty()) {
        return false;
    }
    // Layers without any segment prove nothing, so a job made of such layers does not count as
    // having nominal times.
    bool anyMove = false;
    for (const Layer& layer : job.layers) {
        for (const Segment& segment : layer.segments) {
            if (segment.sourceLine > 0 || segment.extrusion > 0.0f) {
                return false;
            }
            anyMove = true;
        }
    }
    return anyMove;
}

void AnalysisEngine::analyze(std::shared_ptr<const PrintJob> job, const MaterialProfile& profile,
                             const AnalysisProgressCallback& onProgress, std::stop_token stop)
{
    assert(job);
    // Taken before the run: if the source file changes meanwhile, the report stays under the old
    // size and time, and a later lookup misses it.
    const CacheKey key = CacheKey::of(*job, profile);
    if (auto cached = cachedReport(key)) {
        if (stop.stop_requested()) {
            throw Cancelled();
        }
        if (onProgress) {
            onProgress(AnalysisProgress{AnalysisProgress::Finished{std::move(*cached)}});
        }
        return;
    }

    const auto start = std::chrono::steady_clock::now();
    const int layerCount = int(job->layers.size());
    // Shared with the tasks, which each hold a reference to it through their capture.
    auto run = std::make_shared<RunState>();
    run->job = job;
    run->context = contextFor(*job, profile);
    run->enabled = enabledDetectors(detectors_, run->context);
    run->stop = stop;
    run->caller = std::this_thread::get_id();

    // With no layer detector enabled, the chunks still run if there are print detectors, and so
    // still report progress.
    const bool examines = layerCount > 0 && (!run->enabled.empty() || !printDetectors_.empty());
    if (examines) {
        run->grid = gridFor(*job);
    }
    // The layers examined one by one: the first ones, as many as the budget pays for.
    const int examinedCount = examines ? layersWithinBudget(layerCount, run->grid, examinedCellBudget_) : layerCount;
    // Given the examined count rather than the job's layer count, so the fraction reaches 1 even
    // when the budget cuts the run short.
    RunConsumer consumer(onProgress, stop, examinedCount);
    if (examines) {
        std::vector<ChunkTask> tasks;
        // Rounds up: 70 layers give (70 + 31) / 32 = 3 chunks, covering 0 to 32, 32 to 64 and 64
        // to 70.
        tasks.reserve(std::size_t((examinedCount + chunkLayerCount - 1) / chunkLayerCount));
        for (int lower = 0; lower < examinedCount; lower += chunkLayerCount) {
            const int upper = std::min(lower + chunkLayerCount, examinedCount);
            // The consumer is captured by reference, so the scheduler must not leave a task
            // running once it has returned.
            tasks.emplace_back([run, lower, upper, &consumer] {
                // Elements are delivered on the calling thread only: between the layers it
                // examines itself, after each chunk it finishes, and after the scheduler returns.
                const bool onCaller = std::this_thread::get_id() == run->caller;
                auto risks =
                    examineLayers(*run->job, run->grid, run->context, run->enabled, lower, upper, run->stop, [&] {
                        if (onCaller) {
                            consumer.drain(*run);
                        }
                    });
                if (!risks) {
                    // A stopped chunk leaves no result and throws nothing; the check after the
                    // scheduler raises Cancelled.
                    return;
                }
                {
                    // The scope releases the mutex before drain, which locks it again and would
                    // otherwise deadlock.
                    std::lock_guard lock(run->mutex);
                    run->finished.push_back(ChunkResult{lower, upper, std::move(*risks)});
                }
                if (onCaller) {
                    consumer.drain(*run);
                }
            });
        }
        scheduler_(tasks);
        // Picks up chunks that other threads finished after the calling thread last drained.
        consumer.drain(*run);
        // Must come before the assertion, since stopped chunks leave the examined count short.
        if (stop.stop_requested()) {
            throw Cancelled();
        }
        assert(consumer.examinedLayers() == examinedCount);

        for (const auto& detector : printDetectors_) {
            if (stop.stop_requested()) {
                throw Cancelled();
            }
            // Gets the whole job, including layers beyond the cell budget.
            auto risks = onCallerAlone([&] { return detector->examine(*job, run->context); });
            consumer.rawRisks().insert(consumer.rawRisks().end(), risks.begin(), risks.end());
            consumer.deliverFound(std::move(risks));
        }
    }

    // Includes time spent in the progress callbacks, but not the final consolidation.
    const auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start);
    AnalysisReport report(Uuid::random(), job->source, profile, consolidateRisks(std::move(consumer.rawRisks())),
                          run->context.isDegraded, elapsed);
    if (examinedCount < layerCount) {
        report.budgetStop = AnalysisReport::BudgetStop{examinedCount, layerCount};
    }
    {
        std::lock_guard lock(cacheMutex_);
        // Checked under the cache lock: a run stopped before this point leaves nothing behind.
        if (stop.stop_requested()) {
            throw Cancelled();
        }
        // The mutex is already held and is not recursive, so calling store here would deadlock.
        storeLocked(report, key);
    }
    // Outside the lock, so the callback may use the engine's cache. Stop is no longer checked:
    // once stored, the report is delivered.
    if (onProgress) {
        onProgress(AnalysisProgress{AnalysisProgress::Finished{std::move(report)}});
    }
}

AnalysisReport AnalysisEngine::report(std::shared_ptr<const PrintJob> job, const MaterialProfile& profile,
                                      std::stop_token stop)
{
    std::optional<AnalysisReport> result;
    analyze(
        std::move(job), profile,
        [&](const AnalysisProgress& progress) {
            if (const auto* finished = std::get_if<AnalysisProgress::Finished>(&progress.value)) {
                if (!result) {
                    result = finished->report;
                }
            }
        },
        stop);
    if (!result) {
        throw Cancelled();
    }
    // Dereferencing the optional does not move by itself; the explicit move saves copying the
    // report.
    return std::move(*result);
}

void AnalysisEngine::store(const AnalysisReport& report, const CacheKey& key)
{
    std::lock_guard lock(cacheMutex_);
    storeLocked(report, key);
}

// The caller must hold cacheMutex_. Keeps cache_ and cacheOrder_ holding the same keys, which
// eviction relies on.
void AnalysisEngine::storeLocked(const AnalysisReport& report, const CacheKey& key)
{
    const auto [entry, inserted] = cache_.insert_or_assign(key, report);
    if (inserted) {
        cacheOrder_.push_back(key);
    }
    while (cacheOrder_.size() > cacheCapacity) {
        // The map entry goes first, because its key is read from the front of the list that the
        // next line removes.
        cache_.erase(cacheOrder_.front());
        cacheOrder_.erase(cacheOrder_.begin());
    }
}

void AnalysisEngine::clearCache()
{
    std::lock_guard lock(cacheMutex_);
    cache_.clear();
    cacheOrder_.clear();
}

std::optional<AnalysisReport> AnalysisEngine::cachedReport(const CacheKey& key) const
{
    std::lock_guard lock(cacheMutex_);
    const auto found = cache_.find(key);
    if (found == cache_.end()) {
        return std::nullopt;
    }
    // Returns a copy made under the lock, so a later eviction cannot affect the caller.
    return found->second;
}

std::vector<AnalysisEngine::CacheKey> AnalysisEngine::cachedKeys() const
{
    std::lock_guard lock(cacheMutex_);
    return cacheOrder_;
}

} // namespace stratavue
