#pragma once

#include "GcodeCore/PrintJob.h"
#include "GcodeExport/ExportSettings.h"
#include "GcodeExport/TimelapseCost.h"
#include "GcodeExport/TimelapseExporter.h"
#include "GcodeRender/StudioStyle.h"

#include <QTemporaryDir>

#include <glm/vec2.hpp>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace stratavue {

// Measures what a timelapse export of a job with given settings costs on this machine: it exports
// a few frames of that video (probeSample()) the way the export does, on the export's own threads,
// into a temporary file that it removes, and times them. Nothing is
// measured where OpenGL may not be used off the GUI thread: the export would then draw on the GUI
// thread. Make, and destroy, it on the GUI thread of a running QGuiApplication.
class TimelapseCostProbe {
public:
    // Called once on the GUI thread, never after the probe is gone: the cost, or none when it could
    // not be measured (no drawing off the GUI thread, or the short export failed).
    using Measured = std::function<void(std::optional<TimelapseCost>)>;

    // The frames written, as progresses through the video: the last first, so that the whole print is
    // uploaded before the frames timed; then the middles of its four quarters, which together cost
    // what its frames cost on average, a frame's cost growing with the layers it shows.
    static constexpr std::array<double, 5> probeSample{1.0, 0.125, 0.375, 0.625, 0.875};
    static constexpr auto probeFrames = static_cast<std::int64_t>(probeSample.size());

    TimelapseCostProbe(std::shared_ptr<const PrintJob> job, const StudioStyle& studio, glm::vec2 plateSize,
                       const ExportSettings& settings, TimelapseExporter::Caption overlay, Measured measured);
    TimelapseCostProbe(const TimelapseCostProbe&) = delete;
    TimelapseCostProbe& operator=(const TimelapseCostProbe&) = delete;
    // Stops a measure under way like the exporter's destruction, without waiting for the frame being
    // drawn; the temporary file and its folder go once the export's threads are joined.
    ~TimelapseCostProbe();

    // The cost from the times (since the start) at which the short export wrote each frame and
    // completed its file: the set-up until the first, the time per frame between the first and the
    // last (an encoder that keeps a frame back does one frame's work at each), and the rest.
    static TimelapseCost costOf(const std::vector<Seconds>& framesWrittenAt, Seconds finishedAt);

private:
    using Clock = std::chrono::steady_clock;

    void progress(const ExportProgress& value);
    void report(std::optional<TimelapseCost> cost);

    Measured measured_;
    // Shared with the exporter's handlers, which the exporter keeps until its threads are joined: the
    // folder is removed only once nothing writes into it.
    std::shared_ptr<QTemporaryDir> folder_;
    Clock::time_point start_;
    std::vector<Seconds> framesWrittenAt_;
    std::shared_ptr<bool> gone_ = std::make_shared<bool>(false);
    std::unique_ptr<TimelapseExporter> exporter_;
};

} // namespace stratavue
