#include "Stratavue/Export/CardExportTask.h"

#include "GcodeCore/Cancelled.h"
#include "GcodeExport/PrintCardExporter.h"
#include "GcodeRender/PrintJobScene.h"

namespace stratavue {

CardExportTask::CardExportTask(std::shared_ptr<const PrintJob> job, const StudioStyle& studio, glm::vec2 plateSize,
                               PrintCard card, PrintCard::Size size, std::filesystem::path destination,
                               ExportRepository::CardHandlers handlers)
    : studio_(studio), card_(std::move(card)), size_(size), destination_(std::move(destination)),
      handlers_(std::move(handlers))
{
    work_.start<Built>(
        [job = std::move(job), studio, plateSize](std::stop_token stop) {
            try {
                return Built{PrintCardExporter::cardScene(*job, studio, plateSize, stop), nullptr};
            } catch (...) {
                return Built{nullptr, std::current_exception()};
            }
        },
        [this](Built&& built) { sceneBuilt(std::move(built)); });
}

CardExportTask::~CardExportTask() = default;

void CardExportTask::sceneBuilt(Built&& built)
{
    if (built.error) {
        handlers_.failed(built.error);
        return;
    }
    QImage snapshot;
    try {
        // OpenGL: the GUI thread's part, one frame.
        snapshot = PrintCardExporter::renderSnapshot(built.scene, size_);
    } catch (...) {
        handlers_.failed(std::current_exception());
        return;
    }
    work_.start<Written>(
        [snapshot = std::move(snapshot), card = card_, backdrop = studio_.backdrop,
         destination = destination_](std::stop_token stop) mutable {
            try {
                PrintCardExporter::drawCard(snapshot, card, backdrop);
                if (stop.stop_requested())
                    throw Cancelled();
                PrintCardExporter::writePng(snapshot, destination);
                return Written{nullptr};
            } catch (...) {
                return Written{std::current_exception()};
            }
        },
        [this](Written&& written) { cardWritten(std::move(written)); });
}

void CardExportTask::cardWritten(Written&& written)
{
    if (written.error)
        handlers_.failed(written.error);
    else
        handlers_.written(destination_);
}

} // namespace stratavue
