#include "Stratavue/Settings/LiveSettingsTab.h"

#include "Stratavue/Model/AppStrings.h"
#include "Stratavue/Model/StudioSettings.h"
#include "Stratavue/Settings/SettingsForm.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

namespace stratavue {

LiveSettingsTab::LiveSettingsTab(StudioSettings& settings, QWidget* parent) : QWidget(parent), settings_(settings)
{
    auto* page = new QVBoxLayout(this);
    const SettingsSection section = addSettingsSection(page, AppStrings::settingsLivePrinters());
    auto* list = new QWidget(section.box);
    rows_ = new QVBoxLayout(list);
    rows_->setContentsMargins(0, 0, 0, 0);
    section.form->addRow(list);
    addFootnote(section, AppStrings::settingsLivePrintersFootnote());
    page->addStretch();
    refresh();
    connect(&settings_, &StudioSettings::livePrintersChanged, this, &LiveSettingsTab::refresh);
}

void LiveSettingsTab::refresh()
{
    while (QLayoutItem* item = rows_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const auto& printers = settings_.livePrinters();
    if (printers.empty()) {
        rows_->addWidget(plainLabel(AppStrings::settingsLivePrintersEmpty()));
        return;
    }
    // Names and hosts are the user's own text: shown as typed, never as markup.
    for (const PrinterConnection& printer : printers)
        rows_->addWidget(plainLabel(printer.name + QStringLiteral(" \u2014 ") + printer.host));
}

} // namespace stratavue
