#pragma once

#include "Stratavue/LayerEdit/LayerEditViewModel.h"

#include <QWidget>

class QButtonGroup;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace stratavue {

class LayerStepper;

// The controls of the next insertion: its layer (a field in the locale's number format and a
// stepper over 2 … the layer count), pause or filament change, the pause command while a pause
// is chosen, and the add button with a note when the layer is planned already. They edit the
// model directly. GUI thread only.
class LayerEditForm : public QWidget {
    Q_OBJECT
public:
    explicit LayerEditForm(LayerEditViewModel& model, QWidget* parent = nullptr);

    // The labels of the pause commands, in PauseCommand order.
    static QString pauseCommandLabel(PauseCommand command);

    QLineEdit* layerField() const { return layerField_; }
    LayerStepper* stepper() const { return stepper_; }
    QLabel* countLabel() const { return countLabel_; }
    QRadioButton* kindButton(LayerEditViewModel::Kind kind) const;
    QComboBox* pauseCommandPicker() const { return pauseCommandPicker_; }
    bool showsPauseCommand() const;
    QLabel* takenNote() const { return takenNote_; }
    QPushButton* addButton() const { return addButton_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    // Typed text that reads as a whole number becomes the draft layer; other text changes nothing.
    void layerTextEdited(const QString& text);
    // The field shows the draft layer in the locale's format.
    void showDraftLayer();
    void draftLayerChanged();
    void refreshKind();
    void refreshAvailability();

    LayerEditViewModel& model_;
    QFormLayout* form_ = nullptr;
    QLineEdit* layerField_ = nullptr;
    LayerStepper* stepper_ = nullptr;
    QLabel* countLabel_ = nullptr;
    QButtonGroup* kinds_ = nullptr;
    QWidget* pauseCommandRow_ = nullptr;
    QComboBox* pauseCommandPicker_ = nullptr;
    QLabel* takenNote_ = nullptr;
    QPushButton* addButton_ = nullptr;
};

} // namespace stratavue
