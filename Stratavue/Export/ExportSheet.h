#pragma once

#include "GcodeCore/Duration.h"
#include "GcodeCore/PrintDuration.h"
#include "GcodeExport/ExportFormat.h"
#include "Stratavue/Export/ExportRepository.h"

#include <QDialog>
#include <QPointer>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace stratavue {

class CardOptionsForm;
class ExportOptionsForm;
class ExportProgressPanel;
class ExportViewModel;
class PlayerController;
class SegmentedControl;

// The sheet from which the open print is exported as a timelapse video, an animated GIF or a share
// card: the kind of export and its options, the progress or the outcome, and the estimate. It
// makes its own view model from the player's job and stops a running export when it closes.
// GUI thread only.
class ExportSheet : public QDialog {
    Q_OBJECT
public:
    // Asks where to write a file: the suggested name and the one MIME type allowed; none when the
    // user cancels.
    using ChooseDestination = std::function<std::optional<std::filesystem::path>(
        QWidget* parent, const QString& suggestedName, const QString& mimeType)>;

    explicit ExportSheet(PlayerController& controller, std::unique_ptr<ExportRepository> repository = nullptr,
                         QWidget* parent = nullptr);
    ~ExportSheet() override;

    // The destination dialog; a save dialog of the platform by default.
    void setChooseDestination(ChooseDestination choose) { chooseDestination_ = std::move(choose); }

    // The source's name without its last extension, then the export's extension: "a.b.gcode" → "a.b.mp4".
    static QString suggestedFileName(const std::filesystem::path& source, const QString& extension);
    // The caption burnt into a frame: "Couche 12/150 · 1 h 05".
    static QString overlayText(std::int64_t layerIndex, std::int64_t layerCount, Seconds elapsed);
    // The caption of a print whose shown duration is `duration`: `elapsed`, on the layers' clock,
    // told in that duration; the layer alone while the duration is unknown. Callable from any thread.
    static TimelapseExporter::Caption overlayCaption(const PrintDuration& duration);
    // How long rendering should take: whole seconds under a minute ("11 s"), else as every duration.
    static QString renderTimeText(Seconds estimate);

    // Asks for the destination and starts the export of the chosen kind there.
    void exportPrint();

    ExportViewModel& model() const { return *model_; }
    SegmentedControl* modePicker() const { return modePicker_; }
    ExportOptionsForm* optionsForm() const { return optionsForm_; }
    CardOptionsForm* cardForm() const { return cardForm_; }
    ExportProgressPanel* progressPanel() const { return progressPanel_; }
    QLabel* estimateLabel() const { return estimate_; }
    QWidget* gifNotice() const { return gifNotice_; }
    QPushButton* exportButton() const { return export_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* doneButton() const { return done_; }

    static constexpr int sheetWidth = 520;

public slots:
    // Stops a running export, then closes (Escape, the cancel button, the window's close).
    void reject() override;

private:
    void build();
    QWidget* buildEstimate();
    void showStage();
    void showEstimate();
    bool canStart() const;

    QPointer<PlayerController> controller_;
    std::unique_ptr<ExportViewModel> model_;
    ChooseDestination chooseDestination_;
    QLabel* title_ = nullptr;
    ExportProgressPanel* progressPanel_ = nullptr;
    SegmentedControl* modePicker_ = nullptr;
    QStackedWidget* options_ = nullptr;
    ExportOptionsForm* optionsForm_ = nullptr;
    CardOptionsForm* cardForm_ = nullptr;
    QWidget* estimateBlock_ = nullptr;
    QLabel* estimate_ = nullptr;
    QWidget* gifNotice_ = nullptr;
    QPushButton* done_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* export_ = nullptr;
};

} // namespace stratavue
