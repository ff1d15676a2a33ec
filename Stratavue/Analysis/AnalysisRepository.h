#pragma once

#include "GcodeAnalysis/AnalysisEngine.h"
#include "GcodeAnalysis/AnalysisProgress.h"
#include "GcodeAnalysis/MaterialProfile.h"
#include "GcodeCore/PrintJob.h"

#include <memory>
#include <stop_token>

namespace stratavue {

// Where the analysis view model gets its analysis stream from.
class AnalysisRepository {
public:
    virtual ~AnalysisRepository() = default;

    // Analyses the job on the calling thread (a worker) and delivers each element through
    // onProgress on that thread, a Finished element last. Throws Cancelled once stop is
    // requested; any other exception is a failure of the run. Must be safe to call from
    // several threads at once.
    virtual void analyze(std::shared_ptr<const PrintJob> job, const MaterialProfile& profile,
                         const AnalysisProgressCallback& onProgress, std::stop_token stop) = 0;
};

// The repository over an analysis engine (the engine guards its own cache).
class EngineAnalysisRepository final : public AnalysisRepository {
public:
    explicit EngineAnalysisRepository(std::shared_ptr<AnalysisEngine> engine);

    void analyze(std::shared_ptr<const PrintJob> job, const MaterialProfile& profile,
                 const AnalysisProgressCallback& onProgress, std::stop_token stop) override;

    const std::shared_ptr<AnalysisEngine>& engine() const { return engine_; }

private:
    std::shared_ptr<AnalysisEngine> engine_;
};

} // namespace stratavue
