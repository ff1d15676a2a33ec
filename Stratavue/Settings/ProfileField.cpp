/*
 * Steps a number up and down inside a range and shows it with its unit. The row keeps no copy of
 * the number: a press reads it through read_, passes the moved value to write_, and refresh then
 * reads it again, so the label shows what the owner really holds.
 */
#include "Stratavue/Settings/ProfileField.h"

#include "Stratavue/Settings/SettingsForm.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace stratavue {

ProfileField::ProfileField(const QString& label, QString unit, std::function<double()> read,
                           std::function<void(double)> write, Range range, double step, QWidget* parent)
    : QWidget(parent), unit_(std::move(unit)), read_(std::move(read)), write_(std::move(write)), range_(range),
      step_(step)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* name = plainLabel(label, this);
    value_ = plainLabel(QString(), this);
    value_->setObjectName(QStringLiteral("value"));
    value_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    value_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    down_ = new QToolButton(this);
    down_->setText(QStringLiteral("\u2212"));
    down_->setAccessibleName(label + QStringLiteral(" \u2212"));
    up_ = new QToolButton(this);
    up_->setText(QStringLiteral("+"));
    up_->setAccessibleName(label + QStringLiteral(" +"));
    layout->addWidget(name, 1);
    layout->addWidget(value_);
    layout->addWidget(down_);
    layout->addWidget(up_);
    connect(up_, &QToolButton::clicked, this, &ProfileField::stepUp);
    connect(down_, &QToolButton::clicked, this, &ProfileField::stepDown);
    // Calls read_ before the constructor returns, so the callback must already work by then.
    refresh();
}

void ProfileField::stepUp()
{
    const double value = read_();
    // Negated so that NaN, which fails every ordering comparison, also stops here and is not
    // written.
    if (!(value < range_.upper))
        return;
    // The last step may be shorter: with a range of 0 to 10 and a step of 3, 9 becomes 10, not 12.
    write_(std::clamp(value + step_, range_.lower, range_.upper));
    refresh();
}

void ProfileField::stepDown()
{
    const double value = read_();
    if (!(value > range_.lower))
        return;
    write_(std::clamp(value - step_, range_.lower, range_.upper));
    refresh();
}

void ProfileField::refresh()
{
    const double value = read_();
    value_->setText(formatted(value, unit_));
    up_->setEnabled(value < range_.upper);
    down_->setEnabled(value > range_.lower);
}

QString ProfileField::valueText() const { return value_->text(); }

QString ProfileField::formatted(double value, const QString& unit, const QLocale& locale)
{
    // Rounds for display only: 2.04 gives 2.0 and is shown as "2", while 2.26 gives 2.3.
    const double tenths = std::round(value * 10.0) / 10.0;
    const bool whole = std::fabs(tenths - std::round(tenths)) < 1e-9;
    const QString number = whole ? locale.toString(std::round(tenths), 'f', 0) : locale.toString(tenths, 'f', 1);
    return number + QLatin1Char(' ') + unit;
}

} // namespace stratavue
