/*
 * Keeps a list of modes beside a segmented control whose segments stand in the same order, so an
 * index from the control leads to a mode and back. A user's choice goes from the control through
 * the constructor's lambda to modeChosen; setModes() and setMode() go the other way, through
 * showSelection().
 */
#include "Stratavue/Scene/ColorModePicker.h"

#include "Stratavue/Components/SegmentedControl.h"
#include "Stratavue/Model/AppStrings.h"

#include <QHBoxLayout>

#include <algorithm>

namespace stratavue {

ColorModePicker::ColorModePicker(QWidget* parent) : QWidget(parent), control_(new SegmentedControl(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(control_);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(AppStrings::colorModeLabel());
    connect(control_, &SegmentedControl::chosen, this, [this](int index) {
        if (index < 0 || static_cast<std::size_t>(index) >= modes_.size()) {
            return;
        }
        // Stored before the signal, so a slot that asks mode() gets the new choice.
        mode_ = modes_[static_cast<std::size_t>(index)];
        emit modeChosen(mode_);
    });
}

QStringView ColorModePicker::titleKey(ColorMode mode)
{
    switch (mode) {
    case ColorMode::filament:
        return u"colorModeFilament";
    case ColorMode::movement:
        return u"colorModeMovement";
    case ColorMode::speed:
        return u"colorModeSpeed";
    case ColorMode::layer:
        return u"colorModeLayer";
    case ColorMode::risk:
        return u"colorModeRisk";
    case ColorMode::tool:
        return u"colorModeSpool";
    }
    return u"colorModeFilament";
}

void ColorModePicker::setModes(const std::vector<ColorMode>& modes)
{
    if (modes == modes_) {
        return;
    }
    modes_ = modes;
    std::vector<SegmentedControl::Segment> segments;
    segments.reserve(modes_.size());
    for (ColorMode mode : modes_) {
        segments.push_back({AppStrings::text(titleKey(mode)), {}, {}});
    }
    control_->setSegments(segments);
    // mode_ stays as it was even when the new list lacks it, so a later list that offers it
    // selects it again.
    showSelection();
    adjustSize();
}

void ColorModePicker::setMode(ColorMode mode)
{
    mode_ = mode;
    showSelection();
}

void ColorModePicker::showSelection()
{
    const auto found = std::find(modes_.begin(), modes_.end(), mode_);
    // The position in modes_ is the segment's index; -1 stands for no selection.
    control_->setSelected(found == modes_.end() ? -1 : static_cast<int>(found - modes_.begin()));
}

} // namespace stratavue
