#pragma once

#include "GcodeAnalysis/AnalysisProgress.h"
#include "GcodeAnalysis/AnalysisReport.h"
#include "GcodeAnalysis/LayerGrid.h"
#include "GcodeAnalysis/MaterialProfile.h"
#include "GcodeAnalysis/PrintRiskDetector.h"
#include "GcodeAnalysis/RiskDetector.h"
#include "GcodeCore/Duration.h"
#include "GcodeCore/PrintJob.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <unordered_map>
#include <vector>

namespace stratavue {

// Examines a print job layer by layer against a material profile, in chunks of 32 layers run
// in parallel, streams its progress and keeps its last 8 reports. One engine may serve
// several threads at once; its cache guards itself.
class AnalysisEngine {
public:
    // What a finished report is cached under. The source file's size and modification time
    // and the segment count tell apart a file edited in place under the same header estimate.
    struct CacheKey {
        std::filesystem::path source;
        MaterialProfile profile;
        int layerCount = 0;
        Seconds duration{0.0}; // the job's estimatedDuration
        std::size_t segmentCount = 0;
        std::optional<std::uintmax_t> sourceSize;                      // none when the file cannot be read
        std::optional<std::filesystem::file_time_type> sourceModified; // none when the file cannot be read
        // What the job says of the file beyond its moves, which the run is judged by.
        DeclaredLimits declared;
        double filamentDiameter = 0.0;

        bool operator==(const CacheKey&) const = default;

        // The key of a job and profile; reads the source file's size and time (no contents).
        static CacheKey of(const PrintJob& job, const MaterialProfile& profile);
    };

    using DetectorList = std::vector<std::shared_ptr<const RiskDetector>>;
    using PrintDetectorList = std::vector<std::shared_ptr<const PrintRiskDetector>>;
    using ChunkTask = std::function<void()>;
    // Runs every task exactly once, on any threads and in any order (concurrently or not), and
    // returns when all have returned; an exception thrown by a task may end it early and is
    // passed on. Called on the thread that called analyze.
    using ChunkScheduler = std::function<void(std::span<const ChunkTask> tasks)>;

    static constexpr int chunkLayerCount = 32;
    static constexpr std::size_t cacheCapacity = 8;
    // The work one run may spend on its layers, in grid cells: every layer examined costs the
    // cells of the grid it is rasterised on, the job's footprint. A run examines its first layers
    // up to this (at least one) and says in its report where it stopped; a tall model with a wide
    // footprint would otherwise keep the analysis busy for minutes.
    static constexpr std::int64_t maximumExaminedCells = 64'000'000'000;

    // The detectors are fixed for the engine's life; chunks run through the scheduler (an
    // empty one: threadScheduler() over all cores); a run examines layers within the cell budget.
    explicit AnalysisEngine(DetectorList detectors = defaultDetectors(),
                            PrintDetectorList printDetectors = defaultPrintDetectors(), ChunkScheduler scheduler = {},
                            std::int64_t examinedCellBudget = maximumExaminedCells);
    AnalysisEngine(const AnalysisEngine&) = delete;
    AnalysisEngine& operator=(const AnalysisEngine&) = delete;

    // The nine per-layer detectors of a standard run, in their calling order.
    static const DetectorList& defaultDetectors();
    // The whole-print detectors of a standard run.
    static const PrintDetectorList& defaultPrintDetectors();
    // The grid every layer of the job is rasterised on: its footprint with a margin, 0.1 mm cells.
    static LayerGrid gridFor(const PrintJob& job);
    // Where the job's first extrusion of a typed kind lies; {0, 0} when it has none.
    static SegmentRef firstTypedExtrusion(const PrintJob& job);
    // How many of the first layers of a job of layerCount layers a run on that grid examines
    // within the cell budget: all of them, or as many as the budget pays for (at least one).
    static int layersWithinBudget(int layerCount, const LayerGrid& grid, std::int64_t cellBudget);
    // What the detectors are told about a run of the job with the profile: the limits the file
    // declares, its filament, how far below a layer what holds it up may lie.
    static AnalysisContext contextFor(const PrintJob& job, const MaterialProfile& profile);
    // The detectors of the list that are enabled in the context (each is asked once), in order.
    [[nodiscard]] static DetectorList enabledDetectors(const DetectorList& detectors, const AnalysisContext& context);
    // Examines layers [first, last) of the job in order with every detector of the list, the way
    // a chunk of a run does: footprints painted once per layer, each layer's base built from the
    // layers below it. Calls afterLayer (when given) after each layer; none once stop is
    // requested before the last layer.
    [[nodiscard]] static std::optional<std::vector<Risk>> examineLayers(const PrintJob& job, const LayerGrid& grid,
                                                                        const AnalysisContext& context,
                                                                        const DetectorList& detectors, int first,
                                                                        int last, std::stop_token stop = {},
                                                                        const std::function<void()>& afterLayer = {});
    // Runs chunks in parallel on threadCount threads of the analysis's own (all cores when < 1),
    // the calling thread taking part, at its priority (ChunkThreads.h); the bound is shared by every
    // run of the scheduler.
    static ChunkScheduler threadScheduler(int threadCount = 0);

    // Analyses the job on the calling thread (chunks on the scheduler's threads) and delivers
    // every element, Finished last, through onProgress on the calling thread. A cached key
    // delivers only Finished with the stored report. Throws Cancelled once stop is requested:
    // nothing is delivered after that and nothing is cached. The job must not be null.
    void analyze(std::shared_ptr<const PrintJob> job, const MaterialProfile& profile,
                 const AnalysisProgressCallback& onProgress, std::stop_token stop = {});
    // The report of analyze, ignoring the other elements; throws Cancelled when stopped.
    [[nodiscard]] AnalysisReport report(std::shared_ptr<const PrintJob> job, const MaterialProfile& profile,
                                        std::stop_token stop = {});

    // Caches a report; a key stored again keeps its place, the oldest of more than 8 goes.
    void store(const AnalysisReport& report, const CacheKey& key);
    void clearCache();
    // The report cached under the key, if any.
    std::optional<AnalysisReport> cachedReport(const CacheKey& key) const;
    // The cached keys, oldest first.
    std::vector<CacheKey> cachedKeys() const;

    // Whether some segment of a typed kind (not travel, not unknown) extrudes.
    static bool containsExtrusion(const PrintJob& job);
    // Whether the job's times were made up at a nominal feed rate: a model cut into contours.
    static bool hasNominalTimes(const PrintJob& job);

private:
    struct KeyHash {
        std::size_t operator()(const CacheKey& key) const noexcept;
    };

    void storeLocked(const AnalysisReport& report, const CacheKey& key);

    DetectorList detectors_;
    PrintDetectorList printDetectors_;
    ChunkScheduler scheduler_;
    std::int64_t examinedCellBudget_;

    mutable std::mutex cacheMutex_;
    std::unordered_map<CacheKey, AnalysisReport, KeyHash> cache_;
    std::vector<CacheKey> cacheOrder_;
};

} // namespace stratavue

// Combines every field of the key, the profile by its identifier and thresholds.
template <>
struct std::hash<stratavue::AnalysisEngine::CacheKey> {
    std::size_t operator()(const stratavue::AnalysisEngine::CacheKey& key) const noexcept;
};
