#pragma once

#include "GcodeCore/Layer.h"
#include "GcodeCore/PrintHeader.h"
#include "GcodeCore/PrintJob.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace stratavue {

// One element of a loading stream: at most one HeaderReady, then Reading and
// LayerCompleted interleaved (layers in order, each once), then exactly one Finished.
struct ParseProgress {
    struct HeaderReady {
        PrintHeader header;
    };
    struct Reading {
        std::int64_t bytesRead = 0;
        std::int64_t totalBytes = 0;
        std::int64_t segmentCount = 0;
    };
    struct LayerCompleted {
        Layer layer; // shares its segments with the finished job
    };
    struct Finished {
        std::shared_ptr<const PrintJob> job;
    };

    std::variant<HeaderReady, Reading, LayerCompleted, Finished> value;

    // bytesRead / totalBytes while reading (when totalBytes ≥ 1), 1 when finished, else none.
    std::optional<double> fractionCompleted() const;
};

// Receives each element of a loading stream on the reader's thread.
using ProgressCallback = std::function<void(const ParseProgress&)>;

} // namespace stratavue
