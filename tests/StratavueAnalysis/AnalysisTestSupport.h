#pragma once

#include "tests/StratavuePlayer/PlayerTestSupport.h"

#include "GcodeAnalysis/AnalysisProgress.h"
#include "GcodeAnalysis/AnalysisReport.h"
#include "GcodeAnalysis/Risk.h"
#include "Stratavue/Analysis/AnalysisRepository.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace stratavue::test {

// One element of a scripted analysis, a failure, or a pause until the test releases it.
struct Step {
    std::optional<AnalysisProgress> element;
    std::optional<std::string> error;
    bool gate = false;
};
Step examined(int layer, int count);
Step found(const Risk& risk);
Step finished(const AnalysisReport& report);
Step failure(std::string text);
Step gate();

// Plays the same script on every run, on the worker that calls it.
class ScriptedRepository final : public AnalysisRepository {
public:
    explicit ScriptedRepository(std::vector<Step> script) : script_(std::move(script)) {}
    void analyze(std::shared_ptr<const PrintJob> job, const MaterialProfile& profile,
                 const AnalysisProgressCallback& onProgress, std::stop_token stop) const override;
    void release();

private:
    std::vector<Step> script_;
    mutable std::mutex mutex_;
    mutable std::condition_variable_any released_;
    bool open_ = false;
};

// A risk of that kind and severity on layers first … last (counted from 0).
Risk makeRisk(Severity severity, int first, int last = -1, RiskKind kind = RiskKind::overhang,
              std::int32_t sourceLine = 0, double measure = 50.0, double threshold = 45.0);
// A finished report over those risks under the profile.
AnalysisReport makeReport(std::vector<Risk> risks, const MaterialProfile& profile, bool degraded = false);

} // namespace stratavue::test
