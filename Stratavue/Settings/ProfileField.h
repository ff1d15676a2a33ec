#pragma once

#include <QLocale>
#include <QWidget>

#include <functional>

class QLabel;
class QToolButton;

namespace stratavue {

// One row of the custom profile: a label, the value with its unit, and a stepper that
// moves the value by a fixed step inside a range. Writes only when a step is taken.
class ProfileField : public QWidget {
    Q_OBJECT
public:
    struct Range {
        double lower = 0;
        double upper = 0;
    };

    ProfileField(const QString& label, QString unit, std::function<double()> read, std::function<void(double)> write,
                 Range range, double step, QWidget* parent = nullptr);

    // One press of the stepper; nothing happens at the end of the range.
    void stepUp();
    void stepDown();
    // Shows the current value; writes nothing.
    void refresh();

    QString valueText() const;
    QToolButton* upButton() const { return up_; }
    QToolButton* downButton() const { return down_; }

    // value with 0 or 1 fraction digit in the locale, a space, then the unit.
    static QString formatted(double value, const QString& unit, const QLocale& locale = QLocale());

private:
    QString unit_;
    std::function<double()> read_;
    std::function<void(double)> write_;
    Range range_;
    double step_;
    QLabel* value_ = nullptr;
    QToolButton* up_ = nullptr;
    QToolButton* down_ = nullptr;
};

} // namespace stratavue
