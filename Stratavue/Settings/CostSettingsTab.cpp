/*
 * Builds the cost page and converts between the stored rates and text in the user's locale.
 * refresh() formats the rates into the editors, and commit() parses an edited field, replaces that
 * one rate and refreshes again. The editor's modified flag links the two: refresh() clears it,
 * typing sets it, and commit() does nothing without it. A table of rows ties each field to its
 * label, its rate and the choice between money and plain number.
 */
#include "Stratavue/Settings/CostSettingsTab.h"

#include "Stratavue/Model/AppStrings.h"
#include "Stratavue/Model/StudioSettings.h"
#include "Stratavue/Settings/SettingsForm.h"
#include "Stratavue/Settings/SettingsPage.h"
#include "Stratavue/Settings/SettingsStrings.h"

#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <cmath>

namespace stratavue {

namespace {

using Rates = PrintCost::Rates;

// Describes one editor. The money flag selects the formatter in refresh() and the parser in
// commit(), so both directions agree.
struct Row {
    CostSettingsTab::Field field;
    const char* name;
    QString (*label)();
    double Rates::*member;
    bool money;
};

// Must stay in the order of CostSettingsTab::Field, because commit() uses the enum value as the
// index: energyPrice is 2 and has to be rows[2].
const Row rows[] = {
    {CostSettingsTab::Field::spoolPrice, "settingsSpoolPrice", &AppStrings::settingsSpoolPrice, &Rates::spoolPrice,
     true},
    {CostSettingsTab::Field::spoolWeight, "settingsSpoolWeight", &AppStrings::settingsSpoolWeight, &Rates::spoolWeight,
     false},
    {CostSettingsTab::Field::energyPrice, "settingsEnergyPrice", &AppStrings::settingsEnergyPrice, &Rates::energyPrice,
     true},
    {CostSettingsTab::Field::printerPower, "settingsPrinterPower", &AppStrings::settingsPrinterPower,
     &Rates::printerPower, false},
};

// Adds the symbol only when it differs from the code: "EUR" with the sign "€" becomes "EUR (€)",
// while a currency whose sign is its own code shows the code once.
QString currencyEntry(const QString& code, const QLocale& locale)
{
    const QString sign = AppStrings::currencySymbol(code, locale);
    return sign == code ? code : code + QStringLiteral(" (") + sign + QLatin1Char(')');
}

// Drops plain, no-break and narrow no-break spaces, which some locales put between digit groups or
// before a currency sign: "1 234,5" becomes "1234,5".
QString withoutSpaces(QString text)
{
    text.remove(QChar(u' '));
    text.remove(QChar(u'\u00a0'));
    text.remove(QChar(u'\u202f'));
    return text;
}

} // namespace

CostSettingsTab::CostSettingsTab(StudioSettings& settings, QWidget* parent) : QWidget(parent), settings_(settings)
{
    auto* page = new QVBoxLayout(this);
    const SettingsSection section = addSettingsSection(page, AppStrings::settingsCost());
    currency_ = new QComboBox(section.box);
    currency_->setObjectName(QStringLiteral("settingsCurrency"));
    currency_->setAccessibleName(AppStrings::settingsCurrency());
    for (const QString& code : AppStrings::offeredCurrencies())
        currency_->addItem(currencyEntry(code, QLocale()), code);
    section.form->addRow(AppStrings::settingsCurrency(), currency_);
    connect(currency_, &QComboBox::activated, this,
            [this](int index) { settings_.setCurrency(currency_->itemData(index).toString()); });
    for (const Row& row : rows) {
        auto* editor = new QLineEdit(section.box);
        editor->setObjectName(QLatin1String(row.name));
        editor->setAccessibleName(row.label());
        editor->setAlignment(Qt::AlignRight);
        section.form->addRow(row.label(), editor);
        editors_[static_cast<int>(row.field)] = editor;
        // editingFinished comes on Return and again when focus leaves, so commit() has to tolerate
        // a call with nothing new to store.
        connect(editor, &QLineEdit::editingFinished, this, [this, field = row.field] { commit(field); });
    }
    page->addStretch();
    // Needs the whole editors_ array filled, so it comes after the loop.
    refresh();
    connect(&settings_, &StudioSettings::costRatesChanged, this, &CostSettingsTab::refresh);
}

QLineEdit* CostSettingsTab::editor(Field field) const { return editors_[static_cast<int>(field)]; }

void CostSettingsTab::refresh()
{
    const QLocale locale;
    {
        const QSignalBlocker block(currency_);
        currency_->setCurrentIndex(currency_->findData(settings_.currency()));
    }
    const Rates& rates = settings_.costRates();
    for (const Row& row : rows) {
        QLineEdit* field = editor(row.field);
        const QSignalBlocker block(field);
        const double value = rates.*row.member;
        field->setText(row.money ? formatMoney(value, locale) : formatNumber(value, locale));
        // Marks the text as a display of the stored rate, which commit() then leaves alone until
        // the user types.
        field->setModified(false);
    }
}

void CostSettingsTab::commit(Field field)
{
    QLineEdit* input = editor(field);
    // Leaving a field the user did not touch must not store its rounded display.
    if (!input->isModified())
        return;
    // Cleared before storing, so a second editingFinished for the same edit returns early.
    input->setModified(false);
    const Row& row = rows[static_cast<int>(field)];
    const auto value = row.money ? parseMoney(input->text()) : parseNumber(input->text());
    // Text that does not parse is replaced by the stored rate.
    if (!value) {
        refresh();
        return;
    }
    // Works on a copy of all the rates, so the other three are written back unchanged.
    Rates rates = settings_.costRates();
    rates.*row.member = *value;
    settings_.setCostRates(rates);
    // Puts the typed text into the standard format even if the rate itself stayed the same.
    refresh();
}

QString CostSettingsTab::formatMoney(double value, const QLocale& locale) { return AppStrings::money(value, locale); }

// Removes the symbol and code of the chosen currency and of the locale's own, so the user may type
// either or none. With euros in a German locale, "24,99 €" and "24,99 EUR" both give 24.99. Text
// holding nothing but a currency sign ends up empty and yields no value.
std::optional<double> CostSettingsTab::parseMoney(const QString& text, const QLocale& locale)
{
    QString number = text;
    number.remove(AppStrings::currencySymbol(AppStrings::moneyCurrency(), locale));
    number.remove(AppStrings::moneyCurrency());
    number.remove(locale.currencySymbol(QLocale::CurrencySymbol));
    number.remove(currencyCode(locale));
    return parseNumber(number, locale);
}

// Rounds to three decimals and then trims: in an English locale 0.25 goes from "0.250" to "0.25",
// and 1000 from "1,000.000" to "1,000".
QString CostSettingsTab::formatNumber(double value, const QLocale& locale)
{
    QString text = locale.toString(value, 'f', 3);
    const QString point = locale.decimalPoint();
    if (text.contains(point)) {
        // The loop stops at the decimal point at the latest, so zeros of the whole part stay.
        while (text.endsWith(locale.zeroDigit()))
            text.chop(locale.zeroDigit().size());
        if (text.endsWith(point))
            text.chop(point.size());
    }
    return text;
}

// Reads a number as the locale writes it, ignoring spaces. Empty or unreadable text gives nullopt,
// which commit() takes as a reason to restore the old value.
std::optional<double> CostSettingsTab::parseNumber(const QString& text, const QLocale& locale)
{
    const QString trimmed = withoutSpaces(text.trimmed());
    if (trimmed.isEmpty())
        return std::nullopt;
    bool ok = false;
    double value = locale.toDouble(trimmed, &ok);
    // Misplaced separators make the first attempt fail: in an English locale "12,34.5" is read as
    // 1234.5 once they are removed.
    if (!ok) {
        // Grouping typed without the locale's own separator.
        QString ungrouped = trimmed;
        ungrouped.remove(locale.groupSeparator());
        value = locale.toDouble(ungrouped, &ok);
    }
    // Infinity and NaN are refused even when the conversion itself succeeds.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

void CostSettingsTab::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LocaleChange)
        refresh();
    QWidget::changeEvent(event);
}

} // namespace stratavue
