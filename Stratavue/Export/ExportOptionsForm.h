#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QSpinBox;

namespace stratavue {

class ExportViewModel;

// The options of a timelapse: preset, format, the resulting frame size, camera motion, length,
// the layers shown, and whether travels are hidden and the caption burnt in. Edits the model's
// settings and follows them. GUI thread only.
class ExportOptionsForm : public QWidget {
    Q_OBJECT
public:
    explicit ExportOptionsForm(ExportViewModel& model, QWidget* parent = nullptr);

    QComboBox* presetPicker() const { return preset_; }
    QComboBox* formatPicker() const { return format_; }
    QComboBox* motionPicker() const { return motion_; }
    QSpinBox* durationStepper() const { return duration_; }
    QLabel* resolutionLabel() const { return resolution_; }
    QLabel* rangeLabel() const { return range_; }
    QCheckBox* hideTravelsSwitch() const { return hideTravels_; }
    QCheckBox* burnOverlaySwitch() const { return burnOverlay_; }

    static constexpr int maximumHeight = 340;

private:
    void build();
    void connectEdits();
    void showSettings();

    ExportViewModel& model_;
    QComboBox* preset_ = nullptr;
    QComboBox* format_ = nullptr;
    QLabel* resolution_ = nullptr;
    QComboBox* motion_ = nullptr;
    QSpinBox* duration_ = nullptr;
    QLabel* range_ = nullptr;
    QCheckBox* hideTravels_ = nullptr;
    QCheckBox* burnOverlay_ = nullptr;
};

} // namespace stratavue
