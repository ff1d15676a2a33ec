#pragma once

#include <QLocale>
#include <QWidget>

#include <optional>

class QComboBox;
class QLineEdit;

namespace stratavue {

class StudioSettings;

// The cost page: the currency, spool price and weight, energy price and printer power. A
// committed edit that parses replaces its rate; one that does not changes nothing. GUI thread only.
class CostSettingsTab : public QWidget {
    Q_OBJECT
public:
    enum class Field { spoolPrice, spoolWeight, energyPrice, printerPower };

    explicit CostSettingsTab(StudioSettings& settings, QWidget* parent = nullptr);

    // Shows the rates held by the settings, in the current locale; writes nothing.
    void refresh();

    QLineEdit* editor(Field field) const;
    // The currency of the prices and of every amount shown, whatever the locale's.
    QComboBox* currencyPicker() const { return currency_; }

    // Money in the currency chosen, laid out as the locale lays money out.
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
    QComboBox* currency_ = nullptr;
};

} // namespace stratavue
