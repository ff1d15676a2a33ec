#pragma once

#include "GcodeCore/PrintJob.h"
#include "GcodeExport/ExportSettings.h"
#include "GcodeExport/PrintCard.h"
#include "GcodeExport/TimelapseCost.h"
#include "GcodeExport/TimelapseExporter.h"
#include "GcodeRender/StudioStyle.h"

#include <glm/vec2.hpp>

#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace stratavue {

// One running export. Destroying it stops the export, leaves no file of it and calls no handler
// afterwards. GUI thread only.
class ExportTask {
public:
    virtual ~ExportTask() = default;
};

// The way from the export sheet to the exporters. Handlers are called on the GUI thread, never
// after the returned task is gone. GUI thread only.
class ExportRepository {
public:
    using Caption = TimelapseExporter::Caption;
    using VideoHandlers = TimelapseExporter::Handlers;
    struct CardHandlers {
        std::function<void(const std::filesystem::path&)> written;
        std::function<void(std::exception_ptr)> failed;
    };
    // The measured cost, or none when this machine could not measure it.
    using CostHandler = std::function<void(std::optional<TimelapseCost>)>;

    virtual ~ExportRepository() = default;

    // A timelapse video or GIF: progress values in order, or one failure.
    [[nodiscard]] virtual std::unique_ptr<ExportTask> startVideo(std::shared_ptr<const PrintJob> job,
                                                                 const StudioStyle& studio, glm::vec2 plateSize,
                                                                 const ExportSettings& settings,
                                                                 const std::filesystem::path& destination,
                                                                 Caption overlay, VideoHandlers handlers) = 0;
    // A share card: the written file, or one failure.
    [[nodiscard]] virtual std::unique_ptr<ExportTask> startCard(std::shared_ptr<const PrintJob> job,
                                                                const StudioStyle& studio, glm::vec2 plateSize,
                                                                const PrintCard& card, PrintCard::Size size,
                                                                const std::filesystem::path& destination,
                                                                CardHandlers handlers) = 0;
    // What a video or GIF export of these settings would cost here, measured off the GUI thread: one
    // call of measured.
    [[nodiscard]] virtual std::unique_ptr<ExportTask> startCostProbe(std::shared_ptr<const PrintJob> job,
                                                                     const StudioStyle& studio, glm::vec2 plateSize,
                                                                     const ExportSettings& settings, Caption overlay,
                                                                     CostHandler measured) = 0;
};

} // namespace stratavue
