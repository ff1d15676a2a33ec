#include "Stratavue/Analysis/AnalysisRepository.h"

#include <utility>

namespace stratavue {

EngineAnalysisRepository::EngineAnalysisRepository(std::shared_ptr<AnalysisEngine> engine)
    : engine_(std::move(engine))
{
}

void EngineAnalysisRepository::analyze(std::shared_ptr<const PrintJob> job, const MaterialProfile& profile,
                                       const AnalysisProgressCallback& onProgress, std::stop_token stop)
{
    engine_->analyze(std::move(job), profile, onProgress, std::move(stop));
}

} // namespace stratavue
