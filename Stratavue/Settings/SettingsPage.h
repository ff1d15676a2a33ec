#pragma once

#include <QLocale>
#include <QString>

#include <array>
#include <optional>

namespace stratavue {

// The pages of the settings window, in tab order; raw values equal the case names.
enum class SettingsPage { general, appearance, analysis, cost, printers };

inline constexpr std::array allSettingsPages{SettingsPage::general, SettingsPage::appearance, SettingsPage::analysis,
                                             SettingsPage::cost, SettingsPage::printers};

QString toString(SettingsPage page);
// Exact, case-sensitive match of a raw value; nothing for any other text.
std::optional<SettingsPage> settingsPageFromString(const QString& raw);

// The symbol name standing for the locale's currency ("EUR" when it has none).
QString currencySymbolName(const QLocale& locale = QLocale());
// The symbol name standing for a currency, by its ISO 4217 code.
QString currencySymbolNameOf(const QString& code);

// The locale's ISO 4217 currency code, or "EUR" when the locale has no currency.
QString currencyCode(const QLocale& locale = QLocale());

} // namespace stratavue
