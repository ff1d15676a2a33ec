/*
 * Builds the analysis page and keeps it in step with StudioSettings. A user's action calls a
 * setter on the settings, and their change signals lead back to refresh(), which reloads the
 * switch, the picker and the threshold fields. The threshold rows come from one table, so a label,
 * unit, range or step is changed there and not in the constructor. The settings hold the values,
 * and the controls only display them.
 */
#include "Stratavue/Settings/AnalysisSettingsTab.h"

#include "Stratavue/Model/AppStrings.h"
#include "Stratavue/Model/StudioSettings.h"
#include "Stratavue/Settings/ProfileField.h"
#include "Stratavue/Settings/SettingsForm.h"
#include "Stratavue/Settings/SettingsStrings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace stratavue {

namespace {

// One row of the custom profile. The pointer to member lets the same pair of lambdas in the
// constructor read and write whichever value the row names.
struct Threshold {
    // A function rather than a string, so the text is looked up when the page is built and not
    // when this static table is initialised.
    QString (*label)();
    const char* unit; // UTF-8
    double MaterialProfile::*field;
    ProfileField::Range range;
    double step;
};

// The order here is the order of the rows on the page and of fields_.
const Threshold thresholds[] = {
    {&AppStrings::profileOverhangAngle, "°", &MaterialProfile::maximumOverhangAngle, {20, 89}, 1},
    {&AppStrings::profileBridgeLength, "mm", &MaterialProfile::maximumBridgeLength, {1, 200}, 1},
    {&AppStrings::profileIslandArea, "mm²", &MaterialProfile::minimumIslandArea, {0.1, 50}, 0.5},
    {&AppStrings::profileLayerTime, "s", &MaterialProfile::minimumLayerTime, {0, 120}, 1},
    {&AppStrings::profileWallSpeed, "mm/s", &MaterialProfile::maximumOuterWallSpeed, {5, 500}, 5},
    {&AppStrings::profileVolumetricFlow, "mm³/s", &MaterialProfile::maximumVolumetricFlow, {1, 100}, 1},
};

// Built-in profiles show their id in capitals, so an id "abc" reads "ABC"; the custom profile has
// a title of its own.
QString profileTitle(const MaterialProfile& profile)
{
    if (profile.id == "custom")
        return AppStrings::profileCustomName();
    return QString::fromStdString(profile.id).toUpper();
}

} // namespace

AnalysisSettingsTab::AnalysisSettingsTab(StudioSettings& settings, QWidget* parent)
    : QWidget(parent), settings_(settings)
{
    auto* page = new QVBoxLayout(this);

    const SettingsSection analysis = addSettingsSection(page, AppStrings::settingsAnalysis());
    onOpen_ = new QCheckBox(AppStrings::settingsAnalyzeOnOpen(), analysis.box);
    onOpen_->setObjectName(QStringLiteral("settingsAnalyzeOnOpen"));
    analysis.form->addRow(onOpen_);
    fallback_ = new QComboBox(analysis.box);
    fallback_->setObjectName(QStringLiteral("settingsFallbackProfile"));
    addLabelledRow(analysis, AppStrings::settingsFallbackProfile(), fallback_);
    addFootnote(analysis, AppStrings::settingsFallbackFootnote());

    const SettingsSection custom = addSettingsSection(page, AppStrings::settingsCustomProfile());
    // The lambdas capture the member pointer by value and look the profile up through settings_ at
    // each call, so they hold no copy that could go stale.
    for (const Threshold& threshold : thresholds) {
        auto* field = new ProfileField(
            threshold.label(), QString::fromUtf8(threshold.unit),
            [this, member = threshold.field] { return settings_.customProfile().*member; },
            [this, member = threshold.field](double value) {
                // Each step replaces the whole profile.
                MaterialProfile profile = settings_.customProfile();
                // Only this member changes; the other thresholds keep the values just read from
                // the settings.
                profile.*member = value;
                settings_.setCustomProfile(profile);
            },
            threshold.range, threshold.step, custom.box);
        field->setObjectName(threshold.label());
        custom.form->addRow(field);
        fields_.append(field);
    }
    page->addStretch();

    // The controls are filled before the connections below exist, so building the page stores
    // nothing.
    refresh();

    // clicked, unlike toggled, is not emitted by setChecked(), so refresh() cannot write back
    // through it.
    connect(onOpen_, &QCheckBox::clicked, this, [this](bool on) { settings_.setAnalyzesOnOpen(on); });
    // The id is copied out of the item before the setter runs, because the change signal leads to
    // refresh(), which empties and refills this picker.
    connect(fallback_, &QComboBox::activated, this,
            [this](int index) { settings_.setFallbackProfileID(fallback_->itemData(index).toString()); });
    connect(&settings_, &StudioSettings::analyzesOnOpenChanged, this, &AnalysisSettingsTab::refresh);
    connect(&settings_, &StudioSettings::fallbackProfileIDChanged, this, &AnalysisSettingsTab::refresh);
    connect(&settings_, &StudioSettings::customProfileChanged, this, &AnalysisSettingsTab::refresh);
}

// Rebuilds the list with the built-in profiles first and the custom one last. Clearing drops the
// selection, so the caller has to select an item afterwards.
void AnalysisSettingsTab::fillFallbackPicker()
{
    fallback_->clear();
    for (const MaterialProfile& profile : MaterialProfile::builtIn())
        fallback_->addItem(profileTitle(profile), QString::fromStdString(profile.id));
    fallback_->addItem(profileTitle(settings_.customProfile()), QString::fromStdString(settings_.customProfile().id));
}

void AnalysisSettingsTab::refresh()
{
    // Refilling the picker moves its current index several times; the blockers keep those steps
    // from observers until the function returns.
    const QSignalBlocker blockSwitch(onOpen_);
    const QSignalBlocker blockPicker(fallback_);
    onOpen_->setChecked(settings_.analyzesOnOpen());
    fillFallbackPicker();
    // Must follow the refill. An id that matches no item gives -1, which leaves the picker without
    // a selection.
    fallback_->setCurrentIndex(fallback_->findData(settings_.fallbackProfileID()));
    for (ProfileField* field : std::as_const(fields_))
        field->refresh();
}

void AnalysisSettingsTab::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LocaleChange)
        refresh();
    QWidget::changeEvent(event);
}

} // namespace stratavue
