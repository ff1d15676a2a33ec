#pragma once

#include "GcodeAnalysis/AnalysisEngine.h"
#include "GcodeAnalysis/AnalysisProgress.h"
#include "GcodeAnalysis/MaterialProfile.h"
#include "GcodeCore/PrintJob.h"

#include <memory>
#include <stop_token>

namespace stratavue {

// Runs the print analysis of a job: the one operation the analysis view model needs of the
// engine. Thread-safe; called on a worker thread.
class AnalysisRepository {
public:
    virtual ~AnalysisRepository() = default;
    // Reports every element, Finished last, through onProgress on the calling thread. Throws
    // Cancelled once stop is requested; any other exception ends the run as failed.
    virtual void analyze(std::shared_ptr<const PrintJob> job, const MaterialProfile& profile,
                         const AnalysisProgressCallback& onProgress, std::stop_token stop) const = 0;

protected:
    AnalysisRepository() = default;
    AnalysisRepository(const AnalysisRepository&) = default;
    AnalysisRepository& operator=(const AnalysisRepository&) = default;
};

// The repository of the application: an analysis engine of its own (its report cache included).
class EngineAnalysisRepository final : public AnalysisRepository {
public:
    // Null makes an engine with the default detectors.
    explicit EngineAnalysisRepository(std::shared_ptr<AnalysisEngine> engine = nullptr);

    void analyze(std::shared_ptr<const PrintJob> job, const MaterialProfile& profile,
                 const AnalysisProgressCallback& onProgress, std::stop_token stop) const override;

    AnalysisEngine& engine() const { return *engine_; }

private:
    std::shared_ptr<AnalysisEngine> engine_;
};

} // namespace stratavue
