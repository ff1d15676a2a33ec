#pragma once

#include "GcodeRender/ColorMode.h"

#include <QStringView>
#include <QWidget>

#include <vector>

namespace stratavue {

class SegmentedControl;

// The segmented control with which the user chooses how the scene is coloured, one segment per
// offered mode. Only the user's choice emits `modeChosen`; a new list of modes or a mode set from
// the model never does. GUI thread only.
class ColorModePicker : public QWidget {
    Q_OBJECT

public:
    explicit ColorModePicker(QWidget* parent = nullptr);

    // The text key of a mode's segment ("colorModeSpool" for the tool mode).
    static QStringView titleKey(ColorMode mode);

    // Rebuilds the segments for `modes`, in that order, keeping the selected mode when offered.
    void setModes(const std::vector<ColorMode>& modes);
    const std::vector<ColorMode>& modes() const { return modes_; }
    // Shows `mode` as selected (no segment when it is not offered).
    void setMode(ColorMode mode);
    ColorMode mode() const { return mode_; }
    SegmentedControl& control() const { return *control_; }

signals:
    void modeChosen(ColorMode mode);

private:
    void showSelection();

    SegmentedControl* control_;
    std::vector<ColorMode> modes_;
    ColorMode mode_ = ColorMode::filament;
};

} // namespace stratavue
