#include "Stratavue/Inspector/InspectorRow.h"

#include "Stratavue/Inspector/InspectorStyle.h"

#include <QHBoxLayout>
#include <QLabel>

namespace stratavue {

InspectorRow::InspectorRow(const QString& label, const QString& value, QWidget* parent)
    : QWidget(parent)
{
    setFont(InspectorStyle::calloutFont(font()));
    label_ = InspectorStyle::secondaryLabel(label, this);
    label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    value_ = new QLabel(value, this);
    value_->setTextFormat(Qt::PlainText);
    value_->setAlignment(Qt::AlignRight | Qt::AlignTop);
    value_->setWordWrap(true);
    value_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    value_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 6, 0, 6);
    layout->addWidget(label_, 0, Qt::AlignTop);
    layout->addSpacing(12);
    layout->addStretch(1);
    layout->addWidget(value_, 0, Qt::AlignTop);

    // One element for assistive technologies: the label and its value read together.
    setAccessibleName(label + QStringLiteral(" : ") + value);
}

QString InspectorRow::label() const
{
    return label_->text();
}

QString InspectorRow::value() const
{
    return value_->text();
}

void InspectorRow::setValue(const QString& value)
{
    if (value_->text() == value) {
        return;
    }
    value_->setText(value);
    setAccessibleName(label_->text() + QStringLiteral(" : ") + value);
}

} // namespace stratavue
