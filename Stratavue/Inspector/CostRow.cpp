/*
 * Shows the cost of a print as a total over a caption with its two parts. The static functions do
 * the arithmetic and the texts, and the widget only lays them out. The number of decimals is read
 * back from the locale's own money text, so rounding follows what the user sees.
 */
#include "Stratavue/Inspector/CostRow.h"

#include "Stratavue/Components/DialogLayout.h"
#include "Stratavue/Components/TextRole.h"
#include "Stratavue/Inspector/InspectorRow.h"
#include "Stratavue/Inspector/InspectorStrings.h"
#include "Stratavue/Model/AppStrings.h"

#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

namespace stratavue {

namespace {

// The fraction digits a money text of the locale shows, read from the text of zero ("0,00 €").
int moneyFractionDigits(const QLocale& locale)
{
    const QString zero = AppStrings::money(0.0, locale);
    const QString digit = locale.zeroDigit();
    const QString point = locale.decimalPoint();
    const qsizetype first = zero.indexOf(digit);
    // No zero digit, or none followed at once by the decimal point, means whole amounts. For "0,00
    // €" the count starts after the comma and gives 2.
    if (first < 0 || !QStringView(zero).sliced(first + digit.size()).startsWith(point))
        return 0;
    // Steps by the digit's length, since a locale's digit may take two UTF-16 units.
    int digits = 0;
    for (qsizetype at = first + digit.size() + point.size(); QStringView(zero).sliced(at).startsWith(digit);
         at += digit.size())
        ++digits;
    return digits;
}

} // namespace

// With two decimals 1.239 becomes 123.9, rounds to 124 and returns as 1.24.
double CostRow::shownAmount(double amount, const QLocale& locale)
{
    const double scale = std::pow(10.0, moneyFractionDigits(locale));
    return std::round(amount * scale) / scale;
}

// Rounds before adding: 1.004 and 2.004 give 1.00 + 2.00 = 3.00, where the raw sum 3.008 would
// show as 3.01 beside them.
double CostRow::shownTotal(const PrintCost& cost, const QLocale& locale)
{
    return shownAmount(cost.filament, locale) + shownAmount(cost.energy, locale);
}

CostRow::Texts CostRow::texts(const PrintCost& cost, const QLocale& locale)
{
    return Texts{
        AppStrings::money(shownTotal(cost, locale), locale),
        AppStrings::costBreakdown(AppStrings::money(cost.filament, locale), AppStrings::money(cost.energy, locale)),
    };
}

CostRow::CostRow(const PrintCost& cost, QWidget* parent) : QWidget(parent)
{
    // Read once, in the default locale; another cost needs a new row.
    const Texts shown = texts(cost);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 6);
    layout->setSpacing(0);
    layout->addWidget(new InspectorRow(AppStrings::summaryCost(), shown.total, this));
    QLabel* caption = secondaryLabel(shown.caption, this);
    caption->setObjectName(QStringLiteral("costCaption"));
    caption->setFont(textFont(TextRole::caption, caption->font()));
    caption->setWordWrap(true);
    layout->addWidget(caption);
}

} // namespace stratavue
