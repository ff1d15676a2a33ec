#include "Stratavue/Inspector/InspectorRow.h"

#include "Stratavue/Components/DialogLayout.h"
#include "Stratavue/Components/TextRole.h"

#include <QLabel>
#include <QResizeEvent>

#include <algorithm>

namespace stratavue {

namespace {

constexpr int padding = 6; // above and below
constexpr int gap = 12;    // at least between label and value

} // namespace

InspectorRow::InspectorRow(const QString& label, const QString& value, QWidget* parent) : QWidget(parent)
{
    setFont(textFont(TextRole::callout, font()));
    label_ = secondaryLabel(label, this);
    value_ = new QLabel(value, this);
    value_->setTextFormat(Qt::PlainText);
    value_->setAlignment(Qt::AlignRight | Qt::AlignTop);
    value_->setWordWrap(true);
    value_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    // One element for assistive technologies: the label and its value read together.
    setAccessibleName(label + QStringLiteral(" : ") + value);
}

// The children are placed by hand: a box layout's guess at a wrapping label's width leaves
// empty lines under short values. The value takes the rest of the line and wraps only when
// the line is too short for it.
int InspectorRow::valueWidth(int width) const { return std::max(1, width - label_->sizeHint().width() - gap); }

int InspectorRow::heightForWidth(int width) const
{
    const int text = std::max(label_->sizeHint().height(), value_->heightForWidth(valueWidth(width)));
    return text + 2 * padding;
}

QSize InspectorRow::sizeHint() const
{
    const QSize value = QFontMetrics(value_->font()).size(0, value_->text());
    const int width = label_->sizeHint().width() + gap + value.width();
    return QSize(width, heightForWidth(width));
}

QSize InspectorRow::minimumSizeHint() const
{
    const int width = label_->sizeHint().width() + gap + QFontMetrics(value_->font()).averageCharWidth() * 6;
    return QSize(width, label_->sizeHint().height() + 2 * padding);
}

void InspectorRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const QSize label = label_->sizeHint();
    label_->setGeometry(0, padding, label.width(), label.height());
    const int width = valueWidth(this->width());
    value_->setGeometry(this->width() - width, padding, width, value_->heightForWidth(width));
}

QString InspectorRow::label() const { return label_->text(); }

QString InspectorRow::value() const { return value_->text(); }

void InspectorRow::setValue(const QString& value)
{
    if (value_->text() == value) {
        return;
    }
    value_->setText(value);
    updateGeometry();
    setAccessibleName(label_->text() + QStringLiteral(" : ") + value);
}

} // namespace stratavue
