#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QLabel;
class QMessageBox;
class QProgressBar;
class QPushButton;

namespace stratavue {

class LayerEditForm;
class LayerEditList;
class LayerEditSave;
class LayerEditViewModel;

// The sheet that plans pauses and filament changes before chosen layers and saves an edited
// copy of the document's G-code: title, explanation, the form, the plan and the buttons. Saving
// asks for a target, refuses the document's own file, writes on a worker while the sheet shows
// that it is busy, then closes the sheet and opens the copy. A failure shows in an alert over the
// sheet, which keeps its plan. GUI thread only.
class LayerEditSheet : public QDialog {
    Q_OBJECT
public:
    // Opens a saved copy as a document of its own.
    using OpenDocument = std::function<void(const QString& path)>;
    // Asks where to save, starting from the suggested path; none when the user cancels.
    using TargetChooser = std::function<std::optional<QString>(QWidget* parent, const QString& suggestedPath)>;

    // Takes the model (made for this presentation); `sourcePath` is the document's file.
    LayerEditSheet(LayerEditViewModel* model, QString sourcePath, OpenDocument openDocument, QWidget* parent = nullptr);
    ~LayerEditSheet() override;

    // Replaces the save panel (tests); an empty chooser brings the panel back.
    void setTargetChooser(TargetChooser chooser) { chooseTarget_ = std::move(chooser); }

    // The save button's action: asks for the target and starts writing the copy.
    void save();
    // While a copy is written, stops it and keeps the sheet open; otherwise closes the sheet.
    void reject() override;

    LayerEditViewModel& model() const { return *model_; }
    const QString& sourcePath() const { return sourcePath_; }
    bool isSaving() const;
    const QString& failure() const { return failure_; }
    bool isShowingFailure() const { return isShowingFailure_; }
    // The failure alert while it shows.
    QMessageBox* failureAlert() const;

    LayerEditForm* form() const { return form_; }
    LayerEditList* list() const { return list_; }
    QPushButton* saveButton() const { return saveButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }
    QProgressBar* progress() const { return progress_; }

    static constexpr int sheetWidth = 480;

protected:
    bool event(QEvent* event) override;

private:
    std::optional<QString> askForTarget(const QString& suggestedPath);
    void showFailure(const QString& message);
    void saved(const QString& path);
    void refresh();
    // Takes the height its contents need at its fixed width.
    void fitToContents();

    LayerEditViewModel* model_;
    QString sourcePath_;
    OpenDocument openDocument_;
    TargetChooser chooseTarget_;
    LayerEditSave* save_ = nullptr;
    QString failure_;
    bool isShowingFailure_ = false;
    QPointer<QMessageBox> failureAlert_;

    LayerEditForm* form_ = nullptr;
    LayerEditList* list_ = nullptr;
    QWidget* busyRow_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* saveButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
};

} // namespace stratavue
