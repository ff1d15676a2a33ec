/*
 * Forwards each analysis to the engine it holds, passing progress and stop token through
 * unchanged.
 */
#include "Stratavue/Analysis/AnalysisRepository.h"

namespace stratavue {

// A null argument is replaced here, because analyze() and engine() dereference engine_ unchecked.
EngineAnalysisRepository::EngineAnalysisRepository(std::shared_ptr<AnalysisEngine> engine)
    : engine_(engine ? std::move(engine) : std::make_shared<AnalysisEngine>())
{}

void EngineAnalysisRepository::analyze(std::shared_ptr<const PrintJob> job, const MaterialProfile& profile,
                                       const AnalysisProgressCallback& onProgress, std::stop_token stop) const
{
    engine_->analyze(std::move(job), profile, onProgress, std::move(stop));
}

} // namespace stratavue
