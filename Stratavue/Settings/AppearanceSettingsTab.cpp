/*
 * Builds the appearance page, where the user picks the filament colour, plate style and lighting
 * preset. Each choice goes to StudioSettings through a setter, and the matching change signal runs
 * refresh(), which redraws the swatch and reselects the picker items. The pickers carry the raw
 * text of an enum value as item data, so selection and storage do not depend on the titles shown.
 */
#include "Stratavue/Settings/AppearanceSettingsTab.h"

#include "Stratavue/Components/RenderColorConversion.h"
#include "Stratavue/Model/AppStrings.h"
#include "Stratavue/Model/StudioSettings.h"
#include "Stratavue/Settings/SettingsForm.h"
#include "Stratavue/Settings/SettingsStrings.h"

#include <QColorDialog>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace stratavue {

AppearanceSettingsTab::AppearanceSettingsTab(StudioSettings& settings, QWidget* parent)
    : QWidget(parent), settings_(settings)
{
    auto* page = new QVBoxLayout(this);
    const SettingsSection section = addSettingsSection(page, AppStrings::settingsAppearance());

    color_ = new QPushButton(section.box);
    color_->setObjectName(QStringLiteral("filamentColorLabel"));
    color_->setAccessibleName(AppStrings::filamentColorLabel());
    // Also the size of the swatch that refresh() paints, so the colour fills the whole icon.
    color_->setIconSize(QSize(40, 16));
    addLabelledRow(section, AppStrings::filamentColorLabel(), color_);

    plate_ = new QComboBox(section.box);
    plate_->setObjectName(QStringLiteral("studioPlateStyle"));
    // The title is for reading; the raw text beside it is what the handler parses back and what
    // refresh() searches for.
    for (PlateStyle style : allPlateStyles)
        plate_->addItem(AppStrings::title(style), rawText(toString(style)));
    addLabelledRow(section, AppStrings::studioPlateStyle(), plate_);

    lighting_ = new QComboBox(section.box);
    lighting_->setObjectName(QStringLiteral("studioLightingPreset"));
    for (LightingPreset preset : allLightingPresets)
        lighting_->addItem(AppStrings::title(preset), rawText(toString(preset)));
    addLabelledRow(section, AppStrings::studioLightingPreset(), lighting_);
    page->addStretch();

    // Runs once the button and both pickers exist, since it touches all three.
    refresh();

    connect(color_, &QPushButton::clicked, this, [this] {
        // No alpha channel is offered: the filament is always opaque.
        const QColor chosen = QColorDialog::getColor(currentColor(), this, AppStrings::filamentColorLabel());
        // The dialog blocks until it closes and returns an invalid colour when cancelled, which
        // applyChosenColor() ignores.
        applyChosenColor(chosen);
    });
    connect(plate_, &QComboBox::activated, this, [this](int index) {
        // The item's text is turned back into the enum; text that names no style stores nothing.
        if (const auto style = plateStyleFromString(plate_->itemData(index).toString().toStdString()))
            settings_.setPlateStyle(*style);
    });
    connect(lighting_, &QComboBox::activated, this, [this](int index) {
        if (const auto preset = lightingPresetFromString(lighting_->itemData(index).toString().toStdString()))
            settings_.setLighting(*preset);
    });
    connect(&settings_, &StudioSettings::defaultFilamentColorChanged, this, &AppearanceSettingsTab::refresh);
    connect(&settings_, &StudioSettings::plateStyleChanged, this, &AppearanceSettingsTab::refresh);
    connect(&settings_, &StudioSettings::lightingChanged, this, &AppearanceSettingsTab::refresh);
}

void AppearanceSettingsTab::applyChosenColor(const QColor& color)
{
    // This is how a cancelled dialog ends, with the stored colour left as it was.
    if (!color.isValid())
        return;
    // Only a valid colour gets as far as this dereference.
    RenderColor chosen = *toRenderColor(color);
    chosen.alpha = 1.0f; // the filament is drawn opaque
    settings_.setDefaultFilamentColor(chosen);
}

// Gives the button and the dialog an opaque version of the stored colour. Alpha is forced on a
// local copy, so reading the colour never alters the settings.
QColor AppearanceSettingsTab::currentColor() const
{
    RenderColor color = settings_.defaultFilamentColor();
    color.alpha = 1.0f;
    return toQColor(color);
}

void AppearanceSettingsTab::refresh()
{
    // Selecting an item in code would emit currentIndexChanged. The colour button needs no
    // blocker, as setting its icon does not emit clicked.
    const QSignalBlocker blockPlate(plate_);
    const QSignalBlocker blockLighting(lighting_);
    QPixmap swatch(color_->iconSize());
    swatch.fill(currentColor());
    color_->setIcon(QIcon(swatch));
    // Finds the item by its raw text; a value without an item gives -1 and an empty selection.
    plate_->setCurrentIndex(plate_->findData(rawText(toString(settings_.plateStyle()))));
    lighting_->setCurrentIndex(lighting_->findData(rawText(toString(settings_.lighting()))));
}

} // namespace stratavue
