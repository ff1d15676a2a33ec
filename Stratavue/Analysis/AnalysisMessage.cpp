/*
 * Stacks a symbol, a title and a description in one centred column. The labels themselves hold the
 * texts, so the setters and getters go straight to them and no second copy can fall out of step.
 */
#include "Stratavue/Analysis/AnalysisMessage.h"

#include "Stratavue/Components/SymbolIcon.h"
#include "Stratavue/Components/TextRole.h"

#include <QLabel>
#include <QVBoxLayout>

namespace stratavue {

// The description starts out blank and is filled through setDescription.
AnalysisMessage::AnalysisMessage(const QString& symbol, const QString& title, QWidget* parent)
    : QWidget(parent), icon_(new QLabel(this)), title_(new QLabel(title, this)), description_(new QLabel(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 16, 8, 16);
    layout->setSpacing(6);
    // A pixmap is a fixed image, so the palette colour and pixel ratio are read at this moment.
    icon_->setPixmap(
        symbolPixmap(symbol, QSize(36, 36), palette().color(QPalette::PlaceholderText), devicePixelRatioF()));
    icon_->setAlignment(Qt::AlignCenter);
    title_->setTextFormat(Qt::PlainText);
    title_->setAlignment(Qt::AlignCenter);
    title_->setWordWrap(true);
    title_->setFont(textFont(TextRole::title, font()));
    description_->setTextFormat(Qt::PlainText);
    description_->setAlignment(Qt::AlignCenter);
    description_->setWordWrap(true);
    // The label looks its colour up by role when painting, so it follows the palette.
    description_->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(icon_);
    layout->addWidget(title_);
    layout->addWidget(description_);
}

void AnalysisMessage::setTitle(const QString& title) { title_->setText(title); }

void AnalysisMessage::setDescription(const QString& description) { description_->setText(description); }

QString AnalysisMessage::title() const { return title_->text(); }

QString AnalysisMessage::description() const { return description_->text(); }

} // namespace stratavue
