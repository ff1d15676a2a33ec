#include "Stratavue/Inspector/CostRow.h"

#include "Stratavue/Components/DialogLayout.h"
#include "Stratavue/Components/TextRole.h"
#include "Stratavue/Inspector/InspectorRow.h"
#include "Stratavue/Inspector/InspectorStrings.h"
#include "Stratavue/Model/AppStrings.h"

#include <QLabel>
#include <QVBoxLayout>

namespace stratavue {

CostRow::Texts CostRow::texts(const PrintCost& cost, const QLocale& locale)
{
    return Texts{
        AppStrings::money(cost.total(), locale),
        AppStrings::costBreakdown(AppStrings::money(cost.filament, locale), AppStrings::money(cost.energy, locale)),
    };
}

CostRow::CostRow(const PrintCost& cost, QWidget* parent) : QWidget(parent)
{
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
