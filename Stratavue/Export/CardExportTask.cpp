/*
 * Exports a card in two background steps with a GUI-thread step between them: a worker builds the
 * scene, sceneBuilt renders it to an image, and a second worker draws the panel and writes the
 * PNG. Both steps run on the same work_, the second being started from the result of the first. An
 * error in any of the three steps goes to handlers_.failed.
 */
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
    // The worker gets its own job pointer, style and plate size instead of reading members; the
    // result callbacks are what use `this`.
    work_.start<std::shared_ptr<PrintJobScene>>(
        [job = std::move(job), studio, plateSize](std::stop_token stop) {
            return PrintCardExporter::cardScene(*job, studio, plateSize, stop);
        },
        [this](std::shared_ptr<PrintJobScene>&& scene) { sceneBuilt(std::move(scene)); },
        [this](WorkFailure&& failure) { handlers_.failed(failure.error); });
}

CardExportTask::~CardExportTask() = default;

void CardExportTask::sceneBuilt(std::shared_ptr<PrintJobScene> scene)
{
    QImage snapshot;
    // This part runs outside a worker function, so its exceptions are caught here and passed to
    // the same failure handler.
    try {
        // OpenGL: the GUI thread's part, one frame.
        snapshot = PrintCardExporter::renderSnapshot(scene, size_);
    } catch (...) {
        handlers_.failed(std::current_exception());
        return;
    }
    work_.start<bool>(
        [snapshot = std::move(snapshot), card = card_, backdrop = studio_.backdrop,
         destination = destination_](std::stop_token stop) mutable {
            PrintCardExporter::drawCard(snapshot, card, backdrop);
            // A stop requested while the panel is being drawn is noticed here, before the
            // destination is touched.
            if (stop.stop_requested())
                throw Cancelled();
            PrintCardExporter::writePng(snapshot, destination);
            return true;
        },
        [this](bool&&) { handlers_.written(destination_); },
        [this](WorkFailure&& failure) { handlers_.failed(failure.error); });
}

} // namespace stratavue
