#pragma once

#include "Stratavue/Export/ExportRepository.h"
#include "Stratavue/Model/BackgroundWork.h"

#include <QObject>

namespace stratavue {

class PrintJobScene;

// A share card on its way to a file: the scene is built on a worker, the snapshot drawn on the GUI
// thread, the panel drawn and the PNG written on a worker. Dropping the task stops what runs; a
// card not yet written is not written. GUI thread only.
class CardExportTask final : public ExportTask {
public:
    CardExportTask(std::shared_ptr<const PrintJob> job, const StudioStyle& studio, glm::vec2 plateSize, PrintCard card,
                   PrintCard::Size size, std::filesystem::path destination, ExportRepository::CardHandlers handlers);
    ~CardExportTask() override;

private:
    void sceneBuilt(std::shared_ptr<PrintJobScene> scene);

    StudioStyle studio_;
    PrintCard card_;
    PrintCard::Size size_;
    std::filesystem::path destination_;
    ExportRepository::CardHandlers handlers_;
    // Receives the workers' results; destroyed after them.
    QObject context_;
    BackgroundWork work_{&context_};
};

} // namespace stratavue
