#pragma once

#include "GcodeAnalysis/PostMortem.h"
#include "GcodeAnalysis/Risk.h"
#include "Stratavue/Model/JournalEntry.h"

#include <QDialog>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class QVBoxLayout;

namespace stratavue {

class AnalysisViewModel;
class DiagnosisView;
class PlayerController;
class PrintJournal;
struct PrintJob;

// The sheet in which the user says at what height a print failed: it diagnoses that height
// against the document's current risks (again whenever the height or the risks change), shows
// the failed layer, and logs the failure with a note in the journal. Every way out closes the
// sheet; it changes neither the job nor the analysis. GUI thread only.
class PostMortemSheet : public QDialog {
    Q_OBJECT
public:
    // The document's risk selection: selects the risk and moves the replay to it.
    using SelectRisk = std::function<void(const Risk& risk)>;

    // Starts at half the print's height with an empty note.
    PostMortemSheet(PlayerController& controller, AnalysisViewModel& analysis, PrintJournal& journal,
                    SelectRisk onSelectRisk, QWidget* parent = nullptr);

    double height() const { return height_; }
    // The failure height in millimetres, as typed: not clamped to the slider's range.
    void setHeight(double height);
    QString note() const;
    void setNote(const QString& note);

    // The diagnosis of the current height and risks; none when the height is out of the print.
    std::optional<PostMortem::Diagnosis> diagnosis() const;

    // Shows the failed layer in the player, then closes.
    void seeLayer();
    // Closes, then hands the risk to the document's selection.
    void selectRisk(const Risk& risk);
    // Writes the failure to the journal, then closes; nothing without a diagnosis. Waits for the
    // player's table of deposits when it is still being summed.
    void logFailure();

    QSlider* slider() const { return slider_; }
    QLineEdit* heightField() const { return heightField_; }
    // The panel of the current diagnosis; null without one.
    DiagnosisView* diagnosisView() const { return diagnosisView_; }
    QPlainTextEdit* noteField() const { return noteField_; }
    // Says that the failure cannot be logged, the player's table of deposits having failed.
    QLabel* depositsFailure() const { return depositsFailure_; }
    QPushButton* logButton() const { return logButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }

    // Half the height of the last layer to a tenth of a millimetre (halves away from zero);
    // 0 without layers.
    static double startingHeight(const PrintJob& job);
    // The slider's top: the last layer's height, at least 0.1 mm.
    static double sliderMaximum(const PrintJob& job);
    // The journal's record of a failure at `height` diagnosed on `diagnosis`, with `grams`
    // deposited through the failed layer.
    static JournalEntry failureEntry(const PrintJob& job, const PostMortem::Diagnosis& diagnosis, double height,
                                     const QString& printerName, const QString& note, double grams);
    // The height as the field shows it: 0 or 1 fraction digit in the current locale.
    static QString heightText(double height);

    static constexpr int sheetWidth = 460;
    // Slider positions per millimetre.
    static constexpr int sliderSteps = 100;

protected:
    bool event(QEvent* event) override;

private:
    void buildHeightRow(QVBoxLayout* layout);
    void heightTyped();
    void sliderMoved(int position);
    // Shows the height in the slider and the field without feeding back.
    void showHeight();
    // Shows the diagnosis of the current inputs; rebuilds the panel only when it changed.
    void refresh();
    // Refreshes once the risks stop arriving in this turn of the event loop.
    void scheduleRefresh();
    void fitToContents();
    const PrintJob& job() const;
    bool depositsFailed() const;

    QPointer<PlayerController> controller_;
    QPointer<AnalysisViewModel> analysis_;
    QPointer<PrintJournal> journal_;
    SelectRisk onSelectRisk_;
    double height_ = 0;
    std::optional<PostMortem::Diagnosis> shown_;
    bool refreshScheduled_ = false;
    bool logPending_ = false;

    QSlider* slider_ = nullptr;
    QLineEdit* heightField_ = nullptr;
    QVBoxLayout* diagnosisSlot_ = nullptr;
    DiagnosisView* diagnosisView_ = nullptr;
    QPlainTextEdit* noteField_ = nullptr;
    QLabel* depositsFailure_ = nullptr;
    QPushButton* logButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
};

} // namespace stratavue
