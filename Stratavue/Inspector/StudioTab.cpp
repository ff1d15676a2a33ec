/*
 * Lets the user set the look of the scene and the printer, with the controller as the holder of
 * the values. Each control writes its choice to the controller; studioChanged and printerChanged
 * bring showStudio() and showPrinter(), which copy the controller's values back into the controls,
 * so changes made elsewhere show too. In the pickers a row's number is the index into the list
 * that filled it, both when a choice is read and when one is shown.
 */
#include "Stratavue/Inspector/StudioTab.h"

#include "GcodeRender/LightingPreset.h"
#include "GcodeRender/PlateStyle.h"
#include "Stratavue/Components/DialogLayout.h"
#include "Stratavue/Inspector/BackdropSwatches.h"
#include "Stratavue/Inspector/ColorWell.h"
#include "Stratavue/Inspector/InspectorControl.h"
#include "Stratavue/Inspector/InspectorStrings.h"
#include "Stratavue/Inspector/InspectorToggle.h"
#include "Stratavue/Inspector/OverflowNotice.h"
#include "Stratavue/Model/AppStrings.h"
#include "Stratavue/Player/PlayerController.h"

#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace stratavue {

namespace {

QComboBox* picker(QWidget* parent) { return new QComboBox(parent); }

// Once filled: as wide as its longest entry when the column allows, narrower (eliding) in a
// narrow column, so the column never scrolls sideways.
void fitPicker(QComboBox* combo)
{
    // The order matters: under the first policy the size hint covers about 8 characters and an
    // icon, and that width is kept as the minimum. The second policy then lets the preferred width
    // follow the longest entry. An explicit minimum width overrides the combo's own, so the layout
    // may shrink it that far.
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(8);
    const int narrowest = combo->sizeHint().width();
    combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    combo->setMinimumWidth(narrowest);
}

QVBoxLayout* section(QVBoxLayout* page, const QString& title, QWidget* parent)
{
    auto* box = new QVBoxLayout();
    box->setSpacing(8);
    box->addWidget(sectionTitle(title, parent));
    page->addLayout(box);
    return box;
}

} // namespace

StudioTab::StudioTab(PlayerController& controller, QWidget* parent) : QWidget(parent), controller_(controller)
{
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(16);

    QVBoxLayout* filament = section(page, AppStrings::studioFilament(), this);
    filamentWell_ = new ColorWell(controller_.filamentColor(), this);
    filament->addWidget(new InspectorControl(AppStrings::filamentColorLabel(), filamentWell_, this));
    connect(filamentWell_, &ColorWell::colorChosen, this,
            [this](const QColor& color) { controller_.setFilamentColor(color); });

    QVBoxLayout* plate = section(page, AppStrings::studioPlate(), this);
    printerPicker_ = picker(this);
    // Rows follow the order of PrinterPreset::all(), which the handler below relies on to turn a
    // row into a preset; sorting the rows or inserting one would select the wrong printer.
    for (const PrinterPreset& preset : PrinterPreset::all()) {
        printerPicker_->addItem(preset.name, preset.id);
    }
    fitPicker(printerPicker_);
    plate->addWidget(new InspectorControl(AppStrings::studioPrinter(), printerPicker_, this));
    // `activated` is emitted for a choice by the user, not when showPrinter() sets the index, so
    // showing a printer does not select it.
    connect(printerPicker_, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && static_cast<std::size_t>(index) < PrinterPreset::all().size()) {
            choosePrinter(PrinterPreset::all()[static_cast<std::size_t>(index)]);
        }
    });
    overflowNotice_ = new OverflowNotice(controller_, this);
    plate->addWidget(overflowNotice_);
    platePicker_ = picker(this);
    for (const PlateStyle style : allPlateStyles) {
        platePicker_->addItem(AppStrings::title(style));
    }
    fitPicker(platePicker_);
    plate->addWidget(new InspectorControl(AppStrings::studioPlateStyle(), platePicker_, this));
    connect(platePicker_, &QComboBox::activated, this, [this](int index) {
        if (index < 0 || static_cast<std::size_t>(index) >= allPlateStyles.size()) {
            return;
        }
        // setStudio() takes a whole style, so the current one is copied and one field changed; the
        // backdrop, lighting and shadow keep their values.
        StudioStyle studio = controller_.studio();
        studio.plate = allPlateStyles[static_cast<std::size_t>(index)];
        controller_.setStudio(studio);
    });

    QVBoxLayout* backdrop = section(page, AppStrings::studioBackdrop(), this);
    backdropWell_ = new ColorWell(controller_.backdropColor(), this);
    backdrop->addWidget(new InspectorControl(AppStrings::studioBackdropColor(), backdropWell_, this));
    connect(backdropWell_, &ColorWell::colorChosen, this,
            [this](const QColor& color) { controller_.setBackdropColor(color); });
    swatches_ = new BackdropSwatches(controller_.studio().backdrop, this);
    backdrop->addWidget(swatches_);
    connect(swatches_, &BackdropSwatches::colorChosen, this, [this](const RenderColor& color) {
        StudioStyle studio = controller_.studio();
        studio.backdrop = color;
        controller_.setStudio(studio);
    });

    QVBoxLayout* lighting = section(page, AppStrings::studioLighting(), this);
    lightingPicker_ = picker(this);
    for (const LightingPreset preset : allLightingPresets) {
        lightingPicker_->addItem(AppStrings::title(preset));
    }
    fitPicker(lightingPicker_);
    lighting->addWidget(new InspectorControl(AppStrings::studioLightingPreset(), lightingPicker_, this));
    connect(lightingPicker_, &QComboBox::activated, this, [this](int index) {
        if (index < 0 || static_cast<std::size_t>(index) >= allLightingPresets.size()) {
            return;
        }
        StudioStyle studio = controller_.studio();
        studio.lighting = allLightingPresets[static_cast<std::size_t>(index)];
        controller_.setStudio(studio);
    });
    shadowToggle_ = new InspectorToggle(AppStrings::studioShadow(), controller_.studio().castsShadow, this);
    lighting->addWidget(shadowToggle_);
    connect(shadowToggle_, &InspectorToggle::toggled, this, [this](bool on) {
        StudioStyle studio = controller_.studio();
        studio.castsShadow = on;
        controller_.setStudio(studio);
    });
    page->addStretch(1);

    connect(&controller_, &PlayerController::studioChanged, this, &StudioTab::showStudio);
    connect(&controller_, &PlayerController::printerChanged, this, &StudioTab::showPrinter);
    // The pickers are filled by now, so the first display finds its rows; the connections above
    // serve later changes.
    showStudio();
    showPrinter();
}

