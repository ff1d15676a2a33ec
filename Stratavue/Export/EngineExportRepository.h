#pragma once

#include "Stratavue/Export/ExportRepository.h"

namespace stratavue {

// The exporters themselves: a TimelapseExporter for each video, a TimelapseCostProbe for each
// measure of its cost, a PrintCardExporter for each card,
// its scene built and its picture written on worker threads, its snapshot drawn on the GUI thread.
class EngineExportRepository final : public ExportRepository {
public:
    std::unique_ptr<ExportTask> startVideo(std::shared_ptr<const PrintJob> job, const StudioStyle& studio,
                                           glm::vec2 plateSize, const ExportSettings& settings,
                                           const std::filesystem::path& destination, Caption overlay,
                                           VideoHandlers handlers) override;
    std::unique_ptr<ExportTask> startCard(std::shared_ptr<const PrintJob> job, const StudioStyle& studio,
                                          glm::vec2 plateSize, const PrintCard& card, PrintCard::Size size,
                                          const std::filesystem::path& destination, CardHandlers handlers) override;
    std::unique_ptr<ExportTask> startCostProbe(std::shared_ptr<const PrintJob> job, const StudioStyle& studio,
                                               glm::vec2 plateSize, const ExportSettings& settings, Caption overlay,
                                               CostHandler measured) override;
};

} // namespace stratavue
