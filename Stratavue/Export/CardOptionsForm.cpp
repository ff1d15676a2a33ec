/*
 * Ties a combo box to the model's card size in both directions. A user's choice is written to the
 * model by its index, and cardSizeChanged brings the model's value back into the box.
 */
#include "Stratavue/Export/CardOptionsForm.h"

#include "Stratavue/Components/TextRole.h"
#include "Stratavue/Export/ExportStrings.h"
#include "Stratavue/Export/ExportViewModel.h"
#include "Stratavue/Model/AppStrings.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QSignalBlocker>

#include <algorithm>

namespace stratavue {

CardOptionsForm::CardOptionsForm(ExportViewModel& model, QWidget* parent) : QWidget(parent), model_(model)
{
    setObjectName(QStringLiteral("cardOptionsForm"));
    auto* form = new QFormLayout(this);
    form->setContentsMargins(0, 0, 0, 0);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);

    // The entries are matched to allPrintCardSizes by position, so square and portrait must stand
    // here in the same order as there; a new size needs an entry at its own index.
    size_ = new QComboBox(this);
    size_->addItem(AppStrings::cardSizeSquare());
    size_->addItem(AppStrings::cardSizePortrait());
    form->addRow(AppStrings::cardSize(), size_);

    auto* explanation = new QLabel(AppStrings::cardExplanation(), this);
    explanation->setObjectName(QStringLiteral("cardExplanation"));
    explanation->setTextFormat(Qt::PlainText);
    explanation->setWordWrap(true);
    explanation->setFont(textFont(TextRole::caption, explanation->font()));
    explanation->setForegroundRole(QPalette::PlaceholderText);
    form->addRow(explanation);

    const auto showSize = [this] {
        // Keeps the box from announcing a change that came from the model.
        const QSignalBlocker block(size_);
        const auto position = std::find(allPrintCardSizes.begin(), allPrintCardSizes.end(), model_.cardSize());
        size_->setCurrentIndex(static_cast<int>(position - allPrintCardSizes.begin()));
    };
    showSize();
    connect(&model_, &ExportViewModel::cardSizeChanged, this, showSize);
    // QComboBox emits activated for a choice by the user and not for setCurrentIndex, so showSize
    // does not write back to the model.
    connect(size_, &QComboBox::activated, this,
            [this](int index) { model_.setCardSize(allPrintCardSizes.at(static_cast<std::size_t>(index))); });
}

} // namespace stratavue
