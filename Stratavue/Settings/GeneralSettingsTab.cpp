/*
 * Builds the general page: default printer, integration switch, launch behaviour and a button that
 * replays the onboarding. The first three follow one cycle, in which a user's choice calls a
 * setter on StudioSettings and the change signal runs refresh() to show the stored value again.
 * The onboarding button holds no value, so refresh() leaves it out; it resets a flag and asks the
 * owner's callback to open a window.
 */
#include "Stratavue/Settings/GeneralSettingsTab.h"

#include "Stratavue/Model/AppStrings.h"
#include "Stratavue/Model/PrinterPreset.h"
#include "Stratavue/Model/StudioSettings.h"
#include "Stratavue/Settings/SettingsForm.h"
#include "Stratavue/Settings/SettingsStrings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QSettings>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace stratavue {

GeneralSettingsTab::GeneralSettingsTab(StudioSettings& settings, QSettings& store, OpenWindow openWindow,
                                       QWidget* parent)
    : QWidget(parent), settings_(settings), store_(store), openWindow_(std::move(openWindow))
{
    auto* page = new QVBoxLayout(this);

    const SettingsSection printerSection = addSettingsSection(page, AppStrings::settingsPrinter());
    printer_ = new QComboBox(printerSection.box);
    printer_->setObjectName(QStringLiteral("studioPrinter"));
    // The name is shown and the id is kept as item data; settings and lookups use the id, so a
    // preset can be renamed without losing the choice.
    for (const PrinterPreset& preset : PrinterPreset::all())
        printer_->addItem(preset.name, preset.id);
    addLabelledRow(printerSection, AppStrings::studioPrinter(), printer_);
    addFootnote(printerSection, AppStrings::settingsPrinterFootnote());

    const SettingsSection integrations = addSettingsSection(page, AppStrings::settingsIntegrations());
    spoolhaven_ = new QCheckBox(AppStrings::settingsSpoolhaven(), integrations.box);
    spoolhaven_->setObjectName(QStringLiteral("settingsSpoolhaven"));
    integrations.form->addRow(spoolhaven_);
    addFootnote(integrations, AppStrings::settingsSpoolhavenFootnote());

    const SettingsSection launchSection = addSettingsSection(page, AppStrings::settingsLaunch());
    launch_ = new QComboBox(launchSection.box);
    launch_->setObjectName(QStringLiteral("settingsLaunch"));
    // The raw text stored with each title is parsed back into the enum when the user chooses, and
    // refresh() searches for it.
    for (StudioSettings::LaunchBehaviour behaviour : allLaunchBehaviours)
        launch_->addItem(AppStrings::title(behaviour), rawText(toString(behaviour)));
    addLabelledRow(launchSection, AppStrings::settingsLaunch(), launch_);

    const SettingsSection onboardingSection = addSettingsSection(page, AppStrings::settingsOnboardingSection());
    onboarding_ = new QPushButton(AppStrings::settingsReplayOnboarding(), onboardingSection.box);
    onboarding_->setObjectName(QStringLiteral("settingsReplayOnboarding"));
    onboardingSection.form->addRow(onboarding_);
    page->addStretch();

    // Comes after the three value controls are created, as it reads and sets them all.
    refresh();

    // Only the user's own choices write: filling and refreshing the controls never does.
    connect(printer_, &QComboBox::activated, this,
            [this](int index) { settings_.setDefaultPrinterID(printer_->itemData(index).toString()); });
    connect(spoolhaven_, &QCheckBox::clicked, this, [this](bool on) { settings_.setSpoolhavenEnabled(on); });
    connect(launch_, &QComboBox::activated, this, [this](int index) {
        const auto behaviour = launchBehaviourFromString(launch_->itemData(index).toString().toStdString());
        // Text that names no behaviour leaves the setting as it is.
        if (behaviour)
            settings_.setLaunchBehaviour(*behaviour);
    });
    connect(onboarding_, &QPushButton::clicked, this, [this] {
        // Reset before the window is requested, so anything that reads the flag while opening
        // already finds it false.
        settings_.setHasSeenOnboarding(false);
        // The callback may be empty, and calling an empty std::function throws; the flag is reset
        // either way.
        if (openWindow_)
            openWindow_(QStringLiteral("welcome"));
    });
    // These also bring in changes made elsewhere, so the page stays current while it is open.
    connect(&settings_, &StudioSettings::defaultPrinterIDChanged, this, &GeneralSettingsTab::refresh);
    connect(&settings_, &StudioSettings::spoolhavenEnabledChanged, this, &GeneralSettingsTab::refresh);
    connect(&settings_, &StudioSettings::launchBehaviourChanged, this, &GeneralSettingsTab::refresh);
}

// Copies the three stored values into their controls. It can run inside a control's own handler,
// when the setter called there emits its change signal.
void GeneralSettingsTab::refresh()
{
    // Keeps currentIndexChanged and toggled from going out while values are set in code; signals
    // resume when the function returns.
    const QSignalBlocker blockPrinter(printer_);
    const QSignalBlocker blockSwitch(spoolhaven_);
    const QSignalBlocker blockLaunch(launch_);
    // A stored id that matches no preset gives -1, so the picker shows no selection rather than a
    // wrong printer.
    printer_->setCurrentIndex(printer_->findData(settings_.defaultPrinterID()));
    spoolhaven_->setChecked(settings_.spoolhavenEnabled());
    launch_->setCurrentIndex(launch_->findData(rawText(toString(settings_.launchBehaviour()))));
}

} // namespace stratavue