void StudioTab::choosePrinter(const PrinterPreset& printer)
{
    // The custom row is the file's own bed where the file declares one that no preset has.
    const auto& detected = controller_.detectedPrinter();
    // The row and the detected printer are matched by id: when both have the id "custom", the
    // detected one goes to the controller in place of the row's preset.
    const PrinterPreset& chosen = detected && detected->id == printer.id ? *detected : printer;
    if (chosen == controller_.printer()) {
        return;
    }
    controller_.selectPrinter(chosen);
}

void StudioTab::showStudio()
{
    const StudioStyle& studio = controller_.studio();
    filamentWell_->setColor(controller_.filamentColor());
    backdropWell_->setColor(controller_.backdropColor());
    swatches_->setSelection(studio.backdrop);
    shadowToggle_->setOn(studio.castsShadow);
    const QSignalBlocker plateBlocker(platePicker_);
    // Row i was filled from entry i, so the matching index is the row to show; a style that is not
    // in the list leaves the picker as it was.
    for (std::size_t i = 0; i < allPlateStyles.size(); ++i) {
        if (allPlateStyles[i] == studio.plate) {
            platePicker_->setCurrentIndex(static_cast<int>(i));
        }
    }
    const QSignalBlocker lightingBlocker(lightingPicker_);
    for (std::size_t i = 0; i < allLightingPresets.size(); ++i) {
        if (allLightingPresets[i] == studio.lighting) {
            lightingPicker_->setCurrentIndex(static_cast<int>(i));
        }
    }
}

void StudioTab::showPrinter()
{
    const QSignalBlocker blocker(printerPicker_);
    // -1 stands for no row: a printer whose id is not among the presets leaves the picker without
    // a selection instead of showing another printer's name. A match with the third preset gives
    // 2.
    int shown = -1;
    const auto& presets = PrinterPreset::all();
    for (std::size_t i = 0; i < presets.size(); ++i) {
        if (presets[i].id == controller_.printer().id) {
            shown = static_cast<int>(i);
        }
    }
    printerPicker_->setCurrentIndex(shown);
    // Asked again on each printer change, since the bed the print must fit changes with the
    // printer.
    overflowNotice_->setVisible(controller_.overflowsPlate());
}

} // namespace stratavue
