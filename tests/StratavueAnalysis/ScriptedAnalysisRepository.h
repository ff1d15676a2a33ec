#pragma once

#include "GcodeCore/Cancelled.h"
#include "Stratavue/Analysis/AnalysisRepository.h"

#include <atomic>
#include <exception>
#include <functional>
#include <mutex>
#include <vector>

namespace stratavue::test {

// An analysis repository that plays a script: its elements in order, then, when set, an error.
// Counts its runs; stops with Cancelled between elements once stop is requested. Any thread.
class ScriptedAnalysisRepository final : public AnalysisRepository {
public:
    std::vector<AnalysisProgress> script;
    std::exception_ptr errorAfterScript;
    // Called before each element on the analysing thread (to hold a run at a point, say).
    std::function<void(std::size_t element)> beforeElement;

    mutable std::atomic<int> runs = 0;

    void analyze(std::shared_ptr<const PrintJob>, const MaterialProfile&, const AnalysisProgressCallback& onProgress,
                 std::stop_token stop) const override
    {
        ++runs;
        for (std::size_t i = 0; i < script.size(); ++i) {
            if (beforeElement)
                beforeElement(i);
            if (stop.stop_requested())
                throw Cancelled();
            onProgress(script[i]);
        }
        if (errorAfterScript)
            std::rethrow_exception(errorAfterScript);
    }
};

} // namespace stratavue::test
