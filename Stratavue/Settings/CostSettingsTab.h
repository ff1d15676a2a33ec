#pragma once

#include <QLocale>
#include <QWidget>

#include <optional>

class QLineEdit;

namespace stratavue {

class StudioSettings;

// The cost page: spool price and weight, energy price and printer power. A committed
// edit that parses replaces its rate; one that does not changes nothing. GUI thread only.
class CostSettingsTab : public QWidget {
    Q_OBJECT
public:
    enum class Field { spoolPrice, spoolWeight, energyPrice, printerPower };

    explicit CostSettingsTab(StudioSettings& settings, QWidget* parent = nullptr);

    // Shows the rates held by the settings, in the current locale; writes nothing.
    void refresh();

    QLineEdit* editor(Field field) const;

    // Money in the locale's currency (euros when it has none).
    static QString formatMoney(double value, const QLocale& locale = QLocale());
    static std::optional<double> parseMoney(const QString& text, const QLocale& locale = QLocale());
    // A plain decimal number of the locale.
    static QString formatNumber(double value, const QLocale& locale = QLocale());
    static std::optional<double> parseNumber(const QString& text, const QLocale& locale = QLocale());

protected:
    // A change of the user's locale reformats the values.
    void changeEvent(QEvent* event) override;

private:
    void commit(Field field);

    StudioSettings& settings_;
    QLineEdit* editors_[4] = {};
};

} // namespace stratavue
