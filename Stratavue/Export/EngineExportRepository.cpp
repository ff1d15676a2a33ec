/*
 * Starts exports and hands each one back as an ExportTask that owns the object doing the work.
 * Videos and cost probes are wrapped in small local classes, while a card has a task class of its
 * own. The caller controls the lifetime: destroying the returned task destroys the exporter or
 * probe inside it.
 */
#include "Stratavue/Export/EngineExportRepository.h"

#include "GcodeExport/TimelapseCostProbe.h"
#include "Stratavue/Export/CardExportTask.h"

namespace stratavue {

namespace {

// Gives TimelapseExporter the ExportTask interface by holding it as a member. The exporter is
// built together with the task, so there is no separate start call.
class VideoExportTask final : public ExportTask {
public:
    // Arguments are forwarded in the order of the exporter's constructor, which builds it in place
    // without a move or copy; a mismatch shows up as a compile error where make_unique is called.
    template <class... Arguments>
    explicit VideoExportTask(Arguments&&... arguments) : exporter_(std::forward<Arguments>(arguments)...)
    {}

private:
    TimelapseExporter exporter_;
};

// The same wrapping for the cost probe; dropping the task ends the probe's life as well.
class CostProbeTask final : public ExportTask {
public:
    template <class... Arguments>
    explicit CostProbeTask(Arguments&&... arguments) : probe_(std::forward<Arguments>(arguments)...)
    {}

private:
    TimelapseCostProbe probe_;
};

} // namespace

std::unique_ptr<ExportTask> EngineExportRepository::startVideo(std::shared_ptr<const PrintJob> job,
                                                               const StudioStyle& studio, glm::vec2 plateSize,
                                                               const ExportSettings& settings,
                                                               const std::filesystem::path& destination,
                                                               Caption overlay, VideoHandlers handlers)
{
    // The job pointer, caption and handlers are moved on because they were taken by value; the
    // references are passed as they came.
    return std::make_unique<VideoExportTask>(std::move(job), studio, plateSize, settings, destination,
                                             std::move(overlay), std::move(handlers));
}

std::unique_ptr<ExportTask> EngineExportRepository::startCard(std::shared_ptr<const PrintJob> job,
                                                              const StudioStyle& studio, glm::vec2 plateSize,
                                                              const PrintCard& card, PrintCard::Size size,
                                                              const std::filesystem::path& destination,
                                                              CardHandlers handlers)
{
    // CardExportTask keeps its own copies of the style, card and destination, so the caller's
    // objects need not outlive this call.
    return std::make_unique<CardExportTask>(std::move(job), studio, plateSize, card, size, destination,
                                            std::move(handlers));
}

std::unique_ptr<ExportTask> EngineExportRepository::startCostProbe(std::shared_ptr<const PrintJob> job,
                                                                   const StudioStyle& studio, glm::vec2 plateSize,
                                                                   const ExportSettings& settings, Caption overlay,
                                                                   CostHandler measured)
{
    // A probe takes the same inputs as a video apart from a destination, and reports through one
    // handler.
    return std::make_unique<CostProbeTask>(std::move(job), studio, plateSize, settings, std::move(overlay),
                                           std::move(measured));
}

} // namespace stratavue
