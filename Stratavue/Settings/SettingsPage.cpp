/*
 * Maps settings pages to and from their stored text, and currencies to symbol names. Both lookups
 * by text compare exactly, and an unknown currency still gets a symbol whereas an unknown page
 * gives no result.
 */
#include "Stratavue/Settings/SettingsPage.h"

namespace stratavue {

QString toString(SettingsPage page)
{
    switch (page) {
    case SettingsPage::general:
        return QStringLiteral("general");
    case SettingsPage::appearance:
        return QStringLiteral("appearance");
    case SettingsPage::analysis:
        return QStringLiteral("analysis");
    case SettingsPage::cost:
        return QStringLiteral("cost");
    case SettingsPage::printers:
        return QStringLiteral("printers");
    }
    // Reached only by a value outside the enumerators, such as one cast from a bad integer.
    return QStringLiteral("general");
}

std::optional<SettingsPage> settingsPageFromString(const QString& raw)
{
    // Searches with toString, so the two directions cannot disagree; a page left out of
    // allSettingsPages would be written but never read back.
    for (SettingsPage page : allSettingsPages) {
        if (toString(page) == raw)
            return page;
    }
    return std::nullopt;
}

QString currencyCode(const QLocale& locale)
{
    const QString code = locale.currencySymbol(QLocale::CurrencyIsoCode);
    return code.isEmpty() ? QStringLiteral("EUR") : code;
}

QString currencySymbolName(const QLocale& locale) { return currencySymbolNameOf(currencyCode(locale)); }

QString currencySymbolNameOf(const QString& code)
{
    struct Row {
        std::initializer_list<const char*> codes;
        const char* symbol;
    };
    static const Row rows[] = {
        {{"EUR"}, "eurosign.circle"},       {{"USD", "CAD", "AUD", "NZD", "MXN"}, "dollarsign.circle"},
        {{"GBP"}, "sterlingsign.circle"},   {{"CHF"}, "francsign.circle"},
        {{"CNY", "JPY"}, "yensign.circle"}, {{"SEK", "NOK", "DKK"}, "coloncurrencysign.circle"},
    };
    for (const Row& row : rows) {
        for (const char* candidate : row.codes) {
            if (code == QLatin1String(candidate))
                return QLatin1String(row.symbol);
        }
    }
    // "CAD" stops at the dollar row above, while "PLN", the empty text or a lower-case "usd" match
    // no row and end here.
    return QStringLiteral("banknote");
}

} // namespace stratavue
