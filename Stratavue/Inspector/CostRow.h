#pragma once

#include "GcodeCore/PrintCost.h"

#include <QLocale>
#include <QString>
#include <QWidget>

namespace stratavue {

// What a print costs: the total in the user's currency over a caption that splits it into
// filament and electricity. GUI thread.
class CostRow final : public QWidget {
    Q_OBJECT

public:
    struct Texts {
        QString total;
        QString caption;
        bool operator==(const Texts&) const = default;
    };

    // Amounts in the locale's currency ("EUR" when it has none); nothing is converted. The total
    // is the sum of the parts as shown, so that the texts agree. Pure.
    static Texts texts(const PrintCost& cost, const QLocale& locale = QLocale());
    // An amount rounded as its money text shows it (to the cent for the euro).
    static double shownAmount(double amount, const QLocale& locale = QLocale());
    // The total that agrees with the parts as shown.
    static double shownTotal(const PrintCost& cost, const QLocale& locale = QLocale());

    explicit CostRow(const PrintCost& cost, QWidget* parent = nullptr);
};

} // namespace stratavue
